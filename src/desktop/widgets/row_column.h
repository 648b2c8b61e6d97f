#pragma once

#include "desktop/widgets/editor_controls.h"

#include <QWidget>
#include <functional>
#include <vector>

class QIcon;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quirrel {

class SysexField;
class FlowLayout;

// A wrapping row of chips with given labels, one of them selected (bank toggles, transport
// buttons, bank chips).
class ChipRow : public QWidget {
    Q_OBJECT
public:
    explicit ChipRow(QWidget* parent = nullptr);
    // Chip i shows labels[i], is selected when i == selected and calls onSelect(i) when tapped.
    void bind(const QStringList& labels, int selected, std::function<void(int)> onSelect, bool wide);
    SelChip* chip(int index) const { return m_chips.at(static_cast<std::size_t>(index)); }
    int count() const { return static_cast<int>(m_chips.size()); }

private:
    FlowLayout* m_layout;
    std::vector<SelChip*> m_chips;
};

// A column of full-width rows that a page describes anew at every rebuild. A widget is kept
// wherever the same kind of row stands at the same place as in the previous pass and is only
// bound again, so a rebuild after a poll leaves open dropdowns, focus and typed text alone; a row
// of another kind replaces it.
class RowColumn : public QWidget {
    Q_OBJECT
public:
    explicit RowColumn(QWidget* parent = nullptr);

    // One description of the column. Ask for the rows in order, bind each; rows left over from the
    // previous pass are removed when the pass ends.
    class Pass {
    public:
        explicit Pass(RowColumn& column) : m_column(column) {}
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

        DropdownRow& dropdown(RowSplit split = RowSplit::LabelThird);
        SwitchRow& switchRow();
        NameHint& hint(EmptyHint empty = EmptyHint::Nothing);
        ChipGrid& chips();
        ChipRow& chipRow();
        ColorSwatch& swatch();
        SysexField& sysex();
        // A full-width outlined button in the accent colour; tapping it calls onTap.
        QPushButton& button(const QString& text, const QIcon& icon, std::function<void()> onTap);
        void sectionLabel(const QString& text);
        void divider();
        void gap(int height);

    private:
        template <typename Row>
        Row& take(const std::function<Row*()>& make);

        RowColumn& m_column;
        int m_index = 0;
    };

    int rowCount() const { return static_cast<int>(m_rows.size()); }
    QWidget* row(int index) const { return m_rows.at(static_cast<std::size_t>(index)); }
    // How many widgets the column has made so far (a rebuild that keeps its shape makes none).
    int widgetsMade() const { return m_made; }

private:
    QVBoxLayout* m_layout;
    std::vector<QWidget*> m_rows;
    int m_made = 0;
};

} // namespace quirrel
