// The foot controller pages against the emulated devices: the writes of every control, the
// record write with its SysEx buffers, the whole-image poll and its drop rule, the firmware rules.

#include "desktop/pages/foot/trevan_controller.h"
#include "desktop/pages/foot/trevan_plus_controller.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/emulated_foot_controllers.h"
#include "support/fake_midi_port_service.h"
#include "support/page_harness.h"
#include "support/scripted_page_ui.h"

#include <QCoroTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

using Request = EmulatedDevice::Request;
using L = TrevanLayout;
using LP = TrevanPlusLayout;

// Command codes as the emulated device logs them; the tests filter its request log by these two
// values.
constexpr int readCommand = 0x23, writeCommand = 0x22;

// Lets what the event loop has queued run (ended waits resume in posted events).
void drainEvents()
{
    // Each round waits for a zero-delay timer, which runs only after the events queued before it.
    // Three rounds let a wait that ends and then posts more work finish as well.
    for (int round = 0; round < 3; ++round) {
        bool passed = false;
        QTimer::singleShot(0, qApp, [&passed] { passed = true; });
        ASSERT_TRUE(waitUntil([&] { return passed; }));
    }
}

// A screen whose firmware check stays open until the gate opens.
class HeldFirmwareUi : public ScriptedPageUi {
public:
    // Runs out only when the test opens it (a bound far past any test).
    QTimer gate;
    bool holding = false;
    // Sets `holding`, then waits on a single-shot timer of 600000 ms that the test ends early with
    // `gate.start(0)`. Only after that does it clear `holding` and return false.
    QCoro::Task<bool> checkFirmware(std::optional<int>, QString) override
    {
        holding = true;
        gate.setSingleShot(true);
        gate.start(600000);
        co_await gate;
        holding = false;
        co_return false;
    }
};

// Pairs an emulated device of the given model with a page controller on that device's port, with
// the scripted screen attached. `device`, `service`, `portId`, `writes` and `waitWrites` come from
// the `PageDevice` base.
template <typename Controller>
class FootPage : public PageDevice {
public:
    explicit FootPage(FootControllerModel model, const QString& identity, const char* name) : PageDevice(identity)
    {
        configureEmulatedModel(device, model);
        attach(QString::fromLatin1(name));
        page = std::make_unique<Controller>(service, MidiPort{portId, name}, DesktopFilterDevice{name, {}});
        page->setUi(ui);
    }

    // After the load it stops `pollTimer` and clears the device log, so the requests a test sees
    // later are only those its own calls cause.
    Controller& openLoaded()
    {
        page->start();
        EXPECT_TRUE(waitUntil([&] { return !page->loading(); }));
        EXPECT_FALSE(page->errorText());
        // The tests drive the poll themselves.
        page->template findChild<QTimer*>(QStringLiteral("pollTimer"))->stop();
        device.clearLog();
        return *page;
    }

    // One poll, run to its end.
    void pollOnce()
    {
        ASSERT_TRUE(test::pollOnce(*page));
    }

    ScriptedPageUi ownUi;
    // Starts as the fixture's own scripted screen; tests read counts such as `rebuilds` and
    // `toasts` through this pointer.
    ScriptedPageUi* ui = &ownUi;
    std::unique_ptr<Controller> page;
};

struct TrevanPage : FootPage<TrevanPageController> {
    TrevanPage() : FootPage(FootControllerModel::Trevan, QStringLiteral("TREVAN_3"), "TREVAN") {}
};

struct TrevanPlusPage : FootPage<TrevanPlusPageController> {
    explicit TrevanPlusPage(const QString& identity = QStringLiteral("TREVANPLUS_12"))
        : FootPage(FootControllerModel::TrevanPlus, identity, "TREVANPLUS")
    {
    }
};

// Byte 0 is set to 9 before the start, so the decoded mode proves the image came from the device.
// Every read must target area 4 in pieces of at most 1009 bytes. Once the load ends, the poll
// timer must be running, and one poll must read from address 0 again.
template <typename Page>
void expectWholeImageLoad(Page& t, int size, QSize window)
{
    t.device.ram(4)[0] = 9;
    t.page->start();
    ASSERT_TRUE(waitUntil([&] { return !t.page->loading(); }));
    long long read = 0;
    for (const Request& r : t.device.log())
        if (r.command == readCommand) {
            EXPECT_EQ(r.area, 4);
            EXPECT_LE(r.length, 1009);
            read += r.length;
        }
    // The load reads the image twice and compares the copies, so the summed read lengths count
    // every byte of the image twice.
    EXPECT_EQ(read, 2 * size) << "read twice: the second read confirms the first";
    EXPECT_EQ(t.page->model.mode.value, 9);
    EXPECT_EQ(t.page->setup().windowSize, window);
    EXPECT_TRUE(timerOf(*t.page, "pollTimer").isActive());
    t.device.clearLog();
    t.pollOnce();
    EXPECT_TRUE(std::any_of(t.device.log().begin(), t.device.log().end(),
                            [](const Request& r) { return r.command == readCommand && r.address == 0; }))
        << "the poll re-reads the image";
}

