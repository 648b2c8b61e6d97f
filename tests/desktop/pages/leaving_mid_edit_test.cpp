// Leaving a page while an edit of more than one write is on its way, by Back or by closing the
// window as the application does (the window closes, then the pages close before the ports go):
// the device holds the edit's first write until the page is gone (deleted, by Back), then every
// write of the edit reaches the device once and in order, before the port is let go, and nothing
// is shown. Nothing of the deleted page may be touched meanwhile: the suite runs with freed
// memory filled, so such a touch fails. The page opens from its card, as the user opens it.

#include "desktop/desktop_app.h"

#include "core/stop_signals.h"
#include "core/devices/orlun/eq_edits.h"
#include "core/devices/orlun/orlun_data.h"
#include "core/devices/trevan/trevan_data.h"
#include "desktop/navigation.h"
#include "desktop/pages/dovrel/dovrel_desktop_page.h"
#include "desktop/pages/foot/trevan_desktop_page.h"
#include "desktop/pages/foot/trevan_plus_desktop_page.h"
#include "desktop/pages/orlun/orlun_desktop_page.h"
#include "desktop/widgets/app_bar.h"
#include "desktop/widgets/floating_notice.h"
#include "support/app_with_controller.h"
#include "support/async.h"
#include "support/debug_log_capture.h"
#include "support/emulated_device.h"
#include "support/emulated_models.h"
#include "support/fake_midi_port_service.h"
#include "support/page_probe.h"

#include <QAbstractButton>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <cctype>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

using Request = EmulatedDevice::Request;

constexpr int writeCommand = 0x22;
constexpr int readCommand = 0x23;

struct Write {
    int area;
    long long address;
    Bytes data;

