#pragma once

#include "desktop/widgets/editor_controls.h"

#include <QColor>
#include <QHash>
#include <QSet>
#include <QWidget>
#include <functional>
#include <typeinfo>
#include <vector>

class QIcon;
class QPushButton;
class QVBoxLayout;

namespace quirrel {

class SysexField;

// A column of full-width rows that a page describes anew at every rebuild. Each row keeps its
// widget across passes by its identity: its kind and the key given with keyed(), or, for rows
// without a key, its kind and its place among the unkeyed rows of that kind. A kept widget is only
// bound again, so a rebuild after a poll leaves open dropdowns, focus, typed text and the scroll
// position alone, and a row that appears mid-column makes one widget, not one for every row after
// it. A row a pass no longer asks for is taken out and hidden, never deleted (the tap that caused
// the rebuild may still be on its stack), and comes back when a later pass asks for it again, so
// switching a type or a section back and forth makes no widgets. Keys name a place in the page
// ("red", "value1"), not data, so the widgets kept stay few.
class RowColumn : public QWidget {
    Q_OBJECT
public:
    explicit RowColumn(QWidget* parent = nullptr);

    // What a pass is for.
    enum class Use {
        Show,  // the column shows the rows asked for
        Ahead, // rows not yet made are made, bound and polished, but kept hidden for a later pass
    };

    // One description of the column. Ask for the rows in order and bind each; rows left over
    // from the previous pass go when the pass ends. A pass ahead leaves the rows on show alone:
    // a row it asks for that is already kept is a spare one of its kind, so an open dropdown or
    // typed text is never bound to another section's values.
    class Pass {
    public:
        explicit Pass(RowColumn& column, Use use = Use::Show);
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

        // A pass ahead: what a section does on its visit (a read it starts) waits for the visit.
        bool ahead() const { return m_use == Use::Ahead; }

        // Names the next row, so it keeps its widget wherever it stands in later passes (a row
        // whose place moves with a type, such as a pad's colour rows).
        Pass& keyed(const QString& key);

        DropdownRow& dropdown(RowSplit split = RowSplit::LabelThird);
        SwitchRow& switchRow();
        NameHint& hint(EmptyHint empty = EmptyHint::Nothing);
        ChipSet& chips();
        ColorSwatch& swatch();
        SysexField& sysex();
        // A full-width outlined button in the accent colour; tapping it calls onTap.
        QPushButton& button(const QString& text, const QIcon& icon, std::function<void()> onTap);
        void sectionLabel(const QString& text);
        void divider();
        void gap(int height);

        // A row of a page's own kind (a painted grid, a list of row cards), made by make(parent)
        // the first time and kept like every other row.
        template <typename Row>
        Row& custom(const std::function<Row*(QWidget* parent)>& make)
        {
            if (QWidget* kept = reuse(typeid(Row).name()))
                return static_cast<Row&>(*kept);
            Row* made = make(&m_column);
            adopt(made, typeid(Row).name());
            return *made;
        }
        template <typename Row>
        Row& custom()
        {
            return custom<Row>([](QWidget* parent) { return new Row(parent); });
        }

    private:
        // The widget kept for the next row of this kind, placed at its position; null when it
        // must be made (then adopt() places the new one).
        QWidget* reuse(const char* kind);
        void adopt(QWidget* made, const char* kind);
        void place(QWidget* row);

        RowColumn& m_column;
        Use m_use;
        QHash<QByteArray, int> m_unkeyed;
        QSet<QString> m_used;
        QSet<QWidget*> m_boundSpares; // ahead: spares this pass bound, painted before their next bind
        QString m_nextKey;
        QString m_key;
    };

    int rowCount() const { return static_cast<int>(m_rows.size()); }
    QWidget* row(int index) const { return m_rows.at(static_cast<std::size_t>(index)).widget; }
    // How many widgets the column has made so far (a rebuild that keeps its shape makes none).
    // Hidden rows kept for later passes are not rows of the column. A row made ahead counts when
    // a pass first shows it, so the count does not depend on whether the column had time to.
    int widgetsMade() const { return m_made; }

    // The room between two rows (6 unless set).
    void setSpacing(int spacing);

    // Fills the column with an opaque colour of its own (the surface it sits on), so what lies
    // under it is not painted again when its rows move.
    void setSurface(const QColor& color);
    QColor surface() const { return m_surface; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void growToRows();

    struct Entry {
        QWidget* widget;
        QString key;
    };

    QVBoxLayout* m_layout;
    std::vector<Entry> m_rows;
    QHash<QString, QWidget*> m_kept; // by identity: the rows of the last pass, then hidden ones
    QSet<QWidget*> m_madeAhead;      // kept rows no pass has shown yet
    QHash<QByteArray, QWidget*> m_spares; // by kind: what a pass ahead binds in place of a kept row
    int m_made = 0;
    QColor m_surface; // invalid: the column is transparent
};

} // namespace quirrel
