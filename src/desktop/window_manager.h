#pragma once

#include <QSize>

class QWidget;

namespace quirrel {

// Gives the widget's top-level window this fixed size (neither resizable nor maximizable) and
// centres it on the screen under the mouse pointer. The size is clamped to that screen's available
// area, so a large editor still fits a small screen. Call it once the widget is inside its window
// (a page: after it has been pushed), not from a constructor. Does nothing for a null widget.
void setWindowSizeCentred(QWidget* anyWidgetInWindow, QSize size);

// Makes the window neither resizable nor maximizable, keeping its current size.
void makeWindowFixed(QWidget* window);

} // namespace quirrel