    bool operator==(const Write&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Write& w)
{
    return out << "area " << w.area << " at " << w.address << " (" << w.data.size() << " bytes)";
}

// One edit: the page's model, brought to where the edit starts, then the edit begun as its
// control begins it; it gives the writes the edit is to deliver, in order.
struct Edit {
    const char* what;
    const char* model; // the port's name and the emulated model
    const char* identity;
    std::function<void(EditorPageView& page, const EmulatedDevice& device)> prepare;
    std::function<std::vector<Write>(EditorPageView& page)> begin;
};

// The volume, then its refresh code.
std::vector<Write> commitVolume(EditorPageView& view)
{
    static_cast<OrlunDesktopPage&>(view).page().commitVolumeText(QStringLiteral("55"));
    return {{5, orlun::volumeOffset, {55}}, {5, orlun::refreshAddress, {3}}};
}

// The cabinet switched off, then the refresh code of the preset's head.
std::vector<Write> switchIrOff(EditorPageView& view)
{
    static_cast<OrlunDesktopPage&>(view).page().enableIr(false);
    return {{5, orlun::irEnableOffset, {0}}, {5, orlun::refreshAddress, {1}}};
}

// Each write of an equaliser edit followed by its refresh code.
std::vector<Write> refreshed(const orlun_eq::EqWrites& writes)
{
    std::vector<Write> out;
    for (const orlun_eq::EqWrite& w : writes) {
        out.push_back({5, w.address, w.bytes});
        out.push_back({5, orlun::refreshAddress, {static_cast<std::uint8_t>(w.refresh)}});
    }
    return out;
}

// A band's point tapped on the canvas: the band switched on or off.
std::vector<Write> tapBand(EditorPageView& view)
{
    OrlunPageController& ctl = static_cast<OrlunDesktopPage&>(view).page();
    OrlunEqSet copy = ctl.entry.eqSet;
    const bool on = copy.bandEnables[orlun::P1].value == 0;
    const std::vector<Write> expected = refreshed(orlun_eq::enableBand(copy, orlun::P1, on));
    ctl.enableBand(orlun::P1, on);
    return expected;
}

// The equaliser reset: every band's writes, each followed by its refresh code.
std::vector<Write> resetEq(EditorPageView& view)
{
    OrlunPageController& ctl = static_cast<OrlunDesktopPage&>(view).page();
    OrlunEqSet copy = ctl.entry.eqSet;
    const std::vector<Write> expected = refreshed(orlun_eq::resetEq(copy));
    ctl.resetEq();
    return expected;
}

// A band let go on the canvas: its frequency, gain and enable, each followed by refresh code 2.
std::vector<Write> releaseBand(EditorPageView& view)
{
    OrlunPageController& ctl = static_cast<OrlunDesktopPage&>(view).page();
    ctl.releaseBand(orlun::P1, 1200, -35);
    std::vector<Write> out;
    for (const orlun_eq::EqWrite& w : orlun_eq::bandWrites(ctl.entry.eqSet, orlun::P1)) {
        out.push_back({5, w.address, w.bytes});
        out.push_back({5, orlun::refreshAddress, {2}});
    }
    return out;
}

// A SysEx row applied: the record, then its bank A buffer.
std::vector<Write> applySysExRow(EditorPageView& view)
{
    using L = TrevanLayout;
    TrevanPageController& ctl = static_cast<TrevanDesktopPage&>(view).page();
    TrvCustomDataStruct& record = ctl.model.customData[0];
    record.bankA[0].enable.value = 1;
    record.bankA[0].type.value = 4;
    for (std::size_t i = 0; i < record.sysExA.size(); ++i)
        record.sysExA[i] = static_cast<std::uint8_t>(0x10 + i % 0x60);
    ctl.writeCustomDataSlot(0);
    return {{4, L::recordAt(0), record.encodeForBle()},
            {4, L::sysExAAt(0), Bytes(record.sysExA.begin(), record.sysExA.end())}};
}

// Two mode tiles tapped one after the other: each tile's write.
std::vector<Write> tapTwoTiles(EditorPageView& view)
{
    TrevanPlusPageController& ctl = static_cast<TrevanPlusDesktopPage&>(view).page();
    const auto first = static_cast<std::uint8_t>((ctl.state() + 1) % trevanPlusTileCount);
    const auto second = static_cast<std::uint8_t>((ctl.state() + 2) % trevanPlusTileCount);
    ctl.writeMode(first);
    ctl.writeMode(second);
    return {{4, ctl.model.mode.addr, {first}}, {4, ctl.model.mode.addr, {second}}};
}

// In the sequencer, a pattern not read yet chosen: its read is on its way when the page goes, and
// the keyboard is told to leave its sequencer screen behind it.
void enterSequencer(EditorPageView& view, const EmulatedDevice& device)
{
    DovrelPageController& ctl = static_cast<DovrelDesktopPage&>(view).page();
    ctl.selectSection(dovrel_section::sequencer);
    ASSERT_TRUE(waitUntil([&] {
        const auto& log = device.log();
        return ctl.recordState(ctl.patternIndex()) == RecordState::Loaded &&
               std::any_of(log.begin(), log.end(), [](const Request& r) { return r.command == writeCommand; });
    }));
}

std::vector<Write> chooseUnreadPattern(EditorPageView& view)
{
    DovrelPageController& ctl = static_cast<DovrelDesktopPage&>(view).page();
    const int pattern = (ctl.patternIndex() + 3) % DovrelLayout::patternCount;
    EXPECT_EQ(ctl.recordState(pattern), RecordState::Absent);
    ctl.choosePattern(pattern);
    EXPECT_TRUE(ctl.recordBeingRead(pattern));
    return {{4, DovrelLayout::Global::pattern, {static_cast<std::uint8_t>(pattern)}},
            {4, DovrelLayout::Global::seqSoft, {0}}};
}

const Edit edits[] = {
    {"cabinet box volume", "ORLUN", "ORLUN_3", nullptr, commitVolume},
    {"cabinet box cabinet switch", "ORLUN", "ORLUN_3", nullptr, switchIrOff},
    {"cabinet box equaliser band tapped", "ORLUN", "ORLUN_3", nullptr, tapBand},
    {"cabinet box equaliser band", "ORLUN", "ORLUN_3", nullptr, releaseBand},
    {"cabinet box equaliser reset", "ORLUN", "ORLUN_3", nullptr, resetEq},
    {"foot controller SysEx row", "TREVAN", "TREVAN_3", nullptr, applySysExRow},
    {"foot controller mode tiles", "TREVANPLUS", "TREVANPLUS_12", nullptr, tapTwoTiles},
    {"keyboard leaving its sequencer", "DOVREL PRO", "DOVREL PRO_3", enterSequencer, chooseUnreadPattern},
};

void PrintTo(const Edit& edit, std::ostream* out)
{
    *out << edit.what;
}

enum class Leaving { back, windowClose };

void PrintTo(Leaving leaving, std::ostream* out)
{
    *out << (leaving == Leaving::back ? "by Back" : "by closing the window");
}

// The home page with one controller, its page opened from the card.
class OpenedPage : public AppWithController {
public:
    explicit OpenedPage(const Edit& edit) : AppWithController(edit.identity, edit.model)
    {
        // Only the device's answers end what waits: no time-out or bound runs out in the test.
        timing().write = timing().read = Millis{600000};
    }

