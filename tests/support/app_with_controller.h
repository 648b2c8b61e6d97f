#pragma once

#include "desktop/desktop_app.h"
#include "desktop/pages/editor_page_view.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/fake_midi_port_service.h"

#include <QPointer>

namespace quirrel::test {

// The application's window with one emulated controller of the model on its home page, under
// ShortTimings. open() opens the controller's page from its card, clicked through the window.
class AppWithController {
public:
    AppWithController(const char* identity, const char* model);
    // The page closes as Back closes it, and what it still waits for ends before the window goes.
    ~AppWithController();
    AppWithController(const AppWithController&) = delete;
    AppWithController& operator=(const AppWithController&) = delete;

    // Fails the test unless the page opens and loads.
    void open();

    ShortTimings timings;
    FakeMidiPortService service;
    EmulatedDevice device;
    DesktopApp app;
    QPointer<EditorPageView> page;
};

} // namespace quirrel::test
