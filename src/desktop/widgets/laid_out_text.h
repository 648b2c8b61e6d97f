#pragma once

#include <QStaticText>

class QFont;
class QPainter;
class QRect;

namespace quirrel {

// Text shaped once and drawn many times: widgets painted again at every section switch keep
// their texts laid out, as shaping a text each paint costs more than the rest of the paint.

// Plain text laid out in the font.
QStaticText laidOutText(const QString& text, const QFont& font);

// Draws the text where QPainter::drawText would put it in the box: vertically centred, at the
// left or (Qt::AlignHCenter) centred across.
void drawLaidOutText(QPainter& painter, const QRect& box, Qt::Alignment alignment, const QStaticText& text);

} // namespace quirrel
