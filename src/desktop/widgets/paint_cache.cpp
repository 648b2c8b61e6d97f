/*
 * Caches painting as pixmaps in QPixmapCache under string keys, and lays out plain text once so it
 * can be drawn many times. cachedPicture runs the drawing function only when its key is missing.
 * paintRowCard and CachedPushButton build their keys from everything that changes how they look,
 * so a cached picture can be copied as it is.
 */
#include "desktop/widgets/paint_cache.h"

#include <QPainter>
#include <QPixmapCache>
#include <QStyleOptionButton>

namespace quirrel {

QPixmap cachedPicture(const QString& key, QSize size, qreal ratio, const std::function<void(QPainter&)>& draw,
                      const QColor& backdrop)
{
    QPixmap picture;
    // A pixmap that QPixmapCache has evicted is simply drawn again under the same key.
    if (!QPixmapCache::find(key, &picture)) {
        // Sized in device pixels: 300 × 40 at ratio 1.5 gives 450 × 60. The pixel ratio lets the
        // drawing use logical coordinates.
        picture = QPixmap(size * ratio);
        picture.setDevicePixelRatio(ratio);
        // Only a fully opaque backdrop is filled in; any other backdrop, or none, leaves the
        // picture transparent.
        picture.fill(backdrop.isValid() && backdrop.alpha() == 255 ? backdrop : QColor(Qt::transparent));
        QPainter painter(&picture);
        draw(painter);
        // Painting is ended before the pixmap is stored, so the cache holds the finished picture.
        painter.end();
        QPixmapCache::insert(key, picture);
    }
    return picture;
}

QStaticText laidOutText(const QString& text, const QFont& font)
{
    QStaticText laidOut(text);
    laidOut.setTextFormat(Qt::PlainText);
    // Layout for the font is done once here, so each draw only places the text.
    laidOut.prepare({}, font);
    return laidOut;
}

void drawLaidOutText(QPainter& painter, const QRect& box, Qt::Alignment alignment, const QStaticText& text)
{
    const QSizeF size = text.size();
    // Centred horizontally only with AlignHCenter, otherwise at the left edge; always centred
    // vertically. A 40-wide text in a 100-wide box starts 30 from its left.
    const qreal x = alignment.testFlag(Qt::AlignHCenter) ? box.left() + (box.width() - size.width()) / 2 : box.left();
    painter.drawStaticText(QPointF(x, box.top() + (box.height() - size.height()) / 2), text);
}

namespace {

// A painter on a picture starts with what a painter on the widget would: its font, pen and
// background, which the style's texts and lines take where it names no other.
void startAsOn(QPainter& painter, const QWidget& widget)
{
    const QPalette& palette = widget.palette();
    painter.setFont(widget.font());
    painter.setPen(QPen(palette.brush(widget.foregroundRole()), 1));
    painter.setBackground(palette.brush(widget.backgroundRole()));
}

} // namespace

void CachedPushButton::paintEvent(QPaintEvent*)
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const qreal ratio = devicePixelRatioF();
    // The key holds everything that alters the drawn button: object name, text, font, size, pixel
    // ratio, state flags such as hover and press, features, palette and icon. Any change to one of
    // them draws a new picture.
    const QString key = QStringLiteral("quirrel-button|%1|%2|%3|%4x%5@%6|%7|%8|%9")
                            .arg(objectName(), option.text, font().key())
                            .arg(width())
                            .arg(height())
                            .arg(ratio)
                            .arg(static_cast<int>(option.state))
                            .arg(static_cast<int>(option.features))
                            .arg(option.palette.cacheKey()) +
                        QStringLiteral("|%1|%2x%3")
                            .arg(option.icon.cacheKey())
                            .arg(option.iconSize.width())
                            .arg(option.iconSize.height());
    // The lambda runs inside cachedPicture on a miss, while option is still in scope.
    QPainter(this).drawPixmap(0, 0, cachedPicture(key, size(), ratio, [this, &option](QPainter& painter) {
                                  startAsOn(painter, *this);
                                  style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
                              }));
}

} // namespace quirrel