TEST(FootPages, LoadReadsTheWholeImageInPiecesAndStartsThePoll)
{
    TrevanPage trevan;
    expectWholeImageLoad(trevan, L::imageSize, QSize(1160, 820));
    TrevanPlusPage plus;
    expectWholeImageLoad(plus, LP::imageSize, QSize(1240, 860));
}

// Every read stalls, so the load fails with its error text and `pollTimer` is never started.
TEST(FootPages, AFailedLoadReadShowsItsTextAndStartsNoPoll)
{
    TrevanPage t;
    t.device.stallIf = [](const Request& r) { return r.command == readCommand; };
    t.page->start();
    ASSERT_TRUE(waitUntil([&] { return !t.page->loading(); }));
    EXPECT_EQ(t.page->errorText(), "Failed to read device config");
    EXPECT_FALSE(t.page->findChild<QTimer*>(QStringLiteral("pollTimer"))->isActive());
}

// `what` labels the case, `edit` makes the change, `address` and `bytes` are the single write
// expected in area 4, and `stored` checks the model after the edit.
struct WriteCase {
    const char* what;
    std::function<void(TrevanPageController&)> edit;
    int address;
    Bytes bytes;
    std::function<bool(const TrvModel&)> stored;
};

TEST(FootPages, EveryTrevanControlWritesItsField)
{
    // Traced layout: the tile index is not the mode, since state 2 stores 11 and state 3 stores 2.
    // The channel is clamped to 15, but a slot's CC value of 200 is kept. Slots take two bytes
    // each, with slot 3 at 8 and slot 4 at 10. Keys are 4 apart, with key 0 at 1842 and key 2 at
    // 1850, which is model index 8. A key code of 90 is clamped to 33.
    const WriteCase cases[] = {
        {"tile Program change C", [](auto& p) { p.writeState(2); }, 0, {11}, [](auto& m) { return m.mode.value == 11; }},
        {"tile Touch screen", [](auto& p) { p.writeState(3); }, 0, {2}, [](auto& m) { return m.mode.value == 2; }},
        {"channel, clamped", [](auto& p) { p.writeUsrChan(20); }, 1, {15}, [](auto& m) { return m.sendChannel.value == 15; }},
        {"slot 3 visual on", [](auto& p) { p.writeUsr(3, 5, 1); }, 8, {5, 1},
         [](auto& m) { return m.customControls[3][0].value == 5 && m.customControls[3][1].value == 1; }},
        {"slot CC kept unclamped", [](auto& p) { p.writeUsr(4, 200, 1); }, 10, {200, 1},
         [](auto& m) { return m.customControls[4][0].value == 200; }},
        {"interface", [](auto& p) { p.writeTrs(1); }, 12, {1}, [](auto& m) { return m.interfaceType.value == 1; }},
        {"key 3 ENTER", [](auto& p) { p.writeCustomKeyboard(2, 33); }, 1850, {33},
         [](auto& m) { return m.customKeyboard[8] == 33; }},
        {"key code clamped", [](auto& p) { p.writeCustomKeyboard(0, 90); }, 1842, {33},
         [](auto& m) { return m.customKeyboard[0] == 33; }},
    };
    // Each case gets a new page and device, so no write or rebuild from an earlier case is
    // counted.
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        TrevanPage t;
        auto& page = t.openLoaded();
        // The model change and the redraw happen when the edit is called, before the device
        // answers the write.
        const int rebuilds = t.ui->rebuilds;
        c.edit(page);
        EXPECT_TRUE(c.stored(page.model));
        EXPECT_GT(t.ui->rebuilds, rebuilds) << "redrawn before the write";
        ASSERT_TRUE(t.waitWrites(1));
        const Request w = t.writes().front();
        EXPECT_EQ(w.area, 4);
        EXPECT_EQ(w.address, c.address);
        EXPECT_EQ(w.data, c.bytes);
        // Checks the device's memory as well as the request, so the write reached the device and
        // was not only sent.
        EXPECT_EQ(t.device.bytes(4, c.address, c.bytes.size()), c.bytes);
    }
}

