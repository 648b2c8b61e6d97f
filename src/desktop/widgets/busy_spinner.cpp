/*
 * Draws a 270-degree arc whose start angle moves 6 degrees on each timer tick. The 16 ms timer
 * starts on show and is killed on hide, so a hidden spinner schedules no repaints.
 */
#include "desktop/widgets/busy_spinner.h"

#include <QPainter>
#include <QTimerEvent>

namespace quirrel {

BusySpinner::BusySpinner(QWidget* parent, QColor color, int diameter)
    : QWidget(parent), m_color(color), m_diameter(diameter)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BusySpinner::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is an eighth of the diameter but at least 2 px, e.g. 2.25 for 18 and 4.5 for 36. The
    // box is inset by the pen width so the stroke stays inside the widget.
    const qreal pen = std::max(2.0, m_diameter / 8.0);
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    p.setPen(QPen(m_color, pen, Qt::SolidLine, Qt::RoundCap));
    // Angles in 1/16 degree; a 270 degree arc turning clockwise.
    p.drawArc(box, -m_angle * 16, 270 * 16);
}

void BusySpinner::showEvent(QShowEvent*)
{
    if (!m_timerId)
        m_timerId = startTimer(16);
}

void BusySpinner::hideEvent(QHideEvent*)
{
    if (m_timerId)
        killTimer(m_timerId);
    m_timerId = 0;
}

void BusySpinner::timerEvent(QTimerEvent* event)
{
    // Timers not started here are ignored.
    if (event->timerId() != m_timerId)
        return;
    // At 6 degrees per 16 ms tick, a full turn takes 60 ticks, about 0.96 s.
    m_angle = (m_angle + 6) % 360;
    update();
}

} // namespace quirrel
