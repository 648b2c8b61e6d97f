#pragma once

#include "desktop/widgets/page_kit.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAbstractItemModel;
class QComboBox;
class QHBoxLayout;
class QStringListModel;
class QVBoxLayout;

namespace quirrel {

class ElidedLabel;
class FlowLayout;
class SwitchRow;

// The rows, chips and panels of the editor screens.
//
// Each control is a widget that a page creates once and binds again at every rebuild of its
// state: bind() pushes the current value in with signals blocked and keeps the callbacks of that
// rebuild, so a poll neither recreates the widget nor closes its open popup. A control shows its
// cell's value clamped into its items and never writes that clamped value by itself; picking an
// item, the shown one included, is a choice (QComboBox::activated).
//
// A choice calls the callbacks of the latest bind. They may rebuild the page, which binds the
// control again, or replace it: remove replaced controls with deleteLater(), never delete.
//
// In a page view, once:           m_curve = new DropdownRow(RowSplit::LabelThird, body);
// and at every rebuild:           m_curve->bindCurve("Pad Curve",
//                                     editCell(glob.padCurve, rebuild,
//                                              [ctl](const AddrBaseData& c) { ctl->wGlob8(c); }));

// The names of the MIDI controller numbers 0..127, as the editors show them.
const QStringList& ccNames();
// "C (-1)" .. "G (9)": the pitch name of each MIDI note number 0..127 and its octave.
const QStringList& noteNames();
// The list's entry at the value, or the empty text outside 0..127.
QString nameOfValue(const QStringList& names, std::int64_t value);

// Items min..max, each labelled with its decimal text ("-3" .. "3").
std::vector<OptionItem> rangeItems(int min, int max);
// Items 0..15 labelled "Channel 1" .. "Channel 16".
std::vector<OptionItem> channelItems();
// Item i is (i, names[i]).
std::vector<OptionItem> namedItems(const QStringList& names);

// A dropdown's items, made once for each distinct list and shared by every row that shows it,
// with the one item model their combo boxes use: a rebuild neither makes nor compares items.
class OptionList {
public:
    explicit OptionList(std::vector<OptionItem> items);
    ~OptionList();
    OptionList(const OptionList&) = delete;
    OptionList& operator=(const OptionList&) = delete;

    const std::vector<OptionItem>& items() const { return m_items; }
    // The index of the item of that value, or -1.
    int indexOf(int value) const;
    // The texts of the items, and a model of them for a combo box; made the first time they are
    // asked for.
    const QStringList& texts() const;
    QAbstractItemModel* model() const;

private:
    std::vector<OptionItem> m_items;
    mutable QStringList m_texts;
    mutable QAbstractItemModel* m_model = nullptr;
};
using Options = std::shared_ptr<const OptionList>;

// The shared lists of rangeItems, channelItems and namedItems.
Options rangeOptions(int min, int max);
Options channelOptions();
Options namedOptions(const QStringList& names);

// A stored value brought into min..max; the shown item of a control.
int clampShown(std::int64_t value, int min, int max);

// Settings whose stored 255 means off and whose other values count from 0, shown as item 0 (off)
// and items 1..count-1.
int shiftShownItem(std::int64_t stored, int itemCount);
std::int64_t shiftStoredValue(int item);

// How a row shares its width between the label and the dropdown.
enum class RowSplit {
    LabelThird, // the dropdown twice as wide as the label
    Halves,     // equal halves (the pad page)
    Compact,    // a cell 215 wide, no card: a 62-px label and a 110 x 30 dropdown (the sequencer's
                // controls, several to a line)
};

// A full-width rounded row: the label at the left on one line (cut with an ellipsis), a dropdown
// at the right.
class DropdownRow : public QFrame {
    Q_OBJECT
public:
    explicit DropdownRow(RowSplit split = RowSplit::LabelThird, QWidget* parent = nullptr);

    // The base row: shows the item whose value is value and calls onChanged(item value) for a
    // choice. With enabled false (the mixer's DAW mode) it takes no choice and greys its text.
    void bind(const QString& label, int value, const Options& items, std::function<void(int)> onChanged,
              bool enabled = true);
    // The same with a list of the caller's (kept when equal to the one shown).
    void bind(const QString& label, int value, const std::vector<OptionItem>& items,
              std::function<void(int)> onChanged, bool enabled = true);

    // The cell rows below clamp the cell's value into their items; a choice stores it through
    // the CellEdit (which rebuilds) and then starts its write. A cell with enabled false greys
    // the row.

