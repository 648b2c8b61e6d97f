/*
 * Drives the editor page controller against an emulated device behind a fake MIDI port service,
 * checking its load sequence, polling, busy holds, writes, save, import, export and factory reset,
 * and what becomes of pending writes and the port once a page is disposed and deleted.
 * RawController records each decoded block, and small subclasses add a slow firmware check, a
 * farewell write or a two-write edit. The ControllerTest fixture sets up the device's areas, opens
 * a page with setUi before start, and waits on the event loop with waitUntil. openLoaded also
 * clears the device log, so each test counts only the requests it causes. Tests whose page may be
 * deleted keep their results in objects the page does not own.
 */
#include "desktop/pages/block_editor_controller.h"

#include "support/async.h"
#include "support/debug_log_capture.h"
#include "support/emulated_device.h"
#include "support/fake_midi_port_service.h"
#include "support/page_harness.h"
#include "support/scripted_page_ui.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

using Log = std::vector<EmulatedDevice::Request>;

// A controller that keeps the decoded blocks as they came, so the life cycle can be checked on
// its own, apart from any settings model.
class RawController : public BlockEditorController {
public:
    using BlockEditorController::BlockEditorController;
    // Each holds the latest bytes handed to the matching decode hook, so tests can compare them
    // directly with the device's memory.
    Bytes global, user, keys;
    // Lets tests see whether a poll passed the global block on or skipped it as unchanged.
    int globalDecodes = 0;

    // Global byte 0 is the preset number, capped at 7 to match the eight 474-byte presets of the
    // 3792-byte user block.
    int currentIndex() const override { return global.empty() ? 0 : std::min<int>(global[0], 7); }

protected:
    void decodeGlobal(const Bytes& b) override
    {
        global = b;
        ++globalDecodes;
    }
    void decodeUser(const Bytes& b) override { user = b; }
    void decodeKeyBytes(const Bytes& b) override { keys = b; }
    std::int64_t presetValue() const override { return global.empty() ? 0 : global[0]; }
};

// Exists only so a test can resume SlowFirmwareUi's suspended check by emitting opened.
class Gate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

// A screen whose firmware check waits until the test opens the gate.
class SlowFirmwareUi : public ScriptedPageUi {
public:
    Gate gate;
    bool checked = false;
    QCoro::Task<bool> checkFirmware(std::optional<int>, QString) override
    {
        // The check is counted before the wait, so a test can see that it has begun while it is
        // still suspended.
        ++firmwareChecks;
        co_await qCoro(&gate, &Gate::opened);
        // Set only once the gate opens, so a test can wait until the coroutine has resumed after
        // its page was disposed.
        checked = true;
        co_return false;
    }
};

// A page that says goodbye to its device with one write, as a page leaving a mode does.
class FarewellController : public RawController {
public:
    using RawController::RawController;

protected:
    // Writes one byte, 0, to area 4 at address 18; the farewell tests first set that byte to 7, so
    // the write shows in memory.
    void farewell() override { startWriteShowingFailure(4, 18, {0}); }
};

// What an edit ended with, kept outside the page, which may be gone by then.
struct EditOutcome {
    // Holds one result for each write of the edit, filled in when sendEdit returns.
    std::vector<bool> results;
    bool ended = false;
};

// A page whose edit is two writes, the second once the first is answered, whatever its outcome.
class EditingController : public RawController {
public:
    using RawController::RawController;

    // Nothing of the page after the wait: it may be gone.
    QCoro::Task<void> editTwice(EditOutcome* out)
    {
        // Area 4 addresses 1 and 2 get 0x41 and 0x42, so the device's memory shows which writes
        // landed.
        std::vector<EditWrite> writes(2);
        writes[0] = {4, 1, Bytes(1, 0x41)};
        writes[1] = {4, 2, Bytes(1, 0x42)};
        // Only out is touched after this await, since the page may have been deleted while the
        // writes were pending.
        out->results = co_await sendEdit(std::move(writes));
        out->ended = true;
    }
};

// A negative area matches requests in any area; the tests count command 0x22 as writes and 0x23 as
// reads.
std::size_t countRequests(const Log& log, int command, int area = -1)
{
    return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [&](const auto& r) {
        return r.command == command && (area < 0 || r.area == area);
    }));
}

