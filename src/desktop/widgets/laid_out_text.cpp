/*
 * Shapes plain text into a QStaticText once, then draws it in a box, offset from the box's
 * top-left corner by half the spare height and, when centred, half the spare width.
 */
#include "desktop/widgets/laid_out_text.h"

#include <QPainter>

namespace quirrel {

QStaticText laidOutText(const QString& text, const QFont& font)
{
    QStaticText laidOut(text);
    laidOut.setTextFormat(Qt::PlainText);
    // An identity transform and the font.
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