    // Items 0..max as decimal text.
    void bindValue(const QString& label, CellEdit cell, int max = 127, bool enabled = true);
    // "Channel" with items "Channel 1" .. "Channel 16" (values 0..15).
    void bindChannel(CellEdit cell, bool enabled = true);
    // Item i is names[i] (the preset and global name dropdowns).
    void bindNames(const QString& label, CellEdit cell, const QStringList& names);
    // Items min..max as decimal text; also the signed ranges ("-3" .. "3").
    void bindRange(const QString& label, CellEdit cell, int min, int max);
    // "Tempo", 30..300 (the 16-bit tempo cell).
    void bindTempo(CellEdit cell);
    // Curves 1..4 (values are the numbers shown).
    void bindCurve(const QString& label, CellEdit cell);
    // Stored 255 is names[0] (off); other stored values v are names[v + 1]. Choosing names[0]
    // stores 255, names[i] stores i - 1.
    void bindShift(const QString& label, CellEdit cell, const QStringList& names);
    // The pad pages' range: a choice calls onChanged(choice), then onCommit() at once.
    void bindRange(const QString& label, int value, int min, int max, std::function<void(int)> onChanged,
                   std::function<void()> onCommit, bool enabled = true);

    QComboBox* comboBox() const { return m_combo; }
    QString label() const;
    // The label of the shown item.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void onActivated(int index);
    void makeCompact(QHBoxLayout* layout);

    ElidedLabel* m_label;
    QComboBox* m_combo;
    // The combo box's own copy of the items' texts: a row bound to another list (the same row in
    // another section) takes the new texts, where a model of its own for each list would have it
    // disconnect from one shared by many rows and connect to the next, a dozen times a switch.
    QStringListModel* m_texts;
    Options m_items;
    std::function<void(int)> m_onChanged;
    bool m_enabled = true;
    bool m_card = true;
};

// The kit's on/off row bound to a cell: on for any value but 0; switching stores 1 or 0 and
// starts the write. Greyed when the cell is not enabled.
void bindCellSwitch(SwitchRow& row, const QString& label, CellEdit cell);

// What an empty name hint shows.
enum class EmptyHint {
    Nothing,   // no line at all (the keyboard pages)
    EmptyLine, // an empty line of the same height (the pad and mixer pages)
};

// A label whose wrapped text is laid out once per text, width and font: layouts ask for its height
// at every pass, and a plain label lays its text out again each time.
class MeasuredLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Measure {
        int width = -1;
        int height = -1;
    };
    void forgetMeasures() const;

    mutable QString m_measuredText;
    mutable bool m_measuredWrapped = false;
    // A layout asks at its least width and at the width it gives, in turn: a few are kept.
    mutable std::array<Measure, 4> m_measures;
    mutable std::size_t m_nextMeasure = 0;
};

// A small dim line, right-aligned under the row above: the name of the row's value.
class NameHint : public MeasuredLabel {
    Q_OBJECT
public:
    explicit NameHint(EmptyHint empty = EmptyHint::Nothing, QWidget* parent = nullptr);
    void bind(const QString& text);

private:
    EmptyHint m_empty;
};

// A small tappable chip with centred text; a selected chip is drawn in the accent colour.
class SelChip : public QAbstractButton {
    Q_OBJECT
public:
    enum class Shape {
        Square,    // 34 x 30, for numbers
        Wide,      // as wide as its text plus a margin each side, for names
        Circle,    // a circle 34 across (knobs)
        Small,     // fills its grid cell, 1.6 times as wide as high, smaller text (track buttons)
        RailEntry, // full width, text at the left, bold when selected (the section rail)
        Equal,     // an equal share of its row, bold text (the foot switch chips, the bank toggle)
        StepPage,  // lower, size-11 text on a dark fill (the sequencer's step pages, on a line of dropdowns)
    };
    static constexpr int stepPageHeight = 24;

    explicit SelChip(QWidget* parent = nullptr);
    void bind(const QString& text, bool selected, std::function<void()> onTap, Shape shape);
    void bind(const QString& text, bool selected, std::function<void()> onTap, bool wide = false);
    void setShape(Shape shape);
    Shape shape() const { return m_shape; }
    bool isSelected() const { return m_selected; }
    // Draws the chip's look when selected (or not), under the mouse and not, into the picture
    // cache, so the paint that first shows that look copies it.
    void drawAhead(bool selected) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return m_shape == Shape::Small; }
    int heightForWidth(int width) const override;

