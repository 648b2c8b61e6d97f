#include "core/stop_signals.h"
#include "core/usb/rtmidi_port_service.h"
#include "desktop/desktop_app.h"
#include "desktop/keep_awake.h"

#include <QApplication>

using namespace quirrel;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(QUIRREL_VERSION));
    quitOnStopSignals(app);

    // The one access to the operating system's MIDI ports, behind every transport. It opens the
    // MIDI system only after the first frame; the home page's first listing waits for that.
    RtMidiPortService ports(MidiBackend::Automatic, RtMidiPortService::StartLater);
    DesktopApp root(ports);
    QObject::connect(root.homePage(), &DesktopHomePage::firstFrameShown, &ports, [&ports] {
        ports.start();
        keepDisplayAwake();
    });
    showMainWindow(&root, QApplication::applicationVersion());
    // Returns also on SIGTERM and SIGINT; the pages and then the ports close on the way out.
    return app.exec();
}
