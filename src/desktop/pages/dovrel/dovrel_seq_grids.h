#pragma once

// The step sequencer's grids, each one painted widget with its own hit-testing: the drum grid
// (16 tracks), the key grid (the rows of one note range) and the read-only live buffer. They show
// the record they are given and report taps; the page stores what a tap means (see
// dovrel_pattern.h) and writes it.

#include "core/devices/dovrel/dovrel_data.h"

#include "desktop/widgets/editor_controls.h"

#include <QHash>
#include <QPixmap>
#include <QStaticText>
#include <QWidget>
#include <array>
#include <bitset>
#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;

namespace quirrel {

// Drum and key grids: a header of step numbers, then one row per track or note: a 56-px label
// and the 16 cells of the shown step page, 4 px apart. Cells are (width - 120) / 16 wide, kept
// within 16..80.
class DovrelStepGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int labelWidth = 56;
    static constexpr int gap = 4;
    static constexpr int headerHeight = 14;
    static constexpr int columns = 16;

    struct Row {
        QString label;
        bool selected = false;
        std::array<std::uint8_t, columns> cells{};

        bool operator==(const Row&) const = default;
    };

    struct Hit {
        enum class Kind { label, cell } kind;
        int row;
        int column; // cells only

        bool operator==(const Hit&) const = default;
    };

    int rowCount() const { return static_cast<int>(m_rows.size()); }
    const Row& row(int index) const { return m_rows[static_cast<std::size_t>(index)]; }
    int stepPage() const { return m_stepPage; }
    int cellWidth() const;
    QRect labelRect(int row) const;
    QRect cellRect(int row, int column) const;
    // What lies under the point: a cell, a tappable label, or nothing (gaps count as nothing).
    std::optional<Hit> hitAt(QPoint point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    enum class Kind { drum, key };
    DovrelStepGrid(Kind kind, QWidget* parent);

    // Repaints only when something shown changed.
    void showRows(std::vector<Row> rows, int stepPage);
    virtual void cellTapped(int row, int column) = 0;
    virtual void labelTapped(int /*row*/) {}

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int cellHeight() const;
    QColor fillOf(std::uint8_t value, int column) const;
    const QPixmap& cellImage(QColor fill, qreal ratio);
    void paintHeader(QPainter& painter);
    void paintLabels(QPainter& painter);

    Kind m_kind;
    bool m_tappableLabels;
    std::vector<Row> m_rows;
    std::vector<QStaticText> m_shownLabels; // elided to the label column, laid out
    std::array<QStaticText, columns> m_stepNumbers; // the header's for m_numberedPage, laid out
    int m_numberedPage = -1;
    int m_stepPage = 0;
    std::optional<Hit> m_pressed;
    // One drawn cell per fill at the current cell size; cells are blitted from here.
    QHash<QRgb, QPixmap> m_cellImages;
    QFont m_labelFont, m_selectedFont, m_headerFont;
};

// Rows "Pad 1".."Pad 16", one per drum track; a cell is lit when its step has a hit. A tap on a
// label chooses that track.
class DovrelDrumGrid : public DovrelStepGrid {
    Q_OBJECT
public:
    explicit DovrelDrumGrid(QWidget* parent = nullptr);

    // Shows steps 16 * stepPage .. + 15 (stepPage clamped to 0..3) of every track; the selected
    // track's label is marked.
    void setPattern(const DovrelUsr& record, int selectedTrack, int stepPage);

signals:
    void stepTapped(int track, int step);
    void trackTapped(int track);

protected:
    void cellTapped(int row, int column) override;
    void labelTapped(int row) override;

private:
    // No record: empty cells.
    void showTracks(const DovrelUsr* record, int selectedTrack, int stepPage);
};

// The rows of one note range, highest note on top, labelled with their note names; bright cells
// for notes of one step, dim for a note's first step as the device records it.
class DovrelKeyGrid : public DovrelStepGrid {
    Q_OBJECT
public:
    explicit DovrelKeyGrid(QWidget* parent = nullptr);

    // keyRange 0..4 and stepPage 0..3, each clamped.
    void setPattern(const DovrelUsr& record, int keyRange, int stepPage);
    // The key row (MIDI note - 12) shown in grid row index.
    int keyRowOf(int row) const { return m_firstRow - row; }

signals:
    // row: the key row, MIDI note - 12.
    void stepTapped(int row, int step);

protected:
    void cellTapped(int row, int column) override;

private:
    void showNotes(const DovrelUsr* record, int keyRange, int stepPage);

    int m_firstRow = 0;
};

// 8 rows of 32 steps, 14-px cells 2 px apart; a cell is lit when its step holds a note. Taps do
// nothing.
class DovrelLiveGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int rows = 8, columns = 32, cell = 14, gap = 2;

    explicit DovrelLiveGrid(QWidget* parent = nullptr);

    void setPattern(const DovrelUsr& record);
    bool lit(int step) const { return m_used.test(static_cast<std::size_t>(step)); }
    QRect cellRect(int step) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::bitset<DovrelLayout::liveStepCount> m_used;
    QPixmap m_litCell, m_emptyCell;
};

// A row of wide selection chips, each with a 5 x 5 dot under it that is lit (accent) when what the
// chip stands for holds data: the step pages of the drum and key grids, the key grid's note
// ranges. An optional caption comes first ("Notes").
class DovrelDottedChips : public QWidget {
    Q_OBJECT
public:
    static constexpr int dotSize = 5, dotGap = 1;

    explicit DovrelDottedChips(QWidget* parent = nullptr);

    // Chip i shows labels[i], is selected when i == selected, has its dot lit when dots[i], and
    // calls onSelect(i) when tapped.
    void bind(const QString& caption, const QStringList& labels, int selected, const std::vector<bool>& dots,
              std::function<void(int)> onSelect);
    // The look of the chips: wide, or the step pages' own.
    void setShape(SelChip::Shape shape) { m_shape = shape; }
    int count() const { return static_cast<int>(m_dots.size()); }
    SelChip* chip(int index) const { return m_chips.at(static_cast<std::size_t>(index)); }
    bool dotLit(int index) const { return m_dots.at(static_cast<std::size_t>(index)); }
    // Where chip index's dot is painted.
    QRect dotRect(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_caption;
    QHBoxLayout* m_layout;
    std::vector<SelChip*> m_chips; // those past the count are hidden
    std::vector<bool> m_dots;
    SelChip::Shape m_shape = SelChip::Shape::Wide;
};

} // namespace quirrel
