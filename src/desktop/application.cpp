#include "desktop/application.h"

#include "core/stop_signals.h"
#include "desktop/keep_awake.h"

#include <QApplication>

namespace quirrel {

// Neither the ports (not yet started) nor the root read the version or meet a signal before the
// body runs.
Application::Application(QApplication& app)
    : m_root(m_ports)
{
    QApplication::setApplicationVersion(QStringLiteral(QUIRREL_VERSION));
    quitOnStopSignals(app);
    // The home page's first listing waits for the ports to start.
    QObject::connect(m_root.homePage(), &DesktopHomePage::firstFrameShown, &m_ports, [this] {
        m_ports.start();
        keepDisplayAwake();
    });
    showMainWindow(&m_root, QApplication::applicationVersion());
}

Application::WayOutEnd::~WayOutEnd()
{
    stopWayOutEnded();
}

Application::~Application()
{
    // A stop signal bounds the way out, also one that comes while it waits.
    m_root.closePages(&stopSignalled);
}

} // namespace quirrel