// A record write comes first; each SysEx buffer follows only after that write succeeds. Records
// are 161 bytes apart: slot 1 is at 174 and slot 2 at 335, and the pedal's record is 161 long at
// 657. In the first block, bank B's row has type 4 but is not enabled, yet its 128-byte buffer is
// still written, so the type alone decides. Failing write 1 stops both buffers, while failing
// write 2 fails only buffer A: B is still written and one toast is shown.
TEST(FootPages, ARecordIsWrittenThenEachSysExBufferOnlyAfterItWorked)
{
    {
        TrevanPage t;
        auto& page = t.openLoaded();
        auto& c = page.model.customData[2];
        c.bankA[0].enable.value = 1;
        c.bankA[0].type.value = 4;
        c.sysExA[0] = 2;
        c.sysExA[1] = 0xF0;
        c.bankB[0].type.value = 4; // the stored type decides, also for a free row
        page.writeCustomDataSlot(2);
        ASSERT_TRUE(t.waitWrites(3));
        // The events are drained before the count is taken, so a late extra write would be caught.
        drainEvents();
        const auto w = t.writes();
        ASSERT_EQ(w.size(), 3u);
        EXPECT_EQ(w[0].address, 335);
        EXPECT_EQ(w[0].data, c.encodeForBle());
        EXPECT_EQ(w[1].address, 1074);
        EXPECT_EQ(w[1].data, Bytes(c.sysExA.begin(), c.sysExA.end()));
        EXPECT_EQ(w[2].address, 1330 + 256);
        EXPECT_EQ(w[2].length, 128);
    }
    {
        TrevanPage t;
        auto& page = t.openLoaded();
        page.model.customData[1].bankA[0].type.value = 4;
        t.device.faults.failWriteNumber = 1;
        page.writeCustomDataSlot(1);
        ASSERT_TRUE(waitUntil([&] { return !t.ui->toasts.isEmpty(); }));
        drainEvents();
        EXPECT_EQ(t.ui->toasts, QStringList{"Write failed"});
        ASSERT_EQ(t.writes().size(), 1u) << "no buffer after a failed record";
        EXPECT_EQ(t.writes()[0].address, 174);
    }
    {
        TrevanPage t;
        auto& page = t.openLoaded();
        page.model.customData[2].bankA[0].type.value = 4;
        page.model.customData[2].bankB[0].type.value = 4;
        t.device.faults.failWriteNumber = 2;
        page.writeCustomDataSlot(2);
        ASSERT_TRUE(t.waitWrites(3));
        drainEvents();
        EXPECT_EQ(t.ui->toasts, QStringList{"Write failed"}) << "a failed buffer says so; the other is still written";
    }
    {
        TrevanPage t;
        auto& page = t.openLoaded();
        page.model.customData[L::pedalRecord].bankA[0].type.value = 4;
        page.writeCustomDataSlot(L::pedalRecord);
        ASSERT_TRUE(t.waitWrites(1));
        drainEvents();
        ASSERT_EQ(t.writes().size(), 1u) << "the pedal has no buffers";
        EXPECT_EQ(t.writes()[0].address, 657);
        EXPECT_EQ(t.writes()[0].length, 161);
    }
}

// The record and its buffer are one edit: closed while the record is on its way, the page still
// sends the buffer once the record has worked, and none after a record that failed.
TEST(FootPages, ClosingDuringARecordWriteStillSendsItsBufferAfterARecordThatWorked)
{
    // `timing().write` is set so high that only the device's answer or refusal can end the write.
    // `held` latches once the first write is seen, so that write and every later one stall until
    // released. After `dispose` and `reset`, the port's connection count must still be 1. It drops
    // to 0 only when the edit ends, and no toast is shown either way.
    for (const bool recordWorks : {true, false}) {
        SCOPED_TRACE(recordWorks);
        TrevanPage t;
        auto& page = t.openLoaded();
        page.model.customData[0].bankA[0].type.value = 4;
        page.model.customData[0].sysExA[0] = 0x42;
        timing().write = Millis{600000}; // only the device's answer ends the wait
        bool held = false;
        t.device.stallIf = [&](const Request& r) { return held = held || r.command == writeCommand; };
        page.writeCustomDataSlot(0);
        ASSERT_TRUE(waitUntil([&] { return held; }));
        page.dispose();
        t.page.reset(); // deleted at once, as a closed page is
        EXPECT_EQ(t.service.connectCount(t.portId), 1) << "the port stays open for the edit";
        t.device.stallIf = nullptr;
        if (recordWorks)
            t.device.answerHeld();
        else
            t.device.refuseHeld();
        ASSERT_TRUE(waitUntil([&] { return t.service.connectCount(t.portId) == 0; }));
        const auto w = t.writes();
        ASSERT_EQ(w.size(), recordWorks ? 2u : 1u);
        EXPECT_EQ(w[0].address, L::recordAt(0));
        if (recordWorks) {
            EXPECT_EQ(w[1].address, L::sysExAAt(0));
            EXPECT_EQ(t.device.bytes(4, L::sysExAAt(0), 1), Bytes{0x42}) << "the buffer holds the change";
        }
        EXPECT_TRUE(t.ui->toasts.isEmpty());
    }
}