    std::vector<Write> writesFrom(std::size_t start) const
    {
        std::vector<Write> out;
        for (std::size_t i = start; i < device.log().size(); ++i)
            if (const Request& r = device.log()[i]; r.command == writeCommand)
                out.push_back({r.area, r.address, r.data});
        return out;
    }
};

class LeavingMidEdit : public testing::TestWithParam<std::tuple<Edit, Leaving>> {};

TEST_P(LeavingMidEdit, EveryWriteOfTheEditReachesTheDeviceOnceBeforeThePortIsLetGo)
{
    const auto& [edit, leaving] = GetParam();
    OpenedPage h(edit);
    ASSERT_NO_FATAL_FAILURE(h.open());
    if (edit.prepare) {
        ASSERT_NO_FATAL_FAILURE(edit.prepare(*h.page, h.device));
    }
    const QString portId = h.service.ports().front().id;
    // The device holds the edit's first write until the page is gone.
    bool holding = true;
    h.device.stallIf = [&holding](const Request& r) { return holding && r.command == writeCommand; };
    const std::size_t start = h.device.log().size();
    const std::vector<Write> expected = edit.begin(*h.page);
    ASSERT_GE(expected.size(), 2u);
    ASSERT_TRUE(waitUntil([&] { return h.writesFrom(start).size() == 1; })) << "the first write is held";
    const auto answerHeldWrite = [&h, &holding] {
        holding = false;
        h.device.answerHeld();
    };

    if (leaving == Leaving::back) {
        const QPointer<EditorPageView> view = h.page;
        clickThroughWindow(h.page->appBar()->backButton());
        EXPECT_EQ(h.app.pages()->depth(), 1) << "Back closes the page at once";
        deliverDeferredDeletes();
        EXPECT_FALSE(view) << "the page is deleted while its write is held";
        answerHeldWrite();
        ASSERT_TRUE(waitUntil([&] {
            deliverDeferredDeletes();
            return h.service.connectCount(portId) == 0;
        })) << "the port is let go";
    } else {
        ASSERT_TRUE(h.app.windowHandle()->close()) << "nothing asks first";
        QTimer::singleShot(0, answerHeldWrite); // answered while the application waits for its pages
        h.app.closePages(); // the application's way out: it returns once the ports are let go
        EXPECT_EQ(h.service.connectCount(portId), 0);
    }
    EXPECT_EQ(h.writesFrom(start), expected) << edit.what;
    EXPECT_TRUE(floatingNoticeText(&h.app).isEmpty()) << "a closed page shows nothing";
}

INSTANTIATE_TEST_SUITE_P(Edits, LeavingMidEdit,
                         testing::Combine(testing::ValuesIn(edits),
                                          testing::Values(Leaving::back, Leaving::windowClose)),
                         [](const testing::TestParamInfo<LeavingMidEdit::ParamType>& info) {
                             std::string name = std::get<0>(info.param).what;
                             name += std::get<1>(info.param) == Leaving::back ? " by Back" : " by closing the window";
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// The stop's bound, fired as if it had run out (the wait starts it once the stop is seen).
void fireStopBound()
{
    fire(timerOf(*qApp, "stopBound"));
}

// A stop signal takes the window close's way out: of an edit still writing after Back, every
// write goes in order while the device answers. The stop only bounds the wait: it ends at
// timing().stopWait once the stop is seen, before the wait or during it, however long the device
// holds a write, and the log says what was left; a device that has answered everything by the
// bound, also in the very turn the bound comes, leaves nothing to say. Only the device's answers
// and the bound end anything here (the write's own time-out is out of reach).
TEST(LeavingMidEditAtAStop, TheRestOfTheEditGoesWhileTheDeviceAnswersAndTheWaitEndsAtTheBound)
{
    enum class Device { answers, answersAsTheBoundComes, holdsTheWrite };
    enum class Stop { beforeTheWait, duringTheWait, signalDuringTheWait };
    const struct {
        const char* what;
        Device device;
        Stop stop;
    } cases[] = {
        {"the device answers", Device::answers, Stop::beforeTheWait},
        {"the device answers, its port let go in the turn the bound comes", Device::answersAsTheBoundComes,
         Stop::beforeTheWait},
        {"the device holds the write, stopped before the wait", Device::holdsTheWrite, Stop::beforeTheWait},
        {"the device holds the write, stopped during the wait", Device::holdsTheWrite, Stop::duringTheWait},
        // Last: the handler stays installed, and the signal seen, for the rest of the process.
        {"the device holds the write, a real stop signal during the wait", Device::holdsTheWrite,
         Stop::signalDuringTheWait},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenedPage h(edits[3]); // the equaliser band let go
        ASSERT_STREQ(edits[3].what, "cabinet box equaliser band");
        // Only a device that holds its write meets the bound; one that answers never does.
        timing().stopWait = c.device == Device::answers ? Millis{600000} : Millis{50};
        ASSERT_NO_FATAL_FAILURE(h.open());
        bool holding = true;
        h.device.stallIf = [&holding](const Request& r) { return holding && r.command == writeCommand; };
        const std::size_t start = h.device.log().size();
        const std::vector<Write> expected = releaseBand(*h.page);
        ASSERT_GE(expected.size(), 2u);
        ASSERT_TRUE(waitUntil([&] { return h.writesFrom(start).size() == 1; }));
        if (c.device == Device::answersAsTheBoundComes) {
            timing().stopWait = heldPeriod;
            // Queued as the link's own release is: both come in one turn.
            QObject::connect(&h.page->controller().transport(), &MidiTransport::disconnected, qApp, fireStopBound,
                             Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        }
        clickThroughWindow(h.page->appBar()->backButton());
        deliverDeferredDeletes();

        bool stopped = c.stop == Stop::beforeTheWait;
        if (c.device != Device::holdsTheWrite) {
            QTimer::singleShot(0, [&] {
                holding = false;
                h.device.answerHeld();
            });
        } else if (c.stop == Stop::duringTheWait) {
            QTimer::singleShot(0, [&stopped] { stopped = true; });
        }
        const DebugLogCapture log;
        if (c.stop == Stop::signalDuringTheWait) {
            quitOnStopSignals(*qApp);
            QTimer::singleShot(0, [] { std::raise(SIGTERM); });
            h.app.closePages(&stopSignalled); // as the application waits
            stopWayOutEnded(); // the test goes on
        } else {
            h.app.closePages([&stopped] { return stopped; });
        }
        if (c.device != Device::holdsTheWrite) {
            EXPECT_EQ(h.writesFrom(start), expected) << "every write, in order";
            EXPECT_EQ(h.service.connectCount(h.service.ports().front().id), 0) << "the port is let go";
            EXPECT_TRUE(log.lines().filter(QStringLiteral("stopped")).isEmpty()) << qPrintable(log.lines().join('\n'));
        } else {
            EXPECT_EQ(h.writesFrom(start).size(), 1u) << "nothing after the held write";
            EXPECT_EQ(log.lines().filter(QStringLiteral("not answered in time")).size(), 1)
                << qPrintable(log.lines().join('\n'));
        }
    }
}

// At the bound, what the closed page still had queued behind the write its device holds ends
// unsent, and the log says how much.
TEST(LeavingMidEditAtAStop, AtTheBoundTheWritesStillQueuedEndUnsentAndTheLogCountsThem)
{
    OpenedPage h(edits[0]); // the cabinet box volume
    ASSERT_STREQ(edits[0].what, "cabinet box volume");
    timing().write = Millis{600000}; // only the bound ends the wait
    timing().stopWait = Millis{50};
    ASSERT_NO_FATAL_FAILURE(h.open());
    h.device.stallIf = [](const Request& r) { return r.command == writeCommand; };
    const std::size_t start = h.device.log().size();
    commitVolume(*h.page);
    ASSERT_TRUE(waitUntil([&] { return h.writesFrom(start).size() == 1; }));
    switchIrOff(*h.page); // its first write waits behind the held one
    drainEvents();
    clickThroughWindow(h.page->appBar()->backButton());
    deliverDeferredDeletes();

    const DebugLogCapture log;
    h.app.closePages([] { return true; }); // as after a stop signal
    EXPECT_EQ(h.writesFrom(start).size(), 1u) << "nothing after the held write";
    EXPECT_EQ(log.lines().filter(QStringLiteral("stopped: 1 writes to the device were not sent")).size(), 1)
        << qPrintable(log.lines().join('\n'));
}

// A stop while the page's poll is on its way: the keyboard still gets the write that takes it off
// its sequencer screen, once, after the poll's answer.
TEST(LeavingMidEditAtAStop, AStopWithAPollOnItsWayStillSendsTheFarewellOnce)
{
    OpenedPage h(edits[7]);
    ASSERT_STREQ(edits[7].what, "keyboard leaving its sequencer");
    ASSERT_NO_FATAL_FAILURE(h.open());
    ASSERT_NO_FATAL_FAILURE(enterSequencer(*h.page, h.device));
    bool holding = true;
    h.device.stallIf = [&holding](const Request& r) { return holding && r.command == readCommand; };
    const std::size_t start = h.device.log().size();
    fire(timerOf(h.page->controller(), "pollTimer"));
    ASSERT_TRUE(waitUntil([&] { return h.device.log().size() > start; })) << "the poll's read is on its way";
    QTimer::singleShot(0, [&] {
        holding = false;
        h.device.answerHeld();
    });
    timing().stopWait = Millis{600000}; // only the device's answers end the wait
    h.app.closePages([] { return true; }); // as after a stop signal
    EXPECT_EQ(h.writesFrom(start), (std::vector<Write>{{4, DovrelLayout::Global::seqSoft, {0}}}));
}

// A stop's bound while the keyboard is told to enter its sequencer screen, another write of the
// page and the farewell that takes it off that screen again queued with it: when the entry may have
// reached the device, the rest of what waits ends unsent and the farewell still goes, once; when the
// entry never left, neither goes. The log says which. The bound and the device's answers are driven
// by the test.
TEST(LeavingMidEditAtAStop, AtTheBoundTheFarewellGoesUnlessTheWriteItUndoesNeverLeft)
{
    const Write entry{4, DovrelLayout::Global::seqSoft, {1}};
    const Write farewell{4, DovrelLayout::Global::seqSoft, {0}};
    const Write other{4, DovrelLayout::Global::padCurve, {1}};
    const struct {
        const char* what;
        bool otherFirst; // the other write is asked for before the entry, and is on its way
        std::vector<Write> reached;
        const char* said;
    } cases[] = {
        {"the sequencer entry on its way", false, {entry, farewell}, "farewell writes still go"},
        {"the sequencer entry queued behind another write", true, {other}, "farewell writes were not sent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenedPage h(edits[7]);
        ASSERT_STREQ(edits[7].what, "keyboard leaving its sequencer");
        timing().stopWait = heldPeriod;
        ASSERT_NO_FATAL_FAILURE(h.open());
        DovrelPageController& ctl = static_cast<DovrelDesktopPage&>(*h.page).page();
        bool holding = true;
        h.device.stallIf = [&holding](const Request& r) { return holding && r.command == writeCommand; };
        const std::size_t start = h.device.log().size();
        const auto writeOther = [&ctl] {
            ctl.glob.padCurve.value = 1;
            ctl.wGlob8(ctl.glob.padCurve);
        };
        if (c.otherFirst)
            writeOther();
        ctl.selectSection(dovrel_section::sequencer);
        if (!c.otherFirst)
            writeOther();
        ASSERT_TRUE(waitUntil([&] { return h.writesFrom(start).size() == 1; })) << "the first write is held";

        QTimer::singleShot(0, [&] {
            fireStopBound();
            holding = false;
            h.device.answerHeld();
        });
        const DebugLogCapture log;
        h.app.closePages([] { return true; }); // as after a stop signal
        EXPECT_EQ(h.writesFrom(start), c.reached);
        EXPECT_EQ(log.lines().filter(QString::fromUtf8(c.said)).size(), 1) << qPrintable(log.lines().join('\n'));
        EXPECT_EQ(log.lines().filter(QStringLiteral("stopped: 1 writes to the device were not sent")).size(), 1);
    }
}

// A write on its way when the stop's bound comes may well have been done by the device: when its
// port goes on the way out it was not answered in time, never "failed", and the window says nothing.
TEST(LeavingMidEditAtAStop, AWriteOnItsWayAtTheBoundWasNotAnsweredInTimeNeverFailed)
{
    OpenedPage h(edits[5]);
    ASSERT_STREQ(edits[5].what, "foot controller SysEx row");
    timing().stopWait = heldPeriod;
    ASSERT_NO_FATAL_FAILURE(h.open());
    const long long bufferA = TrevanLayout::sysExAAt(0);
    h.device.stallIf = [bufferA](const Request& r) { return r.command == writeCommand && r.address == bufferA; };
    const std::size_t start = h.device.log().size();
    ASSERT_EQ(applySysExRow(*h.page).size(), 2u);
    ASSERT_TRUE(waitUntil([&] { return h.writesFrom(start).size() == 2; })) << "the record answered, buffer A held";

    QTimer::singleShot(0, fireStopBound);
    const DebugLogCapture log;
    h.app.closePages([] { return true; }); // as after a stop signal
    h.service.removePort(h.service.ports().front().id); // the ports go
    const QString closedPagesWrite = QStringLiteral("a write of a closed page");
    ASSERT_TRUE(waitUntil([&] { return !log.lines().filter(closedPagesWrite).isEmpty(); }));
    drainEvents();
    EXPECT_EQ(log.lines().filter(closedPagesWrite).join('\n').toStdString(),
              QStringLiteral("a write of a closed page was not answered in time (area 4, address %1)")
                  .arg(bufferA)
                  .toStdString());
    EXPECT_TRUE(floatingNoticeText(&h.app).isEmpty());
}

// A device that answers reads but leaves every write unanswered (a unit hung part-way): after an
// edit and Back, the card clicked again waits for the first write's time-out alone, then the new
// page asks the device itself. Nothing more of the edit is sent; the failure is said once.
TEST(LeavingMidEditToASilentDevice, AReopenedPageWaitsForOneWriteTimeOutOnly)
{
    OpenedPage h(edits[3]); // the equaliser band let go: several writes
    timing().write = Millis{1000};
    ASSERT_NO_FATAL_FAILURE(h.open());
    h.device.stallIf = [](const Request& r) { return r.command == writeCommand; };
    const std::size_t start = h.device.log().size();
    ASSERT_GE(releaseBand(*h.page).size(), 2u);
    ASSERT_TRUE(waitUntil([&] { return h.writesFrom(start).size() == 1; }));
    const DebugLogCapture log;
    clickThroughWindow(h.page->appBar()->backButton());
    deliverDeferredDeletes();

    ASSERT_NO_FATAL_FAILURE(h.open()); // the card again
    EXPECT_EQ(h.writesFrom(start).size(), 1u) << "the rest of the edit is not sent";
    const auto& requests = h.device.log();
    EXPECT_TRUE(std::any_of(requests.begin() + static_cast<std::ptrdiff_t>(start), requests.end(),
                            [](const Request& r) { return r.command == 0x11; }))
        << "the new page asked the device";
    EXPECT_EQ(floatingNoticeText(&h.app), QStringLiteral("Write failed"));
    EXPECT_EQ(log.lines().filter(QStringLiteral("a write of a closed page failed")).size(), 1);
    EXPECT_FALSE(log.lines().filter(QStringLiteral("not sent")).isEmpty()) << qPrintable(log.lines().join('\n'));
}

// The way out sleeps: waiting for a device that does not answer costs no processor time.
TEST(LeavingMidEditAtAStop, TheWaitForADeviceThatDoesNotAnswerSleeps)
{
    OpenedPage h(edits[0]); // the cabinet box volume
    timing().write = Millis{1000};
    ASSERT_NO_FATAL_FAILURE(h.open());
    h.device.stallIf = [](const Request& r) { return r.command == writeCommand; };
    const std::size_t start = h.device.log().size();
    commitVolume(*h.page);
    ASSERT_TRUE(waitUntil([&] { return h.writesFrom(start).size() == 1; }));
    ASSERT_TRUE(h.app.windowHandle()->close());
    const ProcessorTime used;
    h.app.closePages(); // ends at the write's time-out
    EXPECT_EQ(h.writesFrom(start).size(), 1u) << "the refresh after the unanswered value is not sent";
    EXPECT_LT(used.seconds(), 0.25 * used.wallSeconds()) << "it slept";
}

// A write of the closed page that the device refuses: the user's change did not reach it, so the
// window says so over the page it shows now.
TEST(LeavingMidEditRefused, AWriteRefusedAfterBackSaysWriteFailedOnTheWindow)
{
    OpenedPage h(edits[0]); // the cabinet box volume
    ASSERT_STREQ(edits[0].what, "cabinet box volume");
    ASSERT_NO_FATAL_FAILURE(h.open());
    bool holding = true;
    h.device.stallIf = [&holding](const Request& r) { return holding && r.command == writeCommand; };
    const std::size_t start = h.device.log().size();
    commitVolume(*h.page);
    ASSERT_TRUE(waitUntil([&] { return h.writesFrom(start).size() == 1; }));
    const QPointer<EditorPageView> view = h.page;
    clickThroughWindow(h.page->appBar()->backButton());
    deliverDeferredDeletes();
    ASSERT_FALSE(view) << "the page is gone";
    holding = false;
    h.device.refuseHeld();
    EXPECT_TRUE(waitUntil([&] { return floatingNoticeText(&h.app) == QStringLiteral("Write failed"); }))
        << floatingNoticeText(&h.app).toStdString();
}

} // namespace