// The 3792-byte user block is eight presets of 474 bytes, so preset k starts at 474 × k; the
// naming lambdas take a zero-based index and show it one-based, so k = 2 gives "brenk-preset3.brx"
// and "Preset 3".
EditorModel keyboardModel(const QString& factoryAsset)
{
    EditorModel model;
    model.windowSize = {1400, 820};
    model.globalSize = 19;
    model.userSize = 3792;
    model.presetFile = PresetFile{
        474,
        "brx",
        ".brx",
        ".brx",
        [](int k) { return QStringLiteral("brenk-preset%1.brx").arg(k + 1); },
        [](int k) { return QStringLiteral("Preset %1").arg(k + 1); },
        "Export failed: could not read config",
        " B",
    };
    // The factory image fills area 5 from address 0 with 3792 bytes in a single piece.
    model.factory = FactoryImage{factoryAsset, 3792, false, "Overwrites all 8 presets.", {{5, 0, 3792, {}, false}}, false};
    return model;
}

class ControllerTest : public ::testing::Test, public PageDevice {
protected:
    ControllerTest() : PageDevice(QStringLiteral("BRENK_7"))
    {
        // Area 4 is the 19-byte global block and area 5 the 3792-byte user block, matching the
        // sizes in keyboardModel.
        device.addArea(3, 256);
        device.addArea(4, 19);
        device.addArea(5, 3792);
        for (std::size_t i = 0; i < 3792; ++i)
            device.ram(5)[i] = static_cast<std::uint8_t>(i % 251);
        // Preset byte 2 makes preset 3, at offset 2 × 474 = 948, the current preset for export and
        // import.
        device.ram(4)[0] = 2;
        attach(QStringLiteral("BRENK"));
    }

    RawController& open(EditorModel model)
    {
        page = std::make_unique<RawController>(std::move(model), service, MidiPort{portId, "BRENK"},
                                               DesktopFilterDevice{"BRENK", "Palo1.png"});
        // The UI is set before start, so every notice of the load reaches it.
        page->setUi(&ui);
        page->start();
        return *page;
    }

    RawController& openLoaded()
    {
        open(keyboardModel(factoryPath(3792)));
        EXPECT_TRUE(waitUntil([&] { return !page->loading(); }));
        device.clearLog();
        return *page;
    }

    QString factoryPath(int size)
    {
        // Creates a file of the given size filled with 0x11 in the test's temporary directory; the
        // factory-reset tests use the size to make images that are too short, exact or longer.
        const QString path = dir.filePath(QStringLiteral("factory-%1.bin").arg(size));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(size, '\x11'));
        return path;
    }

    // An active timer means the page is polling on its own.
    bool polling() const { return page->findChild<QTimer*>(QStringLiteral("pollTimer"))->isActive(); }

    // Runs one poll by hand and waits for its end.
    void pollOnce()
    {
        ASSERT_TRUE(test::pollOnce(*page));
    }

    QTemporaryDir dir;
    ScriptedPageUi ui;
    std::unique_ptr<RawController> page;
};

// The log holds six requests: identify, the 19-byte global read, then the user block in four reads
// of at most 1009 bytes; 1009 × 3 = 3027, and the last read takes the remaining 765 to reach 3792.
TEST_F(ControllerTest, LoadConnectsIdentifiesChecksFirmwareAndReadsBothBlocks)
{
    auto& c = open(keyboardModel(""));
    ASSERT_TRUE(waitUntil([&] { return !c.loading(); }));
    EXPECT_FALSE(c.errorText());
    EXPECT_EQ(c.firmwareVersion(), 7);
    EXPECT_EQ(ui.firmwareVersionSeen, 7);
    EXPECT_EQ(ui.firmwareKeySeen, "BRENK");
    EXPECT_EQ(c.global, device.ram(4));
    EXPECT_EQ(c.user, device.ram(5));
    const Log& log = device.log();
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0].command, 0x11);
    EXPECT_EQ(std::tie(log[1].area, log[1].address, log[1].length), std::make_tuple(4, 0LL, 19LL));
    EXPECT_EQ(std::tie(log[2].area, log[2].address, log[2].length), std::make_tuple(5, 0LL, 1009LL));
    EXPECT_EQ(std::tie(log[5].area, log[5].address, log[5].length), std::make_tuple(5, 3027LL, 765LL));
    EXPECT_GE(ui.rebuilds, 1);
}