// Each write must cover exactly its range of the exported image. The last byte of the interface
// codes and the last byte of group 2 key B are set first, so a write one byte short would leave
// the device different from the model.
TEST(FootPages, EveryTrevanPlusWriteGoesToItsCellsAddress)
{
    struct Case {
        const char* what;
        std::function<void(TrevanPlusPageController&)> edit;
        int address;
        int length;
    };
    const Case cases[] = {
        {"polarity on", [](auto& p) { p.setField(p.model.polarity, 1); }, 23642, 1},
        {"mode", [](auto& p) { p.writeMode(12); }, 0, 1},
        {"group 2 key B", [](auto& p) { p.writeAdv(p.model.advCustom[2][1]); }, 3846, 417},
        {"mixed key", [](auto& p) { p.writeMix(p.model.mixKeys[1][3]); }, LP::mixAt(1, 3), 422},
        {"interface codes", [](auto& p) { p.writeTap(); }, 13, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrevanPlusPage t;
        auto& page = t.openLoaded();
        page.model.interfaceCodes[15].data2.value = 0x42; // the last byte of the codes
        page.model.advCustom[2][1].sysExB[127] = 0x17;      // the last byte of that key
        c.edit(page);
        ASSERT_TRUE(t.waitWrites(1));
        const Request w = t.writes().front();
        EXPECT_EQ(w.address, c.address);
        EXPECT_EQ(w.length, c.length);
        const Bytes model = page.model.exportData();
        const auto from = model.begin() + c.address;
        EXPECT_EQ(t.device.bytes(4, c.address, static_cast<std::size_t>(c.length)), Bytes(from, from + c.length))
            << "the device holds the model's bytes of that range";
    }
    // A stored mode of 40 reads back through `state()` as 12.
    TrevanPlusPage t;
    auto& page = t.openLoaded();
    page.model.mode.value = 40;
    EXPECT_EQ(page.state(), 12);
}

// The hook issues one write just before the reply to the piece that ends at `imageSize`, so that
// write is counted while the read is still open. The poll is then dropped: channel 9 on the device
// is not shown. The next poll shows 9 even though its bytes equal the dropped read, and a third
// poll with the same bytes redraws nothing. A successful write of an unchanged value still makes
// the next poll decode again.
TEST(FootPages, APollThatAWriteOverlappedIsDroppedAndTheNextOneDecodes)
{
    TrevanPage t;
    auto& page = t.openLoaded();
    t.device.setBytes(4, L::sendChannel, {9}); // changed on the hardware
    bool wrote = false;
    // Issued while the read's last piece is answered, the write is served only after the read:
    // the count must rise when a write is issued.
    t.device.beforeReadReply = [&](const Request& r) {
        // `!wrote` limits this to one write, even if more reads pass through the hook.
        if (!wrote && r.address + r.length == L::imageSize) {
            wrote = true;
            page.writeCustomKeyboard(0, 3);
        }
    };
    t.pollOnce();
    ASSERT_TRUE(wrote);
    EXPECT_EQ(page.model.sendChannel.value, 0) << "the read worked, but a write overlapped it";
    ASSERT_TRUE(t.waitWrites(1));
    drainEvents();

    // The bytes now equal those of the dropped read; after a successful write they decode anyway.
    t.device.beforeReadReply = {};
    const int rebuilds = t.ui->rebuilds;
    t.pollOnce();
    EXPECT_EQ(page.model.sendChannel.value, 9);
    EXPECT_GT(t.ui->rebuilds, rebuilds);
    const int after = t.ui->rebuilds;
    t.pollOnce();
    EXPECT_EQ(t.ui->rebuilds, after) << "unchanged bytes redraw nothing";

    page.writeUsrChan(9); // what the device holds already
    ASSERT_TRUE(t.waitWrites(2));
    drainEvents();
    const int written = t.ui->rebuilds;
    t.pollOnce();
    EXPECT_GT(t.ui->rebuilds, written) << "the first poll after a successful write decodes the same bytes";
}

// A screen that notes what the model held at every redraw.
struct RecordingUi : ScriptedPageUi {
    // Called from every `rebuild`, so it has to be set before the screen is given to a page.
    std::function<void()> onRebuild;
    void rebuild() override
    {
        ScriptedPageUi::rebuild();
        onRebuild();
    }
};

// The first whole read is changed while in progress, at its piece starting at 1009. It keeps the
// old interface byte from piece 0 but gets the new polarity. The second read differs from it and
// the third matches the second, so (1, 1) is shown once after three reads.
TEST(FootPages, AChangedImageIsShownOnlyOnceASecondReadGivesTheSameBytes)
{
    RecordingUi ui; // outlives the page
    std::vector<std::pair<std::int64_t, std::int64_t>> shown; // (interface type, polarity)
    TrevanPlusPage t;
    auto& page = t.openLoaded();
    ui.onRebuild = [&] { shown.emplace_back(page.model.interfaceType.value, page.model.polarity.value); };
    page.setUi(&ui);
    int wholeReads = 0;
    const auto countWholeReads = [&](const Request& r) { wholeReads += r.address == 0 ? 1 : 0; };

    // The hardware changes the interface type (in the first piece) and the polarity (in the last)
    // while the first read is part-way: that read holds old interface, new polarity.
    t.device.beforeReadReply = [&](const Request& r) {
        countWholeReads(r);
        if (wholeReads == 1 && r.address == 1009) {
            t.device.setBytes(4, LP::interfaceType, {1});
            t.device.setBytes(4, LP::polarity, {1});
        }
    };
    t.pollOnce();
    EXPECT_EQ(shown, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 1}})) << "never the torn mixture";
    EXPECT_EQ(wholeReads, 3) << "torn, then new twice";

    // A device that changes at every read never gives two alike: a few reads, then nothing shown.
    wholeReads = 0;
    shown.clear();
    // Every whole read starts by changing the channel, so no two reads agree. The poll stops after
    // four reads and leaves the model and the screen as they were.
    t.device.beforeReadReply = [&](const Request& r) {
        countWholeReads(r);
        if (r.address == 0)
            t.device.setBytes(4, LP::sendChannel, {static_cast<std::uint8_t>(wholeReads)});
    };
    t.pollOnce();
    EXPECT_EQ(wholeReads, 4);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(page.model.sendChannel.value, 0);

    // A write issued during the second read drops the poll as it does during the first.
    wholeReads = 0;
    t.device.setBytes(4, LP::sendChannel, {7});
    // A write made when the second read's first piece is answered drops the poll after two reads,
    // although both reads succeeded. The next undisturbed poll shows the 7.
    t.device.beforeReadReply = [&](const Request& r) {
        countWholeReads(r);
        if (wholeReads == 2 && r.address == 0)
            page.setField(page.model.polarity, 1);
    };
    t.pollOnce();
    EXPECT_EQ(wholeReads, 2);
    EXPECT_EQ(page.model.sendChannel.value, 0) << "both reads worked, but a write overlapped the second";
    ASSERT_TRUE(t.waitWrites(1));

    t.device.beforeReadReply = {};
    t.pollOnce();
    EXPECT_EQ(page.model.sendChannel.value, 7);
}

