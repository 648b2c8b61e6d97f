#include "desktop/widgets/paint_cache.h"

#include <QPainter>
#include <QPixmapCache>

namespace quirrel {

QPixmap cachedPicture(const QString& key, QSize size, qreal ratio, const std::function<void(QPainter&)>& draw)
{
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        picture = QPixmap(size * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
        painter.end();
        QPixmapCache::insert(key, picture);
    }
    return picture;
}

QStaticText laidOutText(const QString& text, const QFont& font)
{
    QStaticText laidOut(text);
    laidOut.setTextFormat(Qt::PlainText);
    laidOut.prepare({}, font);
    return laidOut;
}

void drawLaidOutText(QPainter& painter, const QRect& box, Qt::Alignment alignment, const QStaticText& text)
{
    const QSizeF size = text.size();
    const qreal x = alignment.testFlag(Qt::AlignHCenter) ? box.left() + (box.width() - size.width()) / 2 : box.left();
    painter.drawStaticText(QPointF(x, box.top() + (box.height() - size.height()) / 2), text);
}

} // namespace quirrel