TEST_F(ControllerTest, LoadFailures)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString error;
        bool identified;
    };
    // Refused reads still let the identify through, while a silent device or a port held by
    // another program stops the load before identification.
    const Case cases[] = {
        {"reads refused", [&] { device.faults.wrongEcho = true; }, "Failed to read device config", true},
        {"silent device", [&] { device.faults.silent = true; }, "Failed to read device config", false},
        {"port held elsewhere", [&] { service.setBusy(portId, true); }, "The MIDI port is in use by another program.", false},
    };
    for (const Case& c : cases) {
        // Each case starts from a healthy device and a free port, since the previous case's
        // settings would otherwise stay in place.
        device.faults = {};
        service.setBusy(portId, false);
        c.arrange();
        auto& page = open(keyboardModel(""));
        ASSERT_TRUE(waitUntil([&] { return !page.loading(); })) << c.what;
        EXPECT_EQ(page.errorText(), c.error) << c.what;
        EXPECT_EQ(page.firmwareVersion().has_value(), c.identified) << c.what;
        EXPECT_FALSE(polling()) << "no poll after a failed load: " << c.what;
    }
}

TEST_F(ControllerTest, ForcedFirmwareUpdateReadsNothing)
{
    ui.firmwareForced = true;
    auto& c = open(keyboardModel(""));
    // The wait is on the check itself; after it the page stays loading and only the identify has
    // been sent.
    ASSERT_TRUE(waitUntil([&] { return ui.firmwareChecks == 1; }));
    EXPECT_TRUE(c.loading());
    EXPECT_FALSE(polling());
    EXPECT_EQ(device.log().size(), 1u) << "only the identify";
}

TEST_F(ControllerTest, ClosingDuringTheFirmwareCheckStopsTheLoad)
{
    SlowFirmwareUi slow;
    page = std::make_unique<RawController>(keyboardModel(""), service, MidiPort{portId, "BRENK"},
                                           DesktopFilterDevice{"BRENK", "Palo1.png"});
    auto& c = *page;
    c.setUi(&slow);
    c.start();
    ASSERT_TRUE(waitUntil([&] { return slow.firmwareChecks == 1; }));
    // Disposed while the check is suspended, so the check resumes on a closed page.
    c.dispose();
    emit slow.gate.opened(); // the notice ends after its page closed
    ASSERT_TRUE(waitUntil([&] { return slow.checked; }));
    // The port is let go, no read follows the identify, and the UI is never rebuilt.
    ASSERT_TRUE(waitUntil([&] { return service.connectCount(portId) == 0; }));
    EXPECT_EQ(device.log().size(), 1u);
    EXPECT_EQ(slow.rebuilds, 0);
}

TEST_F(ControllerTest, PollRebuildsOnlyWhenTheGlobalBlockChanged)
{
    auto& c = openLoaded();
    const int rebuilds = ui.rebuilds;
    pollOnce();
    pollOnce();
    EXPECT_EQ(ui.rebuilds, rebuilds) << "unchanged bytes do nothing";
    ASSERT_EQ(device.log().size(), 2u);
    for (const auto& r : device.log())
        EXPECT_EQ(std::tie(r.area, r.length), std::make_tuple(4, 19LL)) << "the poll reads only the global block";

    device.setBytes(4, 0, {5}); // the user picks another preset on the hardware
    pollOnce();
    // Changed bytes are decoded and rebuild the UI once, and currentIndex follows the new preset
    // byte.
    EXPECT_EQ(c.global[0], 5);
    EXPECT_EQ(ui.rebuilds, rebuilds + 1);
    EXPECT_EQ(c.currentIndex(), 5);
}

TEST_F(ControllerTest, AtMostOnePollInFlightAndNoneWhileBusy)
{
    auto& c = openLoaded();

    // The first poll's read is held until it times out; polls meanwhile start nothing.
    bool held = false;
    // std::exchange returns the old value and sets it to true, so only the first area-4 request
    // stalls and later reads are answered.
    device.stallIf = [&](const EmulatedDevice::Request& r) { return r.area == 4 && !std::exchange(held, true); };
    c.poll();
    ASSERT_TRUE(waitUntil([&] { return countRequests(device.log(), 0x23, 4) == 1; }));
    EXPECT_TRUE(c.pollInFlight());
    c.poll();
    c.poll();
    // The held read ends only at its time-out; the two extra polls sent nothing meanwhile.
    ASSERT_TRUE(waitUntil([&] { return !c.pollInFlight(); }));

    // While busy, polls start nothing either.
    {
        const auto hold = c.holdBusy();
        c.poll();
        EXPECT_FALSE(c.pollInFlight());
    }
    // A last poll goes out after anything queued before it, so the count is complete.
    pollOnce();
    EXPECT_EQ(countRequests(device.log(), 0x23, 4), 2u) << "the held read and the last poll only";
}