TEST(FootPages, TheLoadShowsAReadOnlyOnceTheNextReadGivesTheSameBytes)
{
    // The hardware changes while the first read is part-way: that read holds old interface type,
    // new polarity, a state the device never had.
    TrevanPlusPage t;
    int wholeReads = 0;
    // This is the same torn change as in the poll test, applied to the load. The load must show
    // only the state that two reads in a row agree on.
    t.device.beforeReadReply = [&](const Request& r) {
        wholeReads += r.address == 0 ? 1 : 0;
        if (wholeReads == 1 && r.address == 1009) {
            t.device.setBytes(4, LP::interfaceType, {1});
            t.device.setBytes(4, LP::polarity, {1});
        }
    };
    t.openLoaded();
    using Shown = std::pair<std::int64_t, std::int64_t>; // (interface type, polarity)
    EXPECT_EQ(Shown(t.page->model.interfaceType.value, t.page->model.polarity.value), Shown(1, 1))
        << "never the torn mixture";
    EXPECT_EQ(wholeReads, 3) << "torn, then new twice";

    // A device that changes at every read never gives two alike: the load fails after a few.
    TrevanPlusPage changing;
    wholeReads = 0;
    // Here the channel changes at the start of each whole read, so no two reads agree. The load
    // gives up after four reads with an error, and `deviceRead` stays false.
    changing.device.beforeReadReply = [&](const Request& r) {
        if (r.address == 0)
            changing.device.setBytes(4, LP::sendChannel, {static_cast<std::uint8_t>(++wholeReads)});
    };
    changing.page->start();
    ASSERT_TRUE(waitUntil([&] { return !changing.page->loading(); }));
    EXPECT_EQ(wholeReads, 4);
    EXPECT_EQ(changing.page->errorText(), "Failed to read device config");
    EXPECT_FALSE(changing.page->deviceRead());
}

