#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <vector>

namespace quirrel {

// A grid of coloured pads drawn as one widget: each cell is filled with its pad's colour and
// shows its number; the selected cell has a thick accent border. Tapping a cell calls onSelect.
class PadGrid : public QWidget {
    Q_OBJECT
public:
    struct Cell {
        QString text;
        QColor fill;
        friend bool operator==(const Cell&, const Cell&) = default;
    };

    explicit PadGrid(QWidget* parent = nullptr);

    // Cells in reading order, `columns` to a row; repaints only when something shown changed.
    void bind(std::vector<Cell> cells, int columns, int selected, std::function<void(int)> onSelect);

    const std::vector<Cell>& cells() const { return m_cells; }
    int selected() const { return m_selected; }
    // The cell under a point of the widget, or -1 (a gap or outside).
    int cellAt(QPoint point) const;
    QRect cellRect(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int gap = 8;
    static constexpr double widthPerHeight = 1.2;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int rowCount() const;
    double cellWidth(int width) const;

    std::vector<Cell> m_cells;
    int m_columns = 4;
    int m_selected = -1;
    std::function<void(int)> m_onSelect;
};

} // namespace quirrel
