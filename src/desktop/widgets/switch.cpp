#include "desktop/widgets/switch.h"

#include <QPainter>

namespace quirrel {

Switch::Switch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

void Switch::setAccentThumb(bool accent)
{
    m_accentThumb = accent;
    update();
}

QSize Switch::sizeHint() const
{
    return {44, 24};
}

bool Switch::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void Switch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    const QColor accent(accentColor);
    const bool on = isChecked();

    QColor trackFill = on ? accent : QColor(surfaceHighColor);
    if (on)
        trackFill.setAlpha(m_accentThumb ? 90 : 255);
    p.setPen(on ? Qt::NoPen : QPen(QColor(outlineColor), 1.5));
    p.setBrush(trackFill);
    p.drawRoundedRect(track, radius, radius);

    const qreal thumbSize = track.height() - (on ? 6 : 10);
    const qreal cx = on ? track.right() - radius : track.left() + radius;
    QColor thumb = on ? (m_accentThumb ? accent : QColor(Qt::white)) : QColor(mutedTextColor);
    if (!isEnabled())
        thumb = thumb.darker(170);
    p.setPen(Qt::NoPen);
    p.setBrush(thumb);
    p.drawEllipse(QPointF(cx, track.center().y()), thumbSize / 2, thumbSize / 2);

    if (hasFocus()) {
        p.setPen(QPen(accent, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius + 0.5, radius + 0.5);
    }
}

} // namespace quirrel