// After the write fails, a poll of unchanged device bytes keeps the user's 5. Once the interface
// byte changes on the device, the poll decodes the whole image and the channel returns to the
// device's 0.
TEST(FootPages, AFailedWriteKeepsTheUsersValueUntilTheDeviceChanges)
{
    TrevanPage t;
    auto& page = t.openLoaded();
    t.device.faults.failWriteNumber = 1;
    page.writeUsrChan(5);
    ASSERT_TRUE(waitUntil([&] { return !t.ui->toasts.isEmpty(); }));
    EXPECT_EQ(t.ui->toasts, QStringList{"Write failed"});
    t.pollOnce();
    EXPECT_EQ(page.model.sendChannel.value, 5);
    t.device.setBytes(4, L::interfaceType, {1});
    t.pollOnce();
    EXPECT_EQ(page.model.sendChannel.value, 0) << "the device's bytes show once they change";
}

TEST(FootPages, NoPollWhileADialogHoldsThePage)
{
    TrevanPage t;
    auto& page = t.openLoaded();
    {
        // The hold lasts until the end of this scope; while it exists, `poll` starts nothing and
        // sends no request.
        const auto hold = page.holdForDialog();
        page.poll();
        EXPECT_FALSE(page.pollInFlight());
        EXPECT_TRUE(t.device.log().empty());
    }
    t.pollOnce();
    EXPECT_FALSE(t.device.log().empty()) << "polls resume once it closed";
}

// With the update forced, the firmware check runs once with the key "TREVANPLUS". The page stays
// loading and never sends a read.
TEST(FootPages, AForcedUpdateLeavesThePageLoadingWithoutARead)
{
    TrevanPlusPage t;
    t.ui->firmwareForced = true;
    t.page->start();
    ASSERT_TRUE(waitUntil([&] { return t.ui->firmwareChecks == 1; }));
    drainEvents();
    EXPECT_TRUE(t.page->loading());
    EXPECT_EQ(t.ui->firmwareKeySeen, "TREVANPLUS");
    for (const Request& r : t.device.log())
        EXPECT_NE(r.command, readCommand);
}

// The page is disposed while the check is still waiting; the gate then ends the wait. No read
// follows and the screen is never rebuilt.
TEST(FootPages, ClosingDuringTheFirmwareCheckStopsTheLoad)
{
    TrevanPage t;
    HeldFirmwareUi held;
    t.page->setUi(&held);
    t.page->start();
    ASSERT_TRUE(waitUntil([&] { return held.holding; }));
    t.page->dispose();
    held.gate.start(0); // the check ends
    drainEvents();
    for (const Request& r : t.device.log())
        EXPECT_NE(r.command, readCommand);
    EXPECT_EQ(held.rebuilds, 0);
}

TEST(FootPages, OldFirmwareIsOneToTen)
{
    // The number after the underscore decides the old-firmware flag: 10 is old, while 11 and 0 are
    // not. An identity with no number also counts as old.
    const std::pair<QString, bool> cases[] = {
        {"TREVANPLUS_10", true}, {"TREVANPLUS_11", false}, {"TREVANPLUS", true}, {"TREVANPLUS_0", false}};
    for (const auto& [identity, old] : cases) {
        SCOPED_TRACE(identity.toStdString());
        TrevanPlusPage t(identity);
        t.openLoaded();
        EXPECT_EQ(t.page->oldFirmware(), old);
    }
    TrevanPlusPage silent;
    // Requests with command 0x11 stall, so `firmwareVersion` stays empty and `oldFirmware` is
    // false. This differs from "TREVANPLUS", whose empty number counts as old.
    silent.device.stallIf = [](const Request& r) { return r.command == 0x11; };
    silent.openLoaded();
    EXPECT_FALSE(silent.page->firmwareVersion());
    EXPECT_FALSE(silent.page->oldFirmware()) << "no identity, no banner";
}