TEST_F(ControllerTest, BusyHoldsAreCountedAndShowTheLatestText)
{
    auto& c = openLoaded();
    EXPECT_FALSE(c.busy());
    const int rebuilds = ui.rebuilds;
    // Kept in an optional so the outer hold can be released at a chosen point.
    std::optional<EditorPageController::BusyHold> outer(c.holdBusy(QStringLiteral("Erasing...")));
    {
        const auto inner = c.holdBusy();
        EXPECT_EQ(c.busyText(), "Erasing...") << "a hold without a text keeps the shown one";
        const auto writing = c.holdBusy(QStringLiteral("Writing..."));
        EXPECT_EQ(c.busyText(), "Writing...");
    }
    EXPECT_TRUE(c.busy());
    EXPECT_EQ(c.busyText(), "Erasing...");
    // The shown text changed three times: to "Erasing...", to "Writing..." and back again; the
    // inner hold without a text changed nothing.
    EXPECT_EQ(ui.rebuilds, rebuilds + 3) << "every change of the shown text redraws";
    outer.reset();
    EXPECT_FALSE(c.busy());
    EXPECT_FALSE(c.busyText());

    // A hold that outlives its page is harmless.
    std::optional<EditorPageController::BusyHold> late(c.holdBusy());
    // The page is deleted first, so releasing the hold afterwards must not touch it.
    page.reset();
    late.reset();
}

TEST_F(ControllerTest, WritesCountWhenIssuedAndOnlyTheUnwaitedOneShowsItsFailure)
{
    auto& c = openLoaded();
    const auto before = c.writeCount();
    c.startWriteShowingFailure(4, 1, {3});
    EXPECT_EQ(c.writeCount(), before + 1) << "counted when issued, before the answer";
    EXPECT_TRUE(await(c.writeReturningResult(4, 2, {4})));
    EXPECT_EQ(c.writeCount(), before + 2);
    EXPECT_EQ(device.ram(4)[2], 4);
    EXPECT_TRUE(ui.toasts.isEmpty());

    // From here on, the device refuses every write.
    device.faults.refuse = true;
    EXPECT_FALSE(await(c.writeReturningResult(4, 2, {5})));
    EXPECT_TRUE(ui.toasts.isEmpty()) << "the awaited write leaves its notice to the caller";
    // The fire-and-forget form reports its own failure as a toast.
    c.startWriteShowingFailure(4, 2, {5});
    ASSERT_TRUE(waitUntil([&] { return !ui.toasts.isEmpty(); }));
    EXPECT_EQ(ui.toasts, QStringList{"Write failed"});
}

TEST_F(ControllerTest, AfterAFailedGlobalWriteThePollDecodesTheBlockAgain)
{
    auto& c = openLoaded();
    pollOnce();
    const int decodes = c.globalDecodes;
    pollOnce();
    EXPECT_EQ(c.globalDecodes, decodes) << "unchanged bytes are not decoded";

    device.faults.refuse = true;
    // Stands for a value the screen already holds, so the local block no longer matches the
    // device's.
    c.global[1] = 9; // the screen's new value, which the device refuses
    EXPECT_FALSE(await(c.writeReturningResult(4, 1, {9})));
    device.faults.refuse = false;
    pollOnce();
    // The device's bytes equal those of the last poll, yet the failed write makes the next poll
    // decode them, which restores byte 1.
    EXPECT_EQ(c.globalDecodes, decodes + 1) << "the device's bytes are shown again";
    EXPECT_EQ(c.global[1], device.ram(4)[1]);
}

