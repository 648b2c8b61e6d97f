// The Dovrel page's life cycle against the emulated keyboard: its open sequence, load failures,
// poll rules, preset switching, the records it refuses to write, the sequencer flag and the
// keyboard's own sequencer edits.

#include "core/devices/dovrel/dovrel_seq_edits.h"
#include "desktop/pages/dovrel/dovrel_page_controller.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/emulated_dovrel.h"
#include "support/fake_midi_port_service.h"
#include "support/page_harness.h"
#include "support/scripted_page_ui.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

using Request = EmulatedDevice::Request;
// The size of one preset record in bytes; record n starts at n × record in area 5.
constexpr int record = DovrelLayout::presetSize;

// device, service, portId, attach, requests and timing are used here without qualification and
// come from PageDevice.
class DovrelPage : public ::testing::Test, public PageDevice {
public:
    DovrelPage() : PageDevice(QStringLiteral("DOVREL PRO_3"))
    {
        // The emulated keyboard is configured before the port is attached under the name the
        // controller opens.
        configureEmulatedDovrel(device);
        attach(QStringLiteral("DOVREL PRO"));
    }

    ~DovrelPage() override
    {
        // A page closed in the sequencer still writes its flag: let that end before the port
        // service goes.
        page.reset();
        // The page is reset before the members go, and the destructor waits until the service
        // reports no connection left on the port.
        waitUntil([&] { return service.connectCount(portId) == 0; });
    }

    DovrelPageController& start()
    {
        page = std::make_unique<DovrelPageController>(service, MidiPort{portId, QStringLiteral("DOVREL PRO")},
                                                      DesktopFilterDevice{QStringLiteral("DOVREL PRO"), {}});
        // The UI is set before start so that the load's redraws and toasts reach the scripted UI.
        page->setUi(&ui);
        page->start();
        return *page;
    }

    DovrelPageController& open()
    {
        // Returns once loading is false, so the log holds the whole open sequence.
        start();
        EXPECT_TRUE(waitUntil([&] { return !page->loading(); }));
        EXPECT_FALSE(page->errorText());
        return *page;
    }

    // Waits until the device logged a request the match accepts.
    bool waitForRequest(const std::function<bool(const Request&)>& match)
    {
        return waitUntil([&] { return std::any_of(device.log().begin(), device.log().end(), match); });
    }

    // Runs one poll to its end.
    void pollOnce()
    {
        // An ASSERT needs a function returning void, hence this wrapper around test::pollOnce.
        ASSERT_TRUE(test::pollOnce(*page));
    }

    ScriptedPageUi ui;
    std::unique_ptr<DovrelPageController> page;
};

TEST_F(DovrelPage, OpensWithIdentifyTheGlobalBlockAndTheCurrentRecordInNineteenPieces)
{
    // Preset byte 9 is past the eight records 0 to 7, so the page shows record 7.
    device.ram(4)[0] = 9; // a preset byte past the last preset selects the last one
    device.ram(5)[7 * record + DovrelLayout::pitch] = 5;
    auto& c = open();

    const auto& log = device.log();
    // One identify request (0x11), one 100-byte read of the global block in area 4, then nineteen
    // reads that cover record 7.
    ASSERT_EQ(log.size(), 2u + 19u);
    EXPECT_EQ(log[0].command, 0x11);
    EXPECT_EQ(std::tie(log[1].command, log[1].area, log[1].address, log[1].length), std::tuple(0x23, 4, 0LL, 100LL));
    // Each piece must start where the last one ended, and together they must end exactly where
    // record 8 would begin.
    long long next = 7LL * record;
    for (std::size_t i = 2; i < log.size(); ++i) {
        EXPECT_EQ(std::tie(log[i].command, log[i].area, log[i].address), std::tuple(0x23, 5, next)) << i;
        next += log[i].length;
    }
    EXPECT_EQ(next, 8LL * record);

    EXPECT_EQ(c.presetIndex(), 7);
    // The index is clamped to 7, but the model's cell keeps the raw 9.
    EXPECT_EQ(c.glob.preset.value, 9) << "the cell keeps the byte as read";
    EXPECT_EQ(c.recordState(7), RecordState::Loaded);
    EXPECT_EQ(c.recordState(0), RecordState::Absent) << "only the current record is read";
    EXPECT_EQ(c.preset().pitch.channel.value, 5);
    EXPECT_EQ(c.preset().pitch.channel.addr, 7 * record + DovrelLayout::pitch);
}