protected:
    // Chips are drawn once for each look (text, state, shape, size) and then copied from the
    // application's picture cache: a chip that moved or came back to a look it had (a section
    // switched back and forth) is not an antialiased shape and text again.
    void paintEvent(QPaintEvent* event) override;

private:
    // The look's picture, drawn the first time it is asked for.
    QPixmap drawn(bool selected, bool hovered) const;
    void render(QPainter& painter, bool selected, bool hovered) const;

    // The picture cache's key of the chip's look but its state, and what it was made of: made
    // again only when one of them changed, as a paint that formats it costs more than the copy.
    struct LookKey {
        QString text;
        Shape shape;
        QSize size;
        qreal ratio = 0;
        QFont font;
        QString key;
    };
    const QString& lookKey() const;

    std::function<void()> m_onTap;
    bool m_selected = false;
    Shape m_shape = Shape::Square;
    mutable LookKey m_lookKey;
};

// Chip texts "first" .. "first + count - 1".
QStringList numberLabels(int first, int count);

// A set of chips of one shape that pick one item (pads, knobs, banks, transport buttons). With
// columns 0 the chips run left to right and wrap onto further lines, 6 px apart; with N columns
// they form a grid, 5 px apart, each chip filling its cell.
class ChipSet : public QWidget {
    Q_OBJECT
public:
    explicit ChipSet(QWidget* parent = nullptr);
    // Chip i shows labels[i], is selected when i == selected and calls onSelect(i) when tapped.
    // Only what changed is touched: a rebuild with the same labels lays nothing out again.
    void bind(const QStringList& labels, int selected, std::function<void(int)> onSelect,
              SelChip::Shape shape = SelChip::Shape::Square, int columns = 0);
    SelChip* chip(int index) const { return m_chips.at(static_cast<std::size_t>(index)); }
    int count() const { return m_count; }
    int columns() const { return m_columns; }

private:
    void arrange(int columns);
    void resizeTo(int count);

    // Every chip made so far; those past the count are hidden, kept for a longer list (never
    // deleted: this may run inside the tap of a chip that goes).
    std::vector<SelChip*> m_chips;
    int m_count = 0;
    int m_columns = -1;
};

// A 28 x 28 rounded square of a pad's colour and its "RGB r, g, b" text.
class ColorSwatch : public QWidget {
    Q_OBJECT
public:
    explicit ColorSwatch(QWidget* parent = nullptr);
    // The cells' values; the square uses their low 8 bits.
    void bind(std::int64_t red, std::int64_t green, std::int64_t blue);
    QColor color() const { return m_color; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color{Qt::black};
    QLabel* m_text;
};

// How a panel shows a long title.
enum class PanelTitle {
    Elided,  // one line, cut with an ellipsis
    Wrapped, // onto further lines (the pad and mixer pages)
};

// A rounded, bordered card: a 38 px header (the title in the accent colour, bold, letter-spaced,
// and an optional trailing control at its right), a thin line, and the body with a 12 px margin.
// Header and body fill the width. Where the panel's height is bounded the body takes all the
// height under the header; inside a scroll area the panel keeps its natural height.
class Panel : public QFrame {
    Q_OBJECT
public:
    explicit Panel(PanelTitle title = PanelTitle::Elided, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    // Takes the widget; a previous one is removed with deleteLater. Null removes it.
    void setTrailing(QWidget* trailing);
    void setBody(QWidget* body);
    QWidget* body() const { return m_body; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void replace(QWidget*& slot, QWidget* widget, QLayout* layout, int stretch);

    QWidget* m_titleLabel;
    QLayout* m_headerLayout;
    QVBoxLayout* m_bodyLayout;
    QWidget* m_trailing = nullptr;
    QWidget* m_body = nullptr;
};

// The vertical list of a page's sections; the current one is marked.
class SectionRail : public QWidget {
    Q_OBJECT
public:
    explicit SectionRail(QWidget* parent = nullptr);
    // Tapping entry i calls onSelect(i); the page stores it as its section and rebuilds.
    void bind(const QStringList& names, int current, std::function<void(int)> onSelect);
    SelChip* entry(int index) const { return m_entries.at(index); }
    int count() const { return static_cast<int>(m_entries.size()); }

private:
    QVBoxLayout* m_layout;
    std::vector<SelChip*> m_entries;
};

} // namespace quirrel