TEST_F(ControllerTest, FarewellWritesReachTheDeviceAfterThePageIsGone)
{
    page = std::make_unique<FarewellController>(keyboardModel(""), service, MidiPort{portId, "BRENK"},
                                                DesktopFilterDevice{"BRENK", "Palo1.png"});
    page->setUi(&ui);
    page->start();
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    // The farewell write resets this byte to 0, which shows that it arrived.
    device.ram(4)[18] = 7;
    device.clearLog();
    // The page leaves while a poll's read is answered late: the farewell waits behind it.
    device.faults.delayMs = 50;
    page->poll();
    ASSERT_TRUE(waitUntil([&] { return countRequests(device.log(), 0x23) == 1; }));
    page->dispose();
    page.reset(); // deleted at once, as a closed page is
    ASSERT_TRUE(waitUntil([&] { return service.connectCount(portId) == 0; }));
    // Exactly one write, the farewell, reached the device after the page was deleted.
    ASSERT_EQ(countRequests(device.log(), 0x22), 1u);
    EXPECT_EQ(device.ram(4)[18], 0);
    EXPECT_TRUE(ui.toasts.isEmpty());
}

TEST_F(ControllerTest, AFarewellTheDeviceNeverAnswersEndsAtItsTimeOut)
{
    // Shortens the write time-out so the unanswered farewell ends within the test's wait.
    timing().write = Millis{100};
    page = std::make_unique<FarewellController>(keyboardModel(""), service, MidiPort{portId, "BRENK"},
                                                DesktopFilterDevice{"BRENK", "Palo1.png"});
    page->setUi(&ui);
    page->start();
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    // Every write stalls, so the farewell is never answered.
    device.stallIf = [](const EmulatedDevice::Request& r) { return r.command == 0x22; };
    page->dispose();
    page.reset();
    ASSERT_TRUE(waitUntil([&] { return service.connectCount(portId) == 0; }, 10000)) << "the port is let go";
    EXPECT_TRUE(ui.toasts.isEmpty());
}

class EditTest : public ControllerTest {
protected:
    EditingController& openEditing()
    {
        // Made with new and handed to page, whose pointer type is the base class, so the derived
        // reference can still be returned.
        auto* made = new EditingController(keyboardModel(""), service, MidiPort{portId, "BRENK"},
                                           DesktopFilterDevice{"BRENK", "Palo1.png"});
        page.reset(made);
        page->setUi(&ui);
        page->start();
        EXPECT_TRUE(waitUntil([&] { return !page->loading(); }));
        device.clearLog();
        return *made;
    }
};

// Begun, an edit runs to its end: its later write still goes once the page is closed and
// deleted, and the port is let go after it.
TEST_F(EditTest, AnEditGoesOnToItsLastWriteAfterThePageIsGone)
{
    EditingController& c = openEditing();
    device.faults.delayMs = 20;         // the first write is still on its way when the page closes
    EditOutcome out;
    c.editTwice(&out);
    c.dispose();
    page.reset(); // deleted at once, as a closed page is
    EXPECT_EQ(service.connectCount(portId), 1) << "the port stays open for the edit";
    ASSERT_TRUE(waitUntil([&] { return service.connectCount(portId) == 0; }));
    EXPECT_TRUE(out.ended);
    EXPECT_EQ(out.results, (std::vector<bool>{true, true}));
    ASSERT_EQ(countRequests(device.log(), 0x22), 2u) << "each write once";
    EXPECT_EQ(device.ram(4)[1], 0x41);
    EXPECT_EQ(device.ram(4)[2], 0x42);
    EXPECT_TRUE(ui.toasts.isEmpty());
}

// A closed page's edit that the device never answers: the first write is given up at its own
// time-out (as on a shown page) and the failure is said on the window, once; the rest is not
// sent, and the log names it; the port is let go.
TEST_F(EditTest, AnEditTheDeviceNeverAnswersEndsAtItsFirstWritesTimeOutAndSaysItFailedOnce)
{
    EditingController& c = openEditing();
    timing().write = Millis{100};
    QStringList said;
    // Notices from closed pages go to this callback instead of to the page's UI; the callback is
    // cleared again before the checks so that later tests are unaffected.
    EditorPageController::setClosedPageNotice([&said](const QString& text) { said.append(text); });
    // Every write stalls, so the edit's first write runs into its time-out.
    device.stallIf = [](const EmulatedDevice::Request& r) { return r.command == 0x22; };
    const DebugLogCapture log;
    EditOutcome out;
    c.editTwice(&out);
    c.dispose();
    page.reset();
    ASSERT_TRUE(waitUntil([&] { return out.ended; }, 10000)) << "the edit ends";
    EditorPageController::setClosedPageNotice({});
    // Both results are false: the first write timed out and the second was never sent.
    EXPECT_EQ(out.results, (std::vector<bool>{false, false}));
    ASSERT_TRUE(waitUntil([&] { return service.connectCount(portId) == 0; })) << "the port is let go";
    EXPECT_EQ(countRequests(device.log(), 0x22), 1u) << "the second write is not sent";
    EXPECT_EQ(said, QStringList({"Write failed"}));
    EXPECT_EQ(log.lines().filter(QStringLiteral("a write of a closed page failed")).size(), 1);
    EXPECT_EQ(log.lines().filter(QStringLiteral("a write of a closed page was not sent")).size(), 1)
        << qPrintable(log.lines().join('\n'));
    EXPECT_TRUE(ui.toasts.isEmpty()) << "the closed page shows nothing";
}