// A model whose decode throws, as a fault in decoding would.
class ThrowingTrevan : public TrevanPageController {
public:
    using TrevanPageController::TrevanPageController;
    bool throwNow = false;

protected:
    // Throws before decoding whenever `throwNow` is set; otherwise it runs the base decode
    // unchanged.
    void decode(const Bytes& image) override
    {
        if (throwNow)
            throw std::runtime_error("decode failed");
        TrevanPageController::decode(image);
    }
};

// The poll that throws must still clear `pollInFlight`, or the later poll could not run. Byte 1,
// the channel, is changed first, so the poll after `throwNow` is cleared has a change to decode.
// No error text is left behind.
TEST(FootPages, AnExceptionInAPollClearsItsFlagAndThePollGoesOn)
{
    FootPage<ThrowingTrevan> t(FootControllerModel::Trevan, QStringLiteral("TREVAN_3"), "TREVAN");
    auto& page = t.openLoaded();
    page.throwNow = true;
    t.device.setBytes(4, 1, {4});
    t.pollOnce();
    EXPECT_FALSE(page.pollInFlight());
    page.throwNow = false;
    t.pollOnce();
    EXPECT_EQ(page.model.sendChannel.value, 4) << "the next poll decodes";
    EXPECT_FALSE(page.errorText());
}


// The image files through the page's menu.

Bytes patternedImage()
{
    // Each byte is `(i * 7 + 3) % 251`, so byte 0 is 3 and byte 1 is 10. The pattern repeats every
    // 251 bytes, so a piece written to the wrong offset would not match.
    Bytes image(static_cast<std::size_t>(LP::imageSize));
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>((i * 7 + 3) % 251);
    return image;
}

