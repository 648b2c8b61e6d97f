// Leaving a page over a real MIDI system: a value typed into a number field, then Back clicked
// through the window (the press commits the field), reaches the emulated device exactly once,
// followed by the refresh code its edit sends, before the page's port is gone. The device holds back its reply to the page's poll meanwhile, so
// the write certainly waits behind that poll when the page closes, every run.

#include <QtGlobal>
#if defined(QUIRREL_HAVE_JACK)

#include "core/devices/orlun/eq_edits.h"
#include "core/devices/orlun/orlun_data.h"
#include "core/usb/midi_transport.h"
#include "core/usb/rtmidi_port_service.h"
#include "core/usb/usb_connect.h"
#include "desktop/application.h"
#include "desktop/desktop_app.h"
#include "desktop/navigation.h"
#include "desktop/pages/orlun/orlun_dashboard.h"
#include "desktop/pages/orlun/orlun_desktop_page.h"
#include "desktop/widgets/app_bar.h"
#include "desktop/widgets/editor_controls.h"
#include "desktop/widgets/floating_notice.h"
#include "desktop/widgets/row_column.h"
#include "support/async.h"
#include "support/child_process.h"
#include "support/jack_server.h"
#include "support/page_harness.h"
#include "support/page_probe.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <chrono>
#include <csignal>
#include <optional>

using namespace quirrel;
using namespace quirrel::test;

namespace {

QString writeAt(long long address, std::size_t length = 1)
{
    return QStringLiteral("request command=0x22 area=5 address=%1 length=%2").arg(address).arg(length);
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

NumField* volumeField(OrlunDesktopPage& page)
{
    RowColumn& rows = *page.dashboard()->rows();
    for (int i = 0; i < rows.rowCount(); ++i)
        if (auto* row = qobject_cast<VolumeRow*>(rows.row(i)); row && !row->isHidden())
            return row->field();
    return nullptr;
}

// Tells the emulator to hold back or release what it sends, and waits until it has.
void tellEmulator(ChildProcess& emulator, const char* command, const QString& answer)
{
    const qsizetype before = emulator.lines().count(answer);
    emulator.write(QByteArray(command) + '\n');
    ASSERT_TRUE(waitUntil([&] { return emulator.lines().count(answer) > before; })) << command;
}

// A JACK server of the test's own with the emulated cabinet box on it, and the program's port
// service on that server. The held replies are answered well within the time-outs on any machine.
class LeavingAPageOverJack : public ::testing::Test {
protected:
    LeavingAPageOverJack()
    {
        timing().identify = timing().read = timing().write = std::chrono::seconds(20);
    }

    void SetUp() override
    {
        ASSERT_TRUE(server.failure().isEmpty()) << qPrintable(server.failure());
        ASSERT_TRUE(emulator.waitForLine(QStringLiteral("ready jack ORLUN"), 10000)) << qPrintable(emulator.errors());
        ASSERT_TRUE(waitUntil([&] { return !(ports = service.ports()).isEmpty(); }, 5000));
        ASSERT_EQ(ports.size(), 1);
    }

    // The cabinet box's page opened from its card on the window's home page.
    OrlunDesktopPage* openFromCard(DesktopApp& app)
    {
        QAbstractButton* card = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            const auto cards = app.findChildren<QAbstractButton*>(QStringLiteral("deviceCard"));
            return (card = cards.value(0)) != nullptr;
        }));
        if (!card)
            return nullptr;
        clickThroughWindow(card);
        EXPECT_TRUE(waitUntil([&] { return app.pages()->depth() == 2; }));
        return qobject_cast<OrlunDesktopPage*>(app.pages()->currentWidget());
    }

    static inline const QStringList emulatorArguments{"--backend", "jack", "--name",  "ORLUN",
                                                      "--identity", "ORLUN_2", "--model", "ORLUN"};
    static inline const QString identify = QStringLiteral("request command=0x11 area=0 address=0 length=0");

    ShortTimings timings;
    JackServer server;
    ChildProcess emulator{QStringLiteral(QUIRREL_EMULATOR_PATH), emulatorArguments};
    RtMidiPortService service{MidiBackend::Jack};
    QList<MidiPort> ports;
};