// Only an edit begun while the page was shown goes on: one begun after it closed writes nothing,
// though the port is still open for the other.
TEST_F(EditTest, AnEditBegunOnAClosedPageWritesNothing)
{
    EditingController& c = openEditing();
    device.faults.delayMs = 20;
    EditOutcome begun;
    // begun starts while the page is shown; late starts on the same object after dispose.
    c.editTwice(&begun);
    c.dispose();
    EditOutcome late;
    c.editTwice(&late);
    ASSERT_TRUE(waitUntil([&] { return begun.ended && late.ended && service.connectCount(portId) == 0; }));
    EXPECT_EQ(begun.results, (std::vector<bool>{true, true}));
    // The late edit reports both writes as failed without sending either, so only begun's two
    // writes reach the device.
    EXPECT_EQ(late.results, (std::vector<bool>{false, false}));
    EXPECT_EQ(countRequests(device.log(), 0x22), 2u);
}

// Where each kind of edit lands is checked through the keyboards' own cells (KeyboardEdits).
TEST_F(ControllerTest, ARefusedWriteSaysWriteFailed)
{
    auto& c = openLoaded();
    device.faults.refuse = true;
    AddrUnsigned8Data padCurve(3, 1);
    // A refused global write shows "Write failed" even though no caller awaits it.
    c.wGlob8(padCurve);
    ASSERT_TRUE(waitUntil([&] { return ui.toasts.contains("Write failed"); }));
}

TEST_F(ControllerTest, SaveCommitsThePresets)
{
    auto& c = openLoaded();
    // Changed directly in RAM, so the commit can be seen to copy RAM into committed storage.
    device.ram(5)[0] = 0x42;
    c.save();
    ASSERT_TRUE(waitUntil([&] { return !ui.toasts.isEmpty(); }));
    EXPECT_EQ(ui.toasts.last(), "Saved to device");
    EXPECT_EQ(device.committed(5)[0], 0x42);
    device.faults.refuse = true;
    c.save();
    ASSERT_TRUE(waitUntil([&] { return ui.toasts.size() == 2; }));
    EXPECT_EQ(ui.toasts.last(), "Save failed");
}

TEST_F(ControllerTest, ExportReadsThePresetFromTheDevice)
{
    auto& c = openLoaded(); // current preset 2 -> preset 3 at 948
    struct Case {
        QString chosen;
        QString written;
    };
    // A name without the extension gets ".brx"; "UP.BRX" is kept as it is, and "x.brx.txt" ends in
    // something else, so ".brx" is appended.
    const Case cases[] = {{"out", "out.brx"}, {"UP.BRX", "UP.BRX"}, {"x.brx.txt", "x.brx.txt.brx"}};
    for (const Case& k : cases) {
        ui.savePath = dir.filePath(k.chosen);
        c.exportPreset();
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(dir.filePath(k.written)); })) << k.written.toStdString();
        QFile file(dir.filePath(k.written));
        file.open(QIODevice::ReadOnly);
        // Each file holds the 474 bytes read from area 5 at 948, which is preset 3.
        EXPECT_EQ(toBytes(file.readAll()), device.bytes(5, 948, 474));
    }
    EXPECT_EQ(ui.saveTitle, "Export Preset 3");
    EXPECT_EQ(ui.saveDefaultName, "brenk-preset3.brx");
    EXPECT_EQ(ui.saveExtension, "brx");
    EXPECT_EQ(ui.toasts.last(), "Exported Preset 3");

    device.faults.refuse = true;
    ui.saveTitle.clear();
    // The refused read ends the export before the save dialog, so saveTitle stays empty.
    c.exportPreset();
    ASSERT_TRUE(waitUntil([&] { return ui.toasts.last() == "Export failed: could not read config"; }));
    EXPECT_TRUE(ui.saveTitle.isEmpty()) << "no dialog after a failed read";
}