TEST_F(DovrelPage, EachLoadFailureEndsTheLoadWithItsText)
{
    struct Case {
        const char* what;
        std::function<void(DovrelPage&)> arrange;
        QString text;
    };
    const Case cases[] = {
        {"global block", [](DovrelPage& t) { t.device.stallIf = [](const Request& r) { return r.area == 4; }; },
         "Failed to read device config"},
        {"record", [](DovrelPage& t) { t.device.stallIf = [](const Request& r) { return r.area == 5; }; },
         "Failed to read preset config"},
        {"port", [](DovrelPage& t) { t.service.setBusy(t.portId, true); },
         "The MIDI port is in use by another program."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case undoes the last one first: it drops the page, lifts the stall and frees the
        // port.
        page.reset();
        device.stallIf = {};
        service.setBusy(portId, false);
        k.arrange(*this);
        auto& c = start();
        ASSERT_TRUE(waitUntil([&] { return !c.loading(); }));
        EXPECT_EQ(c.errorText(), k.text);
        // The timer is found by its object name, pollTimer.
        const auto* timer = c.findChild<QTimer*>(QStringLiteral("pollTimer"));
        ASSERT_TRUE(timer);
        EXPECT_FALSE(timer->isActive()) << "a failed page does not poll";
    }
}

TEST_F(DovrelPage, APollReadsARecordOnlyWhenThePresetByteChanged)
{
    auto& c = open();
    device.clearLog();
    const int before = ui.rebuilds;
    pollOnce();
    EXPECT_EQ(ui.rebuilds, before) << "unchanged bytes redraw nothing";
    // An idle poll is the single read of the global block.
    EXPECT_EQ(device.log().size(), 1u);

    device.setBytes(4, 4, {0x21}); // a byte the model leaves alone
    pollOnce();
    EXPECT_EQ(ui.rebuilds, before + 1);
    // The log was not cleared since the last poll, so two 0x23 requests means one global read for
    // each poll and no record read.
    EXPECT_TRUE(requests(0x23).size() == 2 && requests(0x23).back().area == 4) << "no record is read";

    // Record 3 is changed first, so the read that the preset change causes must bring in the new
    // mod channel.
    device.setBytes(5, 3LL * record + DovrelLayout::mod, {9});
    device.setBytes(4, 0, {3});
    device.clearLog();
    pollOnce();
    EXPECT_EQ(ui.rebuilds, before + 2) << "one redraw after the record";
    long long read = 0;
    for (const Request& r : requests(0x23))
        if (r.area == 5) {
            EXPECT_GE(r.address, 3LL * record);
            read += r.length;
        }
    // Every area 5 read starts inside record 3, and the read lengths add up to exactly one record.
    EXPECT_EQ(read, record);
    EXPECT_EQ(c.preset().mod.channel.value, 9);
}

TEST_F(DovrelPage, ChoosingAPresetWritesItsNumberThenReadsItsRecord)
{
    auto& c = open();
    device.clearLog();
    device.ram(5)[2LL * record + DovrelLayout::pitch] = 11;
    c.choosePreset(2);
    // The state becomes Reading before choosePreset returns, and it does so before any reply.
    EXPECT_EQ(c.recordState(2), RecordState::Reading);
    ASSERT_TRUE(waitUntil([&] { return c.recordState(2) == RecordState::Loaded; }));
    const auto& log = device.log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(std::tie(log[0].command, log[0].area, log[0].address, log[0].data),
              std::tuple(0x22, 4, 0LL, Bytes{2}));
    // 37830 is where record 2 starts, that is 2 × record.
    EXPECT_EQ(std::tie(log[1].command, log[1].area, log[1].address), std::tuple(0x23, 5, 37830LL));
    EXPECT_EQ(c.preset().pitch.channel.value, 11);
}

TEST_F(DovrelPage, NoWriteReachesARecordThatIsNotHeldAndAFailedReadIsRetriedByThePoll)
{
    auto& c = open();
    // Every record read stalls, so the read of record 4 fails and record 0 stays the only one
    // held.
    device.stallIf = [](const Request& r) { return r.command == 0x23 && r.area == 5; };
    c.choosePreset(4);
    // Record 4 is not held yet, so this write must not be sent.
    c.wUsr8(c.preset().pitch.channel); // as an editor left open would
    // Record 0 is still held, so this write is sent to address 0 × record + pitch.
    c.wUsr8(c.usr.presets[0].pitch.channel);
    ASSERT_TRUE(waitUntil([&] { return c.recordState(4) == RecordState::Failed; }));
    EXPECT_TRUE(requests(0x22).size() == 2 && requests(0x22).back().area == 5 &&
                requests(0x22).back().address == DovrelLayout::pitch)
        << "only the preset number and the held record are written";
    // A failed record read shows no toast.
    EXPECT_TRUE(ui.toasts.isEmpty());

    device.stallIf = {};
    // The poll retries the failed read without a new preset change.
    pollOnce();
    EXPECT_EQ(c.recordState(4), RecordState::Loaded);
    device.clearLog();
    c.wUsr8(c.preset().pitch.channel);
    ASSERT_TRUE(waitForRequest([](const Request& r) { return r.command == 0x22; }));
    // Now that record 4 is held, the same write goes to its copy of the pitch byte.
    EXPECT_EQ(device.log().back().address, 4LL * record + DovrelLayout::pitch);
}

TEST_F(DovrelPage, TheSequencerFlagFollowsTheSectionAndIsClearedWhenThePageCloses)
{
    auto& c = open();
    device.clearLog();
    c.selectSection(dovrel_section::knobs);
    c.selectSection(dovrel_section::pads);
    c.selectSection(dovrel_section::pads);
    c.selectSection(dovrel_section::sequencer);
    c.selectSection(dovrel_section::patch);
    c.selectSection(dovrel_section::sequencer);
    // The six selections give three writes, in the order enter, leave, enter; selecting pads twice
    // and moving between other sections write nothing.
    ASSERT_TRUE(waitUntil([&] { return requests(0x22).size() == 3; }));
    const auto writes = requests(0x22);
    for (std::size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(std::tie(writes[i].area, writes[i].address), std::tuple(4, 98LL));
        // Byte 98 of the global block gets 1, 0 and then 1.
        EXPECT_EQ(writes[i].data, Bytes{static_cast<std::uint8_t>(i == 1 ? 0 : 1)});
    }

    // Leaving from the sequencer: the flag's write reaches the device before the port closes.
    device.clearLog();
    // With write timing raised to 60000 ms, the flag's write must still reach the device before
    // the port is released.
    timing().write = Millis{60000};
    page.reset();
    ASSERT_TRUE(waitUntil([&] { return service.connectCount(portId) == 0; }));
    ASSERT_EQ(requests(0x22).size(), 1u);
    EXPECT_EQ(requests(0x22).front().data, Bytes{0});
    // The emulated device's RAM holds the cleared flag.
    EXPECT_EQ(device.ram(4)[98], 0);

    // Leaving from any other section writes nothing.
    open().selectSection(dovrel_section::pedal);
    device.clearLog();
    page.reset();
    ASSERT_TRUE(waitUntil([&] { return service.connectCount(portId) == 0; }));
    EXPECT_TRUE(device.log().empty());
}

TEST_F(DovrelPage, TheKeyboardsSequencerEditsChangeTheLoadedPatternRecordOnly)
{
    auto& c = open(); // preset 1 and pattern 1: record 0
    device.sendAsHardware(dovrel_seq::drumUpdate(2, 5, dovrel_seq::setOne));
    // Record 0 is held, so a drum step set on the keyboard goes into the model as 127.
    ASSERT_TRUE(waitUntil([&] { return c.usr.presets[0].drums[2].steps[5].value == 127; }));

    c.selectSection(dovrel_section::sequencer);
    const int before = ui.rebuilds;
    device.sendAsHardware(dovrel_seq::drumUpdate(2, 5, dovrel_seq::clearOne));
    ASSERT_TRUE(waitUntil([&] { return c.usr.presets[0].drums[2].steps[5].value == 0; }));
    // The same kind of edit triggers exactly one redraw while the sequencer section is shown.
    EXPECT_EQ(ui.rebuilds, before + 1) << "the sequencer section shows the edit";

    // Pattern byte 3 selects pattern 4, which is record 3; the poll does not read that record.
    device.setBytes(4, DovrelLayout::Global::pattern, {3});
    pollOnce();
    bool marked = false; // a note sent after the edit: once it is in, so is the edit
    QObject::connect(&c, &EditorPageController::midiInput, &c,
                     [&marked](const Bytes& packet) { marked = marked || packet.front() == 0x90; });
    device.sendAsHardware(dovrel_seq::keyUpdate(4, 7, 48, dovrel_seq::setOne));
    device.sendAsHardware({0x90, 0x3C, 0x64});
    ASSERT_TRUE(waitUntil([&] { return marked; }));
    // An edit for a record that is not held is dropped, not stored.
    EXPECT_EQ(c.usr.presets[3].keySteps[4].rows[48].value, 0) << "pattern 4's record is not held";
    EXPECT_FALSE(c.usr.presets[3].loaded);
}

TEST_F(DovrelPage, EditsThatComeWhileThePatternsRecordIsReadAreAppliedInOrderOnceItIsIn)
{
    auto& c = open(); // record 0 held; pattern 6's record (5) not yet
    const long long start = 5LL * record;
    const long long pastTheSteps = start + DovrelLayout::liveSteps; // the drum and key steps are read by then
    bool sent = false;
    // The keyboard edits the pattern on its own while the page is still reading its record.
    device.beforeReadReply = [&](const Request& r) {
        // Sends only once, during the first read of record 5 past the step bytes, so the edits
        // land while the record is still coming in.
        if (sent || r.area != 5 || r.address < pastTheSteps || r.address >= start + record)
            return;
        sent = true;
        device.sendAsHardware(dovrel_seq::drumUpdate(2, 5, dovrel_seq::setOne));
        device.sendAsHardware(dovrel_seq::drumUpdate(2, 6, dovrel_seq::setOne));
        device.sendAsHardware(dovrel_seq::drumUpdate(2, 5, dovrel_seq::clearOne));
        device.sendAsHardware(dovrel_seq::keyUpdate(4, 0, 48, dovrel_seq::setOne));
    };
    // Pattern byte 5 selects pattern 6, which is record 5.
    device.setBytes(4, DovrelLayout::Global::pattern, {5});
    pollOnce();
    // Starts the read of the pattern's record.
    c.ensurePattern();
    ASSERT_TRUE(waitUntil([&] { return c.recordState(5) == RecordState::Loaded; }));
    ASSERT_TRUE(sent);
    const DovrelUsr& pattern = c.usr.presets[5];
    // The step is set, then cleared; the final 0 shows that the queued edits ran in the order they
    // came.
    EXPECT_EQ(pattern.drums[2].steps[5].value, 0) << "set, then cleared: in their order";
    EXPECT_EQ(pattern.drums[2].steps[6].value, 127);
    // Key steps read 255 when set, drum steps read 127.
    EXPECT_EQ(pattern.keySteps[4].rows[48].value, 255);
    // The page's value matches the device's RAM at the cell's own address.
    EXPECT_EQ(device.ram(5)[static_cast<std::size_t>(pattern.drums[2].steps[6].addr)], 127) << "as the device holds it";
}

// Writes {2} to area 4 at address 1; done is set only after the write's reply. The shared_ptr
// keeps the flag alive for the coroutine.
QCoro::Task<void> writeThenNote(DovrelPageController& page, std::shared_ptr<bool> done)
{
    Bytes value{2};
    co_await page.writeReturningResult(4, 1, value);
    *done = true;
}

TEST_F(DovrelPage, ASequencerMessageDoesNotAnswerAWriteThatWaits)
{
    auto& c = open();
    device.stallIf = [](const Request& r) { return r.command == 0x22; };
    const auto finished = std::make_shared<bool>(false);
    // The task is started and not awaited; it runs until the stalled write suspends it.
    writeThenNote(c, finished);
    ASSERT_TRUE(waitForRequest([](const Request& r) { return r.command == 0x22; }));
    // A sequencer message comes in while the write is still waiting for its reply.
    device.sendAsHardware(dovrel_seq::drumUpdate(1, 1, dovrel_seq::setOne));
    ASSERT_TRUE(waitUntil([&] { return c.usr.presets[0].drums[1].steps[1].value == 127; }));
    // Lets any pending event that would wrongly end the write run before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(*finished) << "the write still waits for its own reply";
    EXPECT_TRUE(ui.toasts.isEmpty());
}

} // namespace