void writeFile(const QString& path, const Bytes& bytes)
{
    QFile file(path);
    // This ASSERT ends only this helper. The test goes on and fails later when the file turns out
    // to be missing.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

// The open dialog is asked with no title and no extension filter. The uppercase .TRVP name is
// accepted. The image reaches the device in 24 writes, the model shows it and the page is not busy
// afterwards. The export saves the device's memory under a default name starting with
// "TrevanPlus_".
TEST(FootPages, AnImportWritesTheFileAndTheExportSavesItBack)
{
    TrevanPlusPage t;
    auto& page = t.openLoaded();
    QTemporaryDir dir;
    const Bytes image = patternedImage();
    t.ui->openPath = dir.filePath(QStringLiteral("SETUP.TRVP"));
    writeFile(*t.ui->openPath, image);

    page.importImage();
    ASSERT_TRUE(waitUntil([&] { return !t.ui->toasts.isEmpty(); }));
    EXPECT_EQ(t.ui->toasts, QStringList{"Imported"});
    EXPECT_TRUE(t.ui->openTitle.isEmpty());
    EXPECT_TRUE(t.ui->openExtension.isEmpty()) << "any file may be chosen";
    EXPECT_EQ(t.device.ram(4), image);
    EXPECT_EQ(t.writes().size(), 24u);
    EXPECT_EQ(page.model.exportData(), image) << "the page shows the imported image";
    EXPECT_FALSE(page.busy());

    t.ui->toasts.clear();
    t.ui->savePath = dir.filePath(QStringLiteral("back.trvp"));
    page.exportImage();
    ASSERT_TRUE(waitUntil([&] { return !t.ui->toasts.isEmpty(); }));
    EXPECT_EQ(t.ui->toasts, QStringList{"Saved to " + *t.ui->savePath});
    EXPECT_EQ(t.ui->saveTitle, "Export TrevanPlus preset");
    EXPECT_TRUE(t.ui->saveDefaultName.startsWith("TrevanPlus_"));
    QFile saved(*t.ui->savePath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray content = saved.readAll();
    EXPECT_EQ(Bytes(content.begin(), content.end()), t.device.ram(4));
}

// The name is checked before the size, so a right-sized .bin is refused for its extension. One
// byte short or one byte over is refused as an invalid image. No case writes anything or leaves
// the page busy. With no `openPath` set the import counts as cancelled: no toast, and polls
// continue.
TEST(FootPages, ARefusedImportSendsNothingAndPollsGoOn)
{
    const struct {
        const char* name;
        int size;
        const char* notice;
    } cases[] = {
        {"image.bin", LP::imageSize, "Please pick a .trvp file"},
        {"a.trvp", LP::imageSize - 1, "File is not a valid TrevanPlus image"},
        {"b.trvp", LP::imageSize + 1, "File is not a valid TrevanPlus image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrevanPlusPage t;
        auto& page = t.openLoaded();
        QTemporaryDir dir;
        t.ui->openPath = dir.filePath(QString::fromLatin1(c.name));
        writeFile(*t.ui->openPath, Bytes(static_cast<std::size_t>(c.size), 1));
        page.importImage();
        ASSERT_TRUE(waitUntil([&] { return !t.ui->toasts.isEmpty(); }));
        EXPECT_EQ(t.ui->toasts, QStringList{c.notice});
        EXPECT_TRUE(t.writes().empty());
        EXPECT_FALSE(page.busy());
    }
    TrevanPlusPage cancelled;
    auto& page = cancelled.openLoaded();
    page.importImage();
    drainEvents();
    EXPECT_TRUE(cancelled.ui->toasts.isEmpty());
    cancelled.pollOnce();
    EXPECT_FALSE(cancelled.device.log().empty()) << "after a cancelled import the polls go on";
}

TEST(FootPages, AnImportFailingAtPieceTenSaysSoAndThePollShowsTheDevice)
{
    TrevanPlusPage t;
    auto& page = t.openLoaded();
    QTemporaryDir dir;
    t.ui->openPath = dir.filePath(QStringLiteral("x.trvp"));
    const Bytes image = patternedImage();
    writeFile(*t.ui->openPath, image);
    // Write 10 fails, and only the import's own notice is shown. The model keeps the zeros it
    // loaded. The next poll shows the device, whose first byte already holds `image[0]` from the
    // pieces written before the failure.
    t.device.faults.failWriteNumber = 10;
    page.importImage();
    ASSERT_TRUE(waitUntil([&] { return !t.ui->toasts.isEmpty(); }));
    EXPECT_EQ(t.ui->toasts, QStringList{"Import failed"}) << "no \"Write failed\" of its own";
    EXPECT_EQ(page.model.exportData(), Bytes(static_cast<std::size_t>(LP::imageSize), 0)) << "model untouched";

    t.device.faults.failWriteNumber = 0;
    t.pollOnce();
    EXPECT_EQ(page.model.exportData(), t.device.ram(4));
    EXPECT_EQ(page.model.mode.value, image[0]) << "the pieces before the failed one are on the device";
}

TEST(FootPages, NoExportOfAModelTheDeviceNeverSent)
{
    TrevanPlusPage t;
    // The load never gets an answer to a read, so the export is refused with a toast before any
    // save dialog opens and no file is written.
    t.device.stallIf = [](const Request& r) { return r.command == readCommand; };
    t.page->start();
    ASSERT_TRUE(waitUntil([&] { return !t.page->loading(); }));
    ASSERT_TRUE(t.page->errorText());
    QTemporaryDir dir;
    t.ui->savePath = dir.filePath(QStringLiteral("blank.trvp"));
    t.page->exportImage();
    ASSERT_TRUE(waitUntil([&] { return !t.ui->toasts.isEmpty(); }));
    EXPECT_EQ(t.ui->toasts, QStringList{"Export failed: could not read config"});
    EXPECT_TRUE(t.ui->saveTitle.isEmpty()) << "no save dialog";
    EXPECT_FALSE(QFile::exists(*t.ui->savePath));
}

TEST(FootPages, EachHoldEndsOnlyItsOwnBusyAndTheImportDropsAnOverlappingPoll)
{
    TrevanPlusPage t;
    auto& page = t.openLoaded();
    QTemporaryDir dir;
    t.ui->openPath = dir.filePath(QStringLiteral("x.trvp"));
    writeFile(*t.ui->openPath, patternedImage());
    t.device.stallIf = [](const Request& r) { return r.command == writeCommand; };
    // Kept in an optional so the dialog's hold can be released before the import ends.
    std::optional<EditorPageController::BusyHold> dialog(page.holdForDialog());
    // Writes stall, so the import's first write stays unanswered. The count has already risen,
    // which is what lets an overlapping poll be dropped.
    const std::uint64_t writesBefore = page.writeCount();
    page.importImage();
    ASSERT_TRUE(t.waitWrites(1));
    EXPECT_GT(page.writeCount(), writesBefore) << "counted before it is answered";
    dialog.reset();
    // Ending the dialog's hold leaves the import's own hold in place, so the page stays busy and
    // `poll` starts nothing.
    EXPECT_TRUE(page.busy()) << "closing the dialog leaves the import's hold";
    page.poll();
    EXPECT_FALSE(page.pollInFlight());
}

} // namespace