TEST_F(ControllerTest, ImportChecksTheSizeWritesAndRereads)
{
    auto& c = openLoaded();
    const auto writeFile = [&](int size, char fill) {
        const QString path = dir.filePath(QStringLiteral("in-%1.brx").arg(size));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(size, fill));
        return path;
    };
    // One byte too many: the toast names both the file's size and the expected one.
    ui.openPath = writeFile(475, 1);
    c.importPreset();
    ASSERT_TRUE(waitUntil([&] { return !ui.toasts.isEmpty(); }));
    EXPECT_EQ(ui.toasts.last(), "File format error (475 B, expected 474)");
    EXPECT_EQ(ui.openTitle, "Import into Preset 3");

    const Bytes committedBefore = device.committed(5);
    ui.openPath = writeFile(474, 0x33);
    c.importPreset();
    ASSERT_TRUE(waitUntil([&] { return ui.toasts.size() == 2; }));
    EXPECT_EQ(ui.toasts.last(), "Imported into Preset 3");
    // The file lands on preset 3's bytes, and the model's user block is read back to match the
    // device.
    EXPECT_EQ(device.bytes(5, 948, 474), Bytes(474, 0x33));
    EXPECT_EQ(c.user, device.ram(5));
    EXPECT_EQ(device.committed(5), committedBefore) << "an import is not committed";
}

TEST_F(ControllerTest, ImportShowsTheWrittenBytesWhenTheRereadFails)
{
    auto& c = openLoaded();
    const QString path = dir.filePath("in.brx");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(474, '\x44'));
    file.close();
    ui.openPath = path;
    device.faults.wrongEcho = true; // writes work, reads fail
    c.importPreset();
    ASSERT_TRUE(waitUntil([&] { return !ui.toasts.isEmpty(); }));
    EXPECT_EQ(ui.toasts.last(), "Imported into Preset 3");
    // The written preset shows in the model even though the re-read failed; the byte before it
    // keeps the device's original value, 947 % 251.
    EXPECT_EQ(c.user[948], 0x44);
    EXPECT_EQ(c.user[947], 947 % 251);
}

TEST_F(ControllerTest, FactoryResetChecksTheImage)
{
    struct Case {
        const char* what;
        QString asset;
        std::optional<bool> answer;
        QString toast;
        bool writes;
    };
    const Case cases[] = {
        {"refused dialog", factoryPath(3792), false, "", false},
        {"dismissed dialog", factoryPath(3792), std::nullopt, "", false},
        {"too short", factoryPath(3791), true, "Factory data invalid (3791 bytes)", false},
        {"missing asset", dir.filePath("none.bin"), true, "Factory data invalid (0 bytes)", false},
        {"longer image", factoryPath(3800), true, "Factory restored. Click Save to make it persistent.", true},
    };
    for (const Case& k : cases) {
        // Each case disposes of the previous page before opening one with its own factory asset.
        if (page)
            page->dispose();
        auto model = keyboardModel(k.asset);
        open(model);
        ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
        device.clearLog();
        ui.toasts.clear();
        ui.confirmAnswer = k.answer;
        page->factoryReset();
        drainEvents(); // the scripted dialog answers
        ASSERT_TRUE(waitUntil([&] { return !page->busy(); }));
        // Only the last toast is compared; an empty string stands for no toast at all.
        EXPECT_EQ(ui.toasts.isEmpty() ? QString() : ui.toasts.last(), k.toast) << k.what;
        bool wrote = false;
        for (const auto& r : device.log())
            wrote = wrote || r.command == 0x22;
        EXPECT_EQ(wrote, k.writes) << k.what;
    }
    EXPECT_EQ(ui.confirmTitle, "Revert to factory settings?");
    // After the last case, whose 3800-byte image was accepted, both the device and the model hold
    // the image's 0x11 bytes.
    EXPECT_EQ(device.ram(5), Bytes(3792, 0x11));
    EXPECT_EQ(page->user, Bytes(3792, 0x11));
}