TEST_F(LeavingAPageOverJack, AValueTypedThenBackReachesTheDeviceExactlyOnce)
{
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
    // Several rounds: the page's port is opened and closed each time.
    for (const char* typed : {"55", "66", "77"}) {
        SCOPED_TRACE(typed);
        const qsizetype linesBefore = emulator.lines().size();
        auto* page = new OrlunDesktopPage(ports[0], DesktopFilterDevice{QStringLiteral("ORLUN"), {}}, service);
        stack->push(page);
        ASSERT_TRUE(waitUntil([&] { return !page->controller().loading(); }, 10000));
        ASSERT_FALSE(page->controller().errorText()) << qPrintable(*page->controller().errorText());
        // The offscreen screen is small: the window gets the page's own size, as a desktop gives it.
        window.setFixedSize(page->controller().setup().windowSize);
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        ASSERT_TRUE(settleLayouts(window));

        NumField* field = volumeField(*page);
        ASSERT_TRUE(field);
        ASSERT_NO_FATAL_FAILURE(tellEmulator(emulator, "hold", QStringLiteral("held")));
        fire(timerOf(page->controller(), "pollTimer"));
        ASSERT_TRUE(page->controller().pollInFlight());
        clickThroughWindow(field);
        ASSERT_TRUE(field->hasFocus());
        field->selectAll();
        QTest::keyClicks(field, typed);
        const QPointer<OrlunDesktopPage> leaving(page);
        clickThroughWindow(page->appBar()->backButton());
        ASSERT_NO_FATAL_FAILURE(tellEmulator(emulator, "release", QStringLiteral("released")));
        ASSERT_TRUE(waitUntil([&] {
            deliverDeferredDeletes();
            return leaving.isNull();
        }));
        ASSERT_TRUE(waitUntil([&] { return !applicationHasPorts(); }, 10000)) << "the page lets its port go";

        // The emulator logs its input in order: once a request sent now is logged, all that came
        // before it is too.
        const QString identify = QStringLiteral("request command=0x11 area=0 address=0 length=0");
        const qsizetype identifiesBefore = emulator.lines().count(identify);
        MidiTransport marker(service);
        await(marker.connect(ports[0]));
        ASSERT_TRUE(await(UsbConnect(marker).queryNameAndVersion()).has_value());
        marker.disconnect();
        ASSERT_TRUE(waitUntil([&] { return emulator.lines().count(identify) > identifiesBefore; }));
        const QStringList sent = emulator.lines().mid(linesBefore);
        EXPECT_EQ(sent.filter(QStringLiteral("command=0x22")),
                  QStringList({writeAt(orlun::volumeOffset), writeAt(orlun::refreshAddress)}))
            << qPrintable(sent.join('\n'));
        const auto value = [&]() -> std::optional<Bytes> {
            MidiTransport reader(service);
            await(reader.connect(ports[0]));
            auto read = await(UsbConnect(reader).flashRead(memory_area::presets, orlun::volumeOffset, 1));
            reader.disconnect();
            return read;
        }();
        ASSERT_TRUE(value);
        EXPECT_EQ(int(value->at(0)), QByteArray(typed).toInt());
    }
}

// Back while the closed page's edit still writes, and the card clicked again at once: the new page's
// requests wait behind those writes in the port's one queue, so it loads with its version, and
// every late write reaches the device once and in order. The device holds its replies from the
// edit's first write until the new page has asked: every run meets the two pages on the port.
TEST_F(LeavingAPageOverJack, APageReopenedWhileTheClosedOnesEditStillWritesLoadsAndTheWritesArriveInOrder)
{
    DesktopApp app(service);
    showMainWindow(&app, "1.0.0");
    OrlunDesktopPage* page = openFromCard(app);
    ASSERT_TRUE(page);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(waitUntil([&] { return !page->controller().loading(); }, 20000));
        ASSERT_FALSE(page->controller().errorText()) << qPrintable(*page->controller().errorText());
        EXPECT_EQ(page->appBar()->subtitle(), "v2");

        // The edit: a band let go on the canvas, each of its writes followed by its refresh code.
        OrlunPageController& ctl = page->page();
        OrlunEqSet eq = ctl.entry.eqSet;
        const int hz = 400 + 100 * round;
        orlun_eq::moveBand(eq, orlun::P1, hz, -10 * round);
        QStringList expected;
        for (const orlun_eq::EqWrite& w : orlun_eq::bandWrites(eq, orlun::P1))
            expected << writeAt(w.address, w.bytes.size()) << writeAt(orlun::refreshAddress);
        const qsizetype linesBefore = emulator.lines().size();
        ASSERT_NO_FATAL_FAILURE(tellEmulator(emulator, "hold", QStringLiteral("held")));
        ctl.releaseBand(orlun::P1, hz, -10 * round);
        ASSERT_TRUE(waitUntil([&] { return emulator.lines().mid(linesBefore).contains(expected[0]); }));

        const QPointer<OrlunDesktopPage> leaving(page);
        clickThroughWindow(page->appBar()->backButton());
        ASSERT_TRUE(waitUntil([&] {
            deliverDeferredDeletes();
            return leaving.isNull() && app.pages()->depth() == 1;
        }));
        page = openFromCard(app);
        ASSERT_TRUE(page);
        ASSERT_NO_FATAL_FAILURE(tellEmulator(emulator, "release", QStringLiteral("released")));
        ASSERT_TRUE(waitUntil([&] { return !page->controller().loading(); }, 20000));
        ASSERT_FALSE(page->controller().errorText()) << qPrintable(*page->controller().errorText());
        EXPECT_EQ(page->appBar()->subtitle(), "v2") << "the new page's identify got its own reply";

        const QStringList sent = emulator.lines().mid(linesBefore);
        EXPECT_EQ(sent.filter(QStringLiteral("command=0x22")), expected) << qPrintable(sent.join('\n'));
        const qsizetype lastWrite = sent.lastIndexOf(expected.back());
        EXPECT_GT(sent.indexOf(identify), lastWrite) << "the new page asked after the late writes:\n" << qPrintable(sent.join(QLatin1Char(10)));
    }
}

