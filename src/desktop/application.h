#pragma once

#include "core/usb/deferred_port_service.h"
#include "desktop/desktop_app.h"

class QApplication;

namespace quirrel {

// The application as main starts it: before the first frame only what that frame needs; the MIDI
// backends (loaded then), the MIDI system and the keep-awake request after it. SIGTERM and SIGINT
// end the event loop, so the pages and then the ports close on the way out.
class Application {
public:
    explicit Application(QApplication& app);
    // Closes the pages while the ports are still there, so their last writes reach the devices.
    ~Application();

    DesktopApp& root() { return m_root; }
    DeferredPortService& ports() { return m_ports; }

private:
    // First, so it goes last: with the ports closed the way out has ended, and a stop signal's
    // hard bound lets the process live on (a test's, which goes on after the application).
    struct WayOutEnd {
        ~WayOutEnd();
    } m_wayOutEnd;
    DeferredPortService m_ports; // before the root, which holds transports on it
    DesktopApp m_root;
};

} // namespace quirrel
