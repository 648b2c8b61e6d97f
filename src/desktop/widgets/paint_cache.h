#pragma once

#include <QPixmap>
#include <QPushButton>
#include <QStaticText>
#include <functional>

class QFont;
class QPainter;
class QRect;

namespace quirrel {

// What widgets keep between paints. Rows, chips and grids are painted again at every section
// switch: shapes drawn antialiased and texts shaped at every paint cost far more than copying
// what was drawn or laid out once.

// The picture under the key in the application's picture cache, drawn by draw at the size and
// pixel ratio the first time it is asked for, onto the backdrop when it is an opaque colour (an
// opaque picture is copied, a translucent one blended pixel by pixel), else onto nothing.
QPixmap cachedPicture(const QString& key, QSize size, qreal ratio, const std::function<void(QPainter&)>& draw,
                      const QColor& backdrop = {});

// Plain text laid out in the font.
QStaticText laidOutText(const QString& text, const QFont& font);

// Draws the text where QPainter::drawText would put it in the box: vertically centred, at the
// left or (Qt::AlignHCenter) centred across.
void drawLaidOutText(QPainter& painter, const QRect& box, Qt::Alignment alignment, const QStaticText& text);

// A push button that copies its look, drawn by the style once for each state, text, icon, size
// and palette (which a new style or style sheet sets anew): a style sheet's rounded button costs
// more to draw than a whole row of other widgets.
class CachedPushButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quirrel
