/*
 * Draws a grid of chips, one per control from the first bound control, and reports a left click on
 * one to the bound callback with the control and the modifiers. bind sets what is shown; layout
 * follows heightForWidth, with columns either fixed or as many as the width holds. Each chip is
 * painted from a picture cache keyed by everything that changes its look.
 */
#include "desktop/pages/dovrel/dovrel_bank_chips.h"

#include "desktop/theme.h"
#include "desktop/widgets/paint_cache.h"

#include <QMouseEvent>
#include <QPainter>

namespace quirrel {

namespace {
// Fill of a chip that is selected but not the primary one.
constexpr QRgb amberColor = 0xFFFFC247;
}

DovrelBankChips::DovrelBankChips(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Lets the layout ask heightForWidth, as the number of lines depends on the width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void DovrelBankChips::bind(int firstControl, int count, int columns, QSize chipSize,
                           const DovrelSelection& selection, std::function<void(int, Qt::KeyboardModifiers)> onTap)
{
    m_onTap = std::move(onTap);
    // The callback is always replaced; the geometry is only recomputed when the grid's shape
    // changed, and nothing repaints when nothing changed.
    const bool shape = count != m_count || columns != m_columns || chipSize != m_chip;
    if (!shape && firstControl == m_first && selection == m_selection)
        return;
    m_first = firstControl;
    m_count = count;
    m_columns = columns;
    m_chip = chipSize;
    m_selection = selection;
    if (shape)
        updateGeometry();
    update();
}

int DovrelBankChips::columnsFor(int width) const
{
    if (m_columns > 0)
        return m_columns;
    // n chips need n·chip + (n−1)·gap, hence the gap added to both sides; at least one column.
    return std::max(1, (width + gap) / (m_chip.width() + gap));
}

int DovrelBankChips::heightForWidth(int width) const
{
    const int columns = columnsFor(width);
    // Rounded up, e.g. 10 chips in 4 columns take 3 lines.
    const int lines = m_count == 0 ? 0 : (m_count + columns - 1) / columns;
    return lines == 0 ? 0 : lines * m_chip.height() + (lines - 1) * gap;
}

QSize DovrelBankChips::minimumSizeHint() const
{
    return {0, heightForWidth(width())};
}

QSize DovrelBankChips::sizeHint() const
{
    // Unfixed columns prefer a single line holding every chip.
    const int columns = m_columns > 0 ? m_columns : std::max(1, m_count);
    const int width = columns * m_chip.width() + (columns - 1) * gap;
    return {width, heightForWidth(width)};
}

QRect DovrelBankChips::chipRect(int chip) const
{
    const int columns = columnsFor(width());
    // A fixed grid narrower than its chips shrinks them to fit rather than cut the last column.
    const int fit = (width() - (columns - 1) * gap) / columns;
    // Never narrower than 16 pixels; a free grid keeps the chip width, since its columns already
    // fit.
    const int chipWidth = m_columns > 0 ? std::clamp(fit, 16, m_chip.width()) : m_chip.width();
    return {chip % columns * (chipWidth + gap), chip / columns * (m_chip.height() + gap), chipWidth, m_chip.height()};
}

int DovrelBankChips::chipAt(QPoint point) const
{
    for (int chip = 0; chip < m_count; ++chip)
        if (chipRect(chip).contains(point))
            return chip;
    return -1;
}

void DovrelBankChips::paintEvent(QPaintEvent*)
{
    QFont font = this->font();
    // Chips under 28 pixels high get a smaller font.
    font.setPointSizeF(font.pointSizeF() * (m_chip.height() < 28 ? 0.85 : 1.0));
    const qreal ratio = devicePixelRatioF();
    const QString look = QStringLiteral("quirrel-bank-chip|%1@%2|").arg(font.key()).arg(ratio);
    QPainter painter(this);
    for (int chip = 0; chip < m_count; ++chip) {
        const int control = m_first + chip;
        const bool primary = control == m_selection.primary;
        const bool selected = m_selection.contains(control);
        const QRect place = chipRect(chip);
        const QString text = label(chip);
        // The state part is 2 for the primary chip, 1 for other selected ones, 0 otherwise, so
        // each look is drawn once and reused.
        const QString key = look + QStringLiteral("%1|%2|%3x%4").arg(text).arg(primary ? 2 : selected ? 1 : 0).arg(place.width()).arg(place.height());
        painter.drawPixmap(place.topLeft(), cachedPicture(key, place.size(), ratio, [&](QPainter& chipPainter) {
            const QColor fill = primary ? QColor(accentColor) : selected ? QColor(amberColor) : QColor(surfaceHighColor);
            const QRectF box = QRectF(QPointF(0, 0), QSizeF(place.size())).adjusted(0.5, 0.5, -0.5, -0.5);
            chipPainter.setRenderHint(QPainter::Antialiasing);
            chipPainter.setFont(font);
            chipPainter.setPen(selected || primary ? Qt::NoPen : QPen(QColor(outlineColor)));
            chipPainter.setBrush(fill);
            chipPainter.drawRoundedRect(box, 6, 6);
            chipPainter.setPen(selected || primary ? QColor(onAccentColor) : QColor(textColor));
            chipPainter.drawText(box, Qt::AlignCenter, text);
        }));
    }
}

void DovrelBankChips::mousePressEvent(QMouseEvent* event)
{
    const int chip = chipAt(event->position().toPoint());
    // Clicks off a chip, other buttons, or an unbound grid go to QWidget.
    if (chip < 0 || event->button() != Qt::LeftButton || !m_onTap)
        return QWidget::mousePressEvent(event);
    event->accept();
    // The tap may rebuild the page; keep the callback alive while it runs.
    auto onTap = m_onTap;
    onTap(m_first + chip, event->modifiers());
}

} // namespace quirrel
