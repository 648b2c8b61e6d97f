/*
 * Draws each icon kind as stroked line art into a transparent pixmap, in coordinates given as
 * fractions of the icon size. makeIcon sets up antialiasing and a round-capped pen in the
 * requested colour, then its switch hands the painter to one draw function. Every draw function
 * multiplies its fractions by s, so one set of numbers serves every size. The painter draws a
 * single icon and is then ended, so a brush that a draw function leaves set reaches no other icon.
 */
#include "desktop/widgets/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace quirrel {

namespace {

void drawTune(QPainter& p, qreal s)
{
    const qreal xs[] = {0.25, 0.5, 0.75};
    const qreal knobs[] = {0.35, 0.65, 0.45};
    for (int i = 0; i < 3; ++i) {
        p.drawLine(QPointF(xs[i] * s, 0.15 * s), QPointF(xs[i] * s, 0.85 * s));
        p.drawEllipse(QPointF(xs[i] * s, knobs[i] * s), 0.08 * s, 0.08 * s);
    }
}

void drawSave(QPainter& p, qreal s)
{
    // The body spans 0.18 to 0.82 on both axes; the shutter sits against its top edge, and the hub
    // circle sits below the centre.
    p.drawRoundedRect(QRectF(0.18 * s, 0.18 * s, 0.64 * s, 0.64 * s), 0.06 * s, 0.06 * s);
    p.drawRect(QRectF(0.32 * s, 0.18 * s, 0.36 * s, 0.2 * s));
    p.drawEllipse(QPointF(0.5 * s, 0.6 * s), 0.09 * s, 0.09 * s);
}

void drawMoreVert(QPainter& p, qreal s)
{
    // The dots are filled in the pen colour so they read as solid rather than as rings.
    p.setBrush(p.pen().color());
    for (qreal y : {0.25, 0.5, 0.75})
        p.drawEllipse(QPointF(0.5 * s, y * s), 0.06 * s, 0.06 * s);
}

void drawDelete(QPainter& p, qreal s)
{
    p.drawLine(QPointF(0.2 * s, 0.28 * s), QPointF(0.8 * s, 0.28 * s));
    p.drawLine(QPointF(0.4 * s, 0.18 * s), QPointF(0.6 * s, 0.18 * s));
    // Open at the top, since the path is never closed. It narrows from 0.28–0.72 at the rim to
    // 0.33–0.67 at the base.
    QPainterPath can;
    can.moveTo(0.28 * s, 0.3 * s);
    can.lineTo(0.33 * s, 0.84 * s);
    can.lineTo(0.67 * s, 0.84 * s);
    can.lineTo(0.72 * s, 0.3 * s);
    p.drawPath(can);
    p.drawLine(QPointF(0.45 * s, 0.42 * s), QPointF(0.45 * s, 0.72 * s));
    p.drawLine(QPointF(0.55 * s, 0.42 * s), QPointF(0.55 * s, 0.72 * s));
}

void drawAudioFile(QPainter& p, qreal s)
{
    QPainterPath page;
    // The top edge stops at 0.6 and cuts diagonally to (0.78, 0.3) to form the folded corner.
    // closeSubpath joins the last point back to the start.
    page.moveTo(0.25 * s, 0.12 * s);
    page.lineTo(0.6 * s, 0.12 * s);
    page.lineTo(0.78 * s, 0.3 * s);
    page.lineTo(0.78 * s, 0.88 * s);
    page.lineTo(0.25 * s, 0.88 * s);
    page.closeSubpath();
    p.drawPath(page);
    // The note's stem and flag; the filled head is drawn after them, and the brush is then cleared
    // again.
    p.drawLine(QPointF(0.53 * s, 0.4 * s), QPointF(0.53 * s, 0.7 * s));
    p.drawLine(QPointF(0.53 * s, 0.4 * s), QPointF(0.64 * s, 0.46 * s));
    p.setBrush(p.pen().color());
    p.drawEllipse(QPointF(0.46 * s, 0.71 * s), 0.07 * s, 0.06 * s);
    p.setBrush(Qt::NoBrush);
}

void drawCheck(QPainter& p, qreal s)
{
    QPainterPath tick;
    tick.moveTo(0.2 * s, 0.52 * s);
    tick.lineTo(0.42 * s, 0.72 * s);
    tick.lineTo(0.8 * s, 0.3 * s);
    p.drawPath(tick);
}

void drawPiano(QPainter& p, qreal s)
{
    p.drawRoundedRect(QRectF(0.15 * s, 0.22 * s, 0.7 * s, 0.56 * s), 0.05 * s, 0.05 * s);
    // Dividers between the white keys run in the lower half only; the filled black keys cover the
    // upper half.
    for (qreal x : {0.38, 0.62})
        p.drawLine(QPointF(x * s, 0.5 * s), QPointF(x * s, 0.78 * s));
    p.setBrush(p.pen().color());
    for (qreal x : {0.32, 0.56})
        p.drawRect(QRectF(x * s, 0.22 * s, 0.12 * s, 0.28 * s));
}

void drawBack(QPainter& p, qreal s)
{
    p.drawLine(QPointF(0.2 * s, 0.5 * s), QPointF(0.8 * s, 0.5 * s));
    QPainterPath head;
    head.moveTo(0.45 * s, 0.25 * s);
    head.lineTo(0.2 * s, 0.5 * s);
    head.lineTo(0.45 * s, 0.75 * s);
    p.drawPath(head);
}

// An open circle with an arrow head at its gap: start again.
void drawRestart(QPainter& p, qreal s)
{
    const QRectF ring(0.22 * s, 0.22 * s, 0.56 * s, 0.56 * s);
    // Angles are in sixteenths of a degree. The arc starts at the top (90°) and sweeps 300°
    // clockwise, which leaves a 60° gap at the upper left. The arrow head is drawn at the arc's
    // starting point.
    p.drawArc(ring, 90 * 16, -300 * 16);
    QPainterPath head;
    head.moveTo(0.36 * s, 0.12 * s);
    head.lineTo(0.5 * s, 0.22 * s);
    head.lineTo(0.38 * s, 0.34 * s);
    p.drawPath(head);
}

// A jack plug, tip up, on a lead that curves away below it.
void drawCable(QPainter& p, qreal s)
{
    p.drawRoundedRect(QRectF(0.5 * s, 0.28 * s, 0.26 * s, 0.28 * s), 0.04 * s, 0.04 * s);
    p.drawLine(QPointF(0.63 * s, 0.28 * s), QPointF(0.63 * s, 0.1 * s));
    QPainterPath lead;
    lead.moveTo(0.63 * s, 0.56 * s);
    // The lead leaves the bottom of the plug body and curves down to the lower left.
    lead.cubicTo(QPointF(0.63 * s, 0.84 * s), QPointF(0.26 * s, 0.64 * s), QPointF(0.24 * s, 0.9 * s));
    p.drawPath(lead);
}

} // namespace

