#include "desktop/window_manager.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace quirrel {

namespace {

QScreen* screenUnderCursor()
{
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}

// The window decoration's share of the frame (zero before the window is first shown).
QSize frameExtra(const QWidget* window)
{
    return window->frameGeometry().size() - window->geometry().size();
}

// No maximize button; the size is fixed by the caller.
void dropMaximize(QWidget* window)
{
    const Qt::WindowFlags wanted = (window->windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                    Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) &
                                   ~Qt::WindowMaximizeButtonHint;
    if (wanted != window->windowFlags()) {
        // Changing flags hides a visible window; show it again in the same place.
        const bool visible = window->isVisible();
        window->setWindowFlags(wanted);
        if (visible)
            window->show();
    }
}

} // namespace

void makeWindowFixed(QWidget* window)
{
    window->setFixedSize(window->size());
    dropMaximize(window);
}

void setWindowSizeCentred(QWidget* anyWidgetInWindow, QSize size)
{
    if (!anyWidgetInWindow)
        return;
    QWidget* window = anyWidgetInWindow->window();
    QScreen* screen = screenUnderCursor();
    const QSize extra = frameExtra(window);
    if (screen) {
        const QSize room = screen->availableGeometry().size() - extra;
        size = size.boundedTo(room.expandedTo(QSize(1, 1)));
    }
    // The size asked for, not window->size(): a visible window may take the new size only later.
    window->setFixedSize(size);
    dropMaximize(window);
    if (screen) {
        QRect frame(QPoint(), size + extra);
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

} // namespace quirrel
