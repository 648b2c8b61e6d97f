/*
 * Lays out, paints and hit-tests a grid of pad cells in one widget. Columns share the width
 * equally after the gaps, and each cell's height follows from its width by widthPerHeight, which
 * is why the widget reports height-for-width. bind replaces the cells and the selection. cellRect
 * places every cell for both painting and clicks, and a left press on a cell hands its index to
 * the bound callback.
 */
#include "desktop/widgets/pad_grid.h"

#include "desktop/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace quirrel {

PadGrid::PadGrid(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("padGrid"));
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The height follows the width, so layouts ask heightForWidth for it instead of using a fixed
    // height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PadGrid::bind(std::vector<Cell> cells, int columns, int selected, std::function<void(int)> onSelect)
{
    // The callback is replaced on every bind, even when nothing shown changed.
    m_onSelect = std::move(onSelect);
    const bool reshaped = cells.size() != m_cells.size() || columns != m_columns;
    if (!reshaped && cells == m_cells && selected == m_selected)
        return;
    m_cells = std::move(cells);
    m_columns = std::max(1, columns);
    m_selected = selected;
    // Only a new cell count or column count can change the row count and so the height, so only
    // then is the layout told to ask again.
    if (reshaped)
        updateGeometry();
    update();
}

int PadGrid::rowCount() const
{
    // Rows rounded up: 10 cells in 4 columns give (10 + 3) / 4 = 3.
    return (static_cast<int>(m_cells.size()) + m_columns - 1) / m_columns;
}

double PadGrid::cellWidth(int width) const
{
    // Width left after the gaps, shared by the columns: 320 wide with 4 columns gives (320 − 24) /
    // 4 = 74. It is clamped at zero when the width cannot hold the gaps.
    return std::max(0.0, (width - (m_columns - 1) * gap) / static_cast<double>(m_columns));
}

int PadGrid::heightForWidth(int width) const
{
    const int rows = rowCount();
    if (rows == 0)
        return 0;
    // Three rows at width 320 with 4 columns give lround(3 × 74 / 1.2) = 185, plus 2 gaps of 8,
    // for 201.
    return static_cast<int>(std::lround(rows * cellWidth(width) / widthPerHeight)) + (rows - 1) * gap;
}

QSize PadGrid::sizeHint() const
{
    return {320, heightForWidth(320)};
}

QSize PadGrid::minimumSizeHint() const
{
    return {160, heightForWidth(160)};
}

QRect PadGrid::cellRect(int index) const
{
    const double w = cellWidth(width());
    const double h = w / widthPerHeight;
    const int row = index / m_columns;
    const int column = index % m_columns;
    // Index 5 with 4 columns and cell width 74 sits in row 1, column 1, at about (82, 69.7);
    // toRect rounds that to whole pixels.
    return QRectF(column * (w + gap), row * (h + gap), w, h).toRect();
}

int PadGrid::cellAt(QPoint point) const
{
    // A linear search over cellRect; a point in a gap matches no cell.
    for (int i = 0; i < static_cast<int>(m_cells.size()); ++i)
        if (cellRect(i).contains(point))
            return i;
    return -1;
}

void PadGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    painter.setFont(font);
    for (int i = 0; i < static_cast<int>(m_cells.size()); ++i) {
        const Cell& cell = m_cells[static_cast<std::size_t>(i)];
        const bool selected = i == m_selected;
        const int border = selected ? 3 : 1;
        // The box is inset by half the pen width, so the border's stroke stays inside the cell
        // rect.
        const QRectF box = QRectF(cellRect(i)).adjusted(border / 2.0, border / 2.0, -border / 2.0, -border / 2.0);
        painter.setPen(QPen(selected ? QColor(accentColor) : QColor(255, 255, 255, 60), border));
        painter.setBrush(cell.fill);
        painter.drawRoundedRect(box, 6, 6);
        // Bold white with a dark shadow, readable on any pad colour.
        painter.setPen(QColor(0, 0, 0, 170));
        // The shadow is drawn first, one pixel down and right, so the white text lies over it.
        painter.drawText(box.translated(1, 1), Qt::AlignCenter, cell.text);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, cell.text);
    }
}

void PadGrid::mousePressEvent(QMouseEvent* event)
{
    const int index = cellAt(event->position().toPoint());
    // Presses in a gap, outside every cell, or with another button go to QWidget's own handling.
    if (index < 0 || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (m_onSelect) {
        const auto onSelect = m_onSelect; // the call may bind the grid again
        onSelect(index);
    }
}

} // namespace quirrel
