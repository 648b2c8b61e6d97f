// An edit of two writes over a real MIDI system: a volume typed into the cabinet box's field, then
// Back clicked through the window (the press commits the field and closes the page at once), sends
// the volume and then its refresh code, each once, before the page's port is gone.

#include <QtGlobal>
#if defined(QUIRREL_HAVE_JACK)

#include "core/devices/orlun/orlun_data.h"
#include "core/usb/midi_transport.h"
#include "core/usb/rtmidi_port_service.h"
#include "core/usb/usb_connect.h"
#include "desktop/navigation.h"
#include "desktop/pages/orlun/orlun_dashboard.h"
#include "desktop/pages/orlun/orlun_desktop_page.h"
#include "desktop/widgets/app_bar.h"
#include "desktop/widgets/editor_controls.h"
#include "desktop/widgets/row_column.h"
#include "support/async.h"
#include "support/child_process.h"
#include "support/jack_server.h"
#include "support/page_harness.h"
#include "support/page_probe.h"

#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <jack/jack.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

QString writeAt(long long address)
{
    return QStringLiteral("request command=0x22 area=5 address=%1 length=1").arg(address);
}

// Whether the application's client still has ports on the server.
bool applicationHasPorts()
{
    jack_status_t status{};
    jack_client_t* client = jack_client_open("QuirrelTestLooker", JackNoStartServer, &status);
    if (!client)
        return false;
    const char** ports = jack_get_ports(client, "^Quirrel:", nullptr, 0);
    const bool any = ports && ports[0];
    jack_free(ports);
    jack_client_close(client);
    return any;
}

NumField* shownVolumeField(OrlunDesktopPage& page)
{
    RowColumn& rows = *page.dashboard()->rows();
    for (int i = 0; i < rows.rowCount(); ++i)
        if (auto* row = qobject_cast<VolumeRow*>(rows.row(i)); row && !row->isHidden())
            return row->field();
    return nullptr;
}

// Runs a request of its own on the port and waits for the emulator to log it: the emulator logs
// its input in order, so all that the page sent before is logged by then.
void waitForEverythingSentBefore(RtMidiPortService& service, const MidiPort& port, ChildProcess& emulator)
{
    const QString identify = QStringLiteral("request command=0x11 area=0 address=0 length=0");
    const qsizetype before = emulator.lines().count(identify);
    MidiTransport marker(service);
    await(marker.connect(port));
    ASSERT_TRUE(await(UsbConnect(marker).queryNameAndVersion()).has_value());
    marker.disconnect();
    ASSERT_TRUE(waitUntil([&] { return emulator.lines().count(identify) > before; }));
}

TEST(EditRefreshOverJack, AVolumeTypedThenBackIsFollowedByItsRefreshCode)
{
    JackServer server;
    ASSERT_TRUE(server.failure().isEmpty()) << qPrintable(server.failure());
    ChildProcess emulator(QStringLiteral(QUIRREL_EMULATOR_PATH),
                          {"--backend", "jack", "--name", "ORLUN", "--identity", "ORLUN_2", "--model", "ORLUN"});
    ASSERT_TRUE(emulator.waitForLine(QStringLiteral("ready jack ORLUN"), 10000)) << qPrintable(emulator.errors());

    RtMidiPortService service(MidiBackend::Jack);
    QList<MidiPort> ports;
    ASSERT_TRUE(waitUntil([&] { return !(ports = service.ports()).isEmpty(); }, 5000));
    ASSERT_EQ(ports.size(), 1);
    {
        // The volume row shows with the cabinet on.
        MidiTransport setup(service);
        await(setup.connect(ports[0]));
        ASSERT_TRUE(await(UsbConnect(setup).flashWrite(memory_area::presets, orlun::irEnableOffset, {1})));
        setup.disconnect();
    }
    QWidget window;
    auto* stack = new PageStack(&window);
    stack->addWidget(new QWidget);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack);
    window.show();

    auto* page = new OrlunDesktopPage(ports[0], DesktopFilterDevice{QStringLiteral("ORLUN"), {}}, service);
    stack->push(page);
    ASSERT_TRUE(waitUntil([&] { return !page->controller().loading(); }, 10000));
    ASSERT_FALSE(page->controller().errorText()) << qPrintable(*page->controller().errorText());
    // The offscreen screen is small: the window gets the page's own size, as a desktop gives it.
    window.setFixedSize(page->controller().setup().windowSize);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(settleLayouts(window));

    NumField* field = shownVolumeField(*page);
    ASSERT_TRUE(field);
    clickThroughWindow(field);
    ASSERT_TRUE(field->hasFocus());
    field->selectAll();
    QTest::keyClicks(field, "55");
    const qsizetype linesBefore = emulator.lines().size();
    const QPointer<OrlunDesktopPage> leaving(page);
    clickThroughWindow(page->appBar()->backButton());
    ASSERT_TRUE(waitUntil([&] {
        deliverDeferredDeletes();
        return leaving.isNull();
    }));
    ASSERT_TRUE(waitUntil([&] { return !applicationHasPorts(); }, 10000)) << "the page lets its port go";
    ASSERT_NO_FATAL_FAILURE(waitForEverythingSentBefore(service, ports[0], emulator));

    const QStringList sent = emulator.lines().mid(linesBefore);
    const QStringList writes = sent.filter(QStringLiteral("command=0x22"));
    ASSERT_EQ(writes.size(), 2) << qPrintable(sent.join('\n'));
    EXPECT_EQ(writes[0], writeAt(orlun::volumeOffset));
    EXPECT_EQ(writes[1], writeAt(orlun::refreshAddress));
}

} // namespace

#endif
