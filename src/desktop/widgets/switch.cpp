/*
 * Paints the switch from a picture kept in the application's picture cache: each combination of
 * size, pixel ratio, checked state, accent thumb, enabled state and focus is drawn once through
 * cachedPicture, and later paints only copy it. The constructor makes the button checkable and
 * fixed at its 44 by 24 hint. setAccentThumb only stores the flag and asks for a repaint, because
 * the flag is part of the picture's key.
 */
#include "desktop/widgets/switch.h"

#include "desktop/widgets/paint_cache.h"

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

// The whole rectangle counts as a press, including the corners outside the rounded track.
bool Switch::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void Switch::paintEvent(QPaintEvent*)
{
    const bool on = isChecked();
    const bool focused = hasFocus();
    const bool enabled = isEnabled();
    // The key holds every value the drawing reads, so switches in the same state share one
    // picture. A value read by the drawing but left out of the key would show a stale look.
    const QString key = QStringLiteral("quirrel-switch-%1x%2@%3|%4%5%6%7")
                            .arg(width())
                            .arg(height())
                            .arg(devicePixelRatioF())
                            .arg(on)
                            .arg(m_accentThumb)
                            .arg(enabled)
                            .arg(focused);
    const QRectF box(rect());
    const bool accentThumb = m_accentThumb;
    // Values are captured by copy because the drawing runs inside cachedPicture, and only when the
    // key is not cached yet.
    QPainter(this).drawPixmap(0, 0, cachedPicture(key, size(), devicePixelRatioF(), [=](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF track = box.adjusted(1, 1, -1, -1);
        const qreal radius = track.height() / 2;
        const QColor accent(accentColor);
        QColor trackFill = on ? accent : QColor(surfaceHighColor);
        if (on)
            trackFill.setAlpha(accentThumb ? 90 : 255);
        p.setPen(on ? Qt::NoPen : QPen(QColor(outlineColor), 1.5));
        p.setBrush(trackFill);
        p.drawRoundedRect(track, radius, radius);

        // At the 44 by 24 hint the track is 42 by 22 with radius 11: the thumb is 16 across when
        // on, centred at x 32, and 12 across when off, centred at x 12.
        const qreal thumbSize = track.height() - (on ? 6 : 10);
        const qreal cx = on ? track.right() - radius : track.left() + radius;
        QColor thumb = on ? (accentThumb ? accent : QColor(Qt::white)) : QColor(mutedTextColor);
        if (!enabled)
            thumb = thumb.darker(170);
        p.setPen(Qt::NoPen);
        p.setBrush(thumb);
        p.drawEllipse(QPointF(cx, track.center().y()), thumbSize / 2, thumbSize / 2);

        if (focused) {
            p.setPen(QPen(accent, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius + 0.5, radius + 0.5);
        }
    }));
}

} // namespace quirrel