QIcon makeIcon(IconKind kind, QColor color, int size)
{
    // Rendering at twice the pixels with device pixel ratio 2 keeps the logical size at size: size
    // 20 gives a 40×40 pixmap shown as 20×20.
    const qreal ratio = 2.0; // crisp on high-density screens
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke width grows with the size but never drops below 1.5: size 24 gives 2.0, and size
    // 12 (which would give 1.0) gets 1.5.
    p.setPen(QPen(color, qMax(1.5, size / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal s = size;
    switch (kind) {
    case IconKind::Tune:
        drawTune(p, s);
        break;
    case IconKind::Save:
        drawSave(p, s);
        break;
    case IconKind::MoreVert:
        drawMoreVert(p, s);
        break;
    case IconKind::Delete:
        drawDelete(p, s);
        break;
    case IconKind::Check:
        drawCheck(p, s);
        break;
    case IconKind::Piano:
        drawPiano(p, s);
        break;
    case IconKind::Back:
        drawBack(p, s);
        break;
    case IconKind::AudioFile:
        drawAudioFile(p, s);
        break;
    case IconKind::Restart:
        drawRestart(p, s);
        break;
    case IconKind::Cable:
        drawCable(p, s);
        break;
    }
    // The painter is ended before the pixmap is copied into the icon.
    p.end();
    return QIcon(pixmap);
}

} // namespace quirrel
