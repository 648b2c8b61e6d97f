#pragma once

// The Dovrel page over its emulated keyboard (preset 3 chosen), in a shown window; polls run only
// where a test runs them.

#include "desktop/navigation.h"
#include "desktop/pages/dovrel/dovrel_desktop_page.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/emulated_dovrel.h"
#include "support/fake_midi_port_service.h"
#include "support/page_probe.h"
#include "support/page_window.h"

#include <gtest/gtest.h>

namespace quirrel::test {

class DovrelPageFixture : public ::testing::Test {
protected:
    using Request = EmulatedDevice::Request;

    DovrelPageFixture() : device(QStringLiteral("DOVREL PRO_3"))
    {
        configureEmulatedDovrel(device);
        device.ram(4)[0] = 2;
        portId = device.attach(service, QStringLiteral("DOVREL PRO"));
        stack = stackInWindow(window, QSize(1500, 880));
    }

    void openPage()
    {
        page = new DovrelDesktopPage(MidiPort{portId, QStringLiteral("DOVREL PRO")},
                                     DesktopFilterDevice{QStringLiteral("DOVREL Pro"), {}}, service);
        stack->push(page);
        ASSERT_TRUE(waitUntil([&] { return page->dashboard() != nullptr; }));
        // The page bounds its window by the screen, and the offscreen one is small: give the
        // window the page's own size, as a desktop screen does.
        window.setFixedSize(page->controller().setup().windowSize);
    }

    DovrelPageController& ctl() { return page->page(); }
    RowColumn& rows() { return *page->dashboard()->rows(); }
    QStringList shown() { return describeRows(rows()); }
    void section(int index) { ctl().selectSection(index); }
    // The writes the device has taken since the log was cleared, once n of them have come.
    std::vector<Request> writes(std::size_t n) { return awaitWrites(device, n); }

    ShortTimings timings;
    FakeMidiPortService service;
    EmulatedDevice device;
    QString portId;
    QWidget window;
    PageStack* stack = nullptr;
    DovrelDesktopPage* page = nullptr;
};

} // namespace quirrel::test
