#include "core/usb/rtmidi_port_service.h"
#include "desktop/desktop_app.h"
#include "desktop/keep_awake.h"

#include <QApplication>

using namespace quirrel;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    keepDisplayAwake();
    QApplication::setApplicationVersion(QStringLiteral(QUIRREL_VERSION));

    // The one access to the operating system's MIDI ports, behind every transport.
    RtMidiPortService ports;
    int exitCode = 0;
    {
        // The home page starts scanning at once; the window shows when the event loop runs.
        DesktopApp root(ports);
        showMainWindow(&root, QApplication::applicationVersion());
        exitCode = app.exec();
    }
    // The closed window ended its pages' work; a few last turns let the coroutines that were
    // waiting on it run to their end instead of staying suspended.
    for (int turn = 0; turn < 10; ++turn) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return exitCode;
}
