#pragma once

#include "support/async.h"
#include "support/emulated_device.h"
#include "support/fake_midi_port_service.h"

#include <QSize>
#include <QWidget>
#include <vector>

namespace quirrel {
class DropdownRow;
class PageStack;
class RowColumn;
} // namespace quirrel

namespace quirrel::test {

// A page stack under a first page, filling a window of that size, which is shown.
PageStack* stackInWindow(QWidget& window, QSize size);
// Runs what is due (layout requests included) until the geometry of every visible widget under
// root is the same after two drained passes. Counts passes, not time, so a slow machine settles the
// same; false when the layout never comes to rest.
bool settleLayouts(QWidget& root);
// The writes in the device's log, in order.
std::vector<EmulatedDevice::Request> deviceWrites(const EmulatedDevice& device);
// The writes in the device's log once n of them have come; fails the test when they do not.
std::vector<EmulatedDevice::Request> awaitWrites(const EmulatedDevice& device, std::size_t n);

// A page over an emulated device, in a shown window as the application holds it: a page stack
// under a first page, in a frame of the page's own size (a top-level window of that size would
// be cut by the small offscreen screen). Configure the device, attach it, then push the page.
class PageWindow {
public:
    PageWindow(const QString& deviceName, QSize size);

    // Attaches the device under that port name and keeps its id.
    void attach(const QString& portName);
    // Pushes the page onto the stack and shows the window.
    void open(QWidget* page);
    void resize(QSize size);

    // The writes in the device's log, in order.
    std::vector<EmulatedDevice::Request> writes() const;
    bool waitWrites(std::size_t count) const;
    // The dropdown of that label; fails the test when there is none.
    DropdownRow& dropdown(RowColumn* rows, const QString& label) const;

    ShortTimings timings;
    FakeMidiPortService service;
    EmulatedDevice device;
    QString portId;
    QWidget window;
    QWidget* frame = nullptr;
    PageStack* stack = nullptr;
};

} // namespace quirrel::test