// The device unplugged and plugged in again under the same name while it holds the closed page's
// write, then its card clicked again: the new page talks at once to the device found now, not to
// the ports that went, nor behind the write they left unanswered, which is said to have failed.
TEST_F(LeavingAPageOverJack, ADevicePluggedInAgainLoadsAtOnceThoughTheClosedPagesWriteWasHeld)
{
    timing().write = std::chrono::seconds(600); // only the device's going can end the held write
    DesktopApp app(service);
    showMainWindow(&app, "1.0.0");
    OrlunDesktopPage* page = openFromCard(app);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return !page->controller().loading(); }, 20000));
    ASSERT_FALSE(page->controller().errorText()) << qPrintable(*page->controller().errorText());

    OrlunPageController& ctl = page->page();
    OrlunEqSet eq = ctl.entry.eqSet;
    orlun_eq::moveBand(eq, orlun::P1, 700, -20);
    const QString firstWrite = writeAt(orlun_eq::bandWrites(eq, orlun::P1).front().address,
                                       orlun_eq::bandWrites(eq, orlun::P1).front().bytes.size());
    ASSERT_NO_FATAL_FAILURE(tellEmulator(emulator, "hold", QStringLiteral("held")));
    ctl.releaseBand(orlun::P1, 700, -20);
    ASSERT_TRUE(waitUntil([&] { return emulator.lines().contains(firstWrite); }));
    const QPointer<OrlunDesktopPage> leaving(page);
    clickThroughWindow(page->appBar()->backButton());
    ASSERT_TRUE(waitUntil([&] {
        deliverDeferredDeletes();
        return leaving.isNull() && app.pages()->depth() == 1;
    }));

    ASSERT_TRUE(emulator.terminateCleanly()); // unplugged, its write unanswered
    ChildProcess pluggedIn(QStringLiteral(QUIRREL_EMULATOR_PATH), emulatorArguments);
    ASSERT_TRUE(pluggedIn.waitForLine(QStringLiteral("ready jack ORLUN"), 10000)) << qPrintable(pluggedIn.errors());
    page = openFromCard(app);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return !page->controller().loading(); }, 20000));
    ASSERT_FALSE(page->controller().errorText()) << qPrintable(*page->controller().errorText());
    EXPECT_EQ(page->appBar()->subtitle(), "v2");
    EXPECT_EQ(pluggedIn.lines().filter(QStringLiteral("request command=")).value(0), identify)
        << "the device plugged in again is asked first who it is:\n" << qPrintable(pluggedIn.lines().join('\n'));
    EXPECT_EQ(floatingNoticeText(&app), QStringLiteral("Write failed"));
}

// The application's own way out over JACK: its window closed with a page's edit left unanswered
// by the device, then a stop signal while it waits: it ends at the stop's bound, not at the
// write's time-out, and sends nothing more of the edit.
TEST_F(LeavingAPageOverJack, AStopSignalAfterTheWindowHasClosedEndsTheWayOutWithinItsBound)
{
    timing().write = std::chrono::seconds(120);
    timing().stopWait = Millis{200};
    auto application = std::make_unique<Application>(*qApp);
    OrlunDesktopPage* page = openFromCard(application->root());
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return !page->controller().loading(); }, 20000));
    ASSERT_FALSE(page->controller().errorText()) << qPrintable(*page->controller().errorText());

    const qsizetype linesBefore = emulator.lines().size();
    ASSERT_NO_FATAL_FAILURE(tellEmulator(emulator, "hold", QStringLiteral("held")));
    page->page().commitVolumeText(QStringLiteral("44")); // the volume, then its refresh code
    ASSERT_TRUE(waitUntil([&] { return emulator.lines().mid(linesBefore).contains(writeAt(orlun::volumeOffset)); }));
    ASSERT_TRUE(application->root().windowHandle()->close());
    QTimer::singleShot(0, [] { std::raise(SIGTERM); }); // comes while the way out waits
    QElapsedTimer took;
    took.start();
    application.reset();
    EXPECT_LT(took.elapsed(), 60000) << "the bound ended it";
    EXPECT_EQ(emulator.lines().mid(linesBefore).filter(QStringLiteral("command=0x22")),
              QStringList{writeAt(orlun::volumeOffset)});
}

} // namespace

#endif