TEST_F(ControllerTest, TwoStepFactoryResetStopsAfterAFailedFirstWrite)
{
    auto model = keyboardModel(factoryPath(109));
    model.globalSize = 19;
    model.factory = FactoryImage{model.factory->asset, 109, false, "",
                               {{4, 0, 16, {}, false}, {5, 16, 93, {}, true}}, true};
    // Makes the page's first write fail.
    device.faults.failWriteNumber = 1;
    auto& c = open(model);
    ASSERT_TRUE(waitUntil([&] { return !c.loading(); }));
    device.clearLog();
    c.factoryReset();
    ASSERT_TRUE(waitUntil([&] { return !ui.toasts.isEmpty(); }));
    EXPECT_EQ(ui.toasts.last(), "Factory reset failed");
    // Once the first piece fails, the second is never sent.
    ASSERT_EQ(device.log().size(), 1u);
    EXPECT_EQ(device.log()[0].area, 4);
}

TEST_F(ControllerTest, ClosingWithWritesQueuedDeliversEachOnceThenLetsGoAndShowsNothing)
{
    auto& c = openLoaded();
    device.faults.delayMs = 20;         // the writes are still queued when the page closes
    device.clearLog();
    for (std::uint8_t v = 1; v <= 5; ++v) {
        // Zeroed first, so each address shows its value once the write is delivered.
        device.ram(4)[v] = 0;
        // Address v gets the value v, for v from 1 to 5.
        c.startWriteShowingFailure(4, v, {v});
    }
    c.dispose();
    page.reset(); // deleted at once, as a closed page is
    EXPECT_EQ(service.connectCount(portId), 1) << "the port stays open for what was started";
    ASSERT_TRUE(waitUntil([&] { return service.connectCount(portId) == 0; }));
    // Lets any toast posted late surface before the check.
    drainEvents();
    ASSERT_EQ(countRequests(device.log(), 0x22), 5u) << "each write once";
    for (std::uint8_t v = 1; v <= 5; ++v)
        EXPECT_EQ(device.ram(4)[v], v);
    EXPECT_TRUE(ui.toasts.isEmpty());
}

TEST_F(ControllerTest, ClosingWithNoWriteOnItsWayLetsThePortGoAtOnce)
{
    openLoaded();
    device.faults.delayMs = 20;
    page->poll(); // a read on its way does not hold the port
    page->dispose();
    // Checked at once, without waiting, because the pending read does not delay the release.
    EXPECT_EQ(service.connectCount(portId), 0);
}

TEST_F(ControllerTest, KeyBytePollDecodesTheFirstUserBytesOnTheirOwn)
{
    auto model = keyboardModel("");
    model.poll = PollKind::GlobalAndKeyBytes;
    // Each poll also reads the first 5 bytes of the user block and passes them to decodeKeyBytes.
    model.keyBytes = 5;
    auto& c = open(model);
    ASSERT_TRUE(waitUntil([&] { return !c.loading(); }));
    const int globalDecodes = c.globalDecodes;
    device.setBytes(5, 0, {9, 9, 9, 9, 9});
    pollOnce();
    EXPECT_EQ(c.keys, Bytes(5, 9));
    EXPECT_EQ(c.globalDecodes, globalDecodes) << "the global block did not change";
    // A failed global read does not stop the key-byte read of the same poll.
    device.setBytes(5, 0, {8, 8, 8, 8, 8});
    device.ram(4).resize(10); // the global read now falls outside the area
    pollOnce();
    // The key bytes still update even though the global read failed.
    EXPECT_EQ(c.keys, Bytes(5, 8));
}

TEST_F(ControllerTest, PresetPollRereadsTheUserBlockWhenThePresetChanged)
{
    auto model = keyboardModel("");
    model.poll = PollKind::GlobalThenUserOnPresetChange;
    auto& c = open(model);
    ASSERT_TRUE(waitUntil([&] { return !c.loading(); }));
    device.clearLog();
    device.setBytes(4, 5, {77}); // not the preset byte: no user read
    pollOnce();
    EXPECT_EQ(c.global[5], 77);
    for (const auto& r : device.log())
        EXPECT_EQ(r.area, 4);
    device.setBytes(5, 0, {200});
    // The preset byte changes, so the poll goes on to read the user block, which now starts with
    // 200.
    device.setBytes(4, 0, {3});
    pollOnce();
    ASSERT_TRUE(waitUntil([&] { return !c.user.empty() && c.user[0] == 200; }));
}

} // namespace

#include "editor_page_controller_test.moc"
