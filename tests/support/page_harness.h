#pragma once

// An editor page over its emulated device, as the application holds it: the page pushed onto a
// page stack under a first page, filling a shown window of the page's own size (as a desktop
// screen gives it; the offscreen screen is smaller), opened and loaded. Polls run only where a
// test runs them (pollOnce).

#include "desktop/filter_device_map.h"
#include "desktop/navigation.h"
#include "desktop/pages/editor_page_view.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/fake_midi_port_service.h"
#include "support/page_poll.h"

#include <QPointer>
#include <QSize>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

namespace quirrel {
class DropdownRow;
class RowColumn;
} // namespace quirrel

namespace quirrel::test {

// Runs what is due (layout requests included) until the geometry of every visible widget under
// root is the same after two drained passes. Counts passes, not time, so a slow machine settles the
// same; false when the layout never comes to rest.
bool settleLayouts(QWidget& root);

// An emulated device on the fake port service, as every page test has it: give the device its
// model's memory, then attach it.
class PageDevice {
public:
    using Request = EmulatedDevice::Request;

    // A device that answers as identity ("DOVREL PRO_3").
    explicit PageDevice(const QString& identity) : device(identity) {}
    virtual ~PageDevice() = default;

    // Gives the device the memory of the emulated model of that name (with the image, where
    // given); fails the test when no emulated model has that name.
    void configure(const QString& model, const Bytes& image = {});
    // Attaches the device under that port name and keeps its id.
    void attach(const QString& portName);

    // The requests of that command in the device's log, in order.
    std::vector<Request> requests(int command) const;
    // The writes in the device's log, in order.
    std::vector<Request> writes() const;
    bool waitWrites(std::size_t count) const;

    ShortTimings timings;
    FakeMidiPortService service;
    EmulatedDevice device;
    QString portId;
    QString portName;
};

// The device, its port and the window; the typed page is PageHarness's. Give the device its
// model's memory, attach it, then open the page.
class PageWindow : public PageDevice {
public:
    // size: the window's, where it is not the page's own.
    explicit PageWindow(const QString& identity, QSize size = {});

    void resize(QSize size);
    // Pushes the page onto the stack and gives the window its size; the page starts its load.
    void push(EditorPageView* page);

    // The dropdown of that label; fails the test when there is none.
    DropdownRow& dropdown(RowColumn* rows, const QString& label) const;
    // Returns once the window's layouts have come to rest.
    void waitForLayout() { EXPECT_TRUE(settleLayouts(window)); }

    QWidget window;
    PageStack* stack = nullptr;

protected:
    // The page the routing table gives for the port's name, as a home page card opens it.
    QWidget* routedEditor();
    // Pushes the page and waits until it shows its screen: its load ended without an error.
    bool show(EditorPageView* page);

private:
    QSize m_size;
};

template <typename Page>
class PageHarness : public PageWindow {
public:
    using PageWindow::PageWindow;

    // The page a home page card opens for the port's name.
    Page* routed()
    {
        auto* made = qobject_cast<Page*>(routedEditor());
        EXPECT_TRUE(made) << portName.toStdString() << " opens its editor";
        return made;
    }
    // The page built for that routing-table row.
    Page* built(const QString& displayName)
    {
        return new Page(MidiPort{portId, portName}, DesktopFilterDevice{displayName, {}}, service);
    }
    // Opens the page, as the application does, and waits for its load.
    bool open(Page* made)
    {
        page = made;
        const bool shown = made && show(made);
        EXPECT_TRUE(shown) << "the page loads";
        return shown;
    }
    bool openRouted() { return open(routed()); }

    // Runs one poll of the page to its end; false when it does not end.
    bool pollOnce() { return test::pollOnce(page->controller()); }

    QPointer<Page> page;
};

} // namespace quirrel::test
