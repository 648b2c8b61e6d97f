// The cabinet box page's life cycle against the emulated box: the load's reads, the preset poll,
// preset changes, the IR switch and volume, IR uploads from WAV files and the store.

#include "desktop/pages/orlun/orlun_page_controller.h"

#include "core/devices/orlun/wav_resampler.h"

#include "support/async.h"
#include "support/emulated_device.h"
#include "support/emulated_models.h"
#include "support/fake_midi_port_service.h"
#include "support/file_faults.h"
#include "support/page_harness.h"
#include "support/orlun_memory.h"
#include "support/scripted_page_ui.h"

#include <QCoroSignal>
#include <QFile>
#include <QTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;
using namespace quirrel::orlun;

namespace {

using Request = EmulatedDevice::Request;

// A 16-bit mono PCM file of these samples.
Bytes mono16Wav(const std::vector<int>& samples)
{
    // Appends v as n little-endian bytes: 40 with n = 4 gives 40, 0, 0, 0. A negative sample cast
    // to uint32 keeps its two's-complement low bytes, so -1 with n = 2 gives 0xFF, 0xFF.
    const auto le = [](Bytes& out, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    // Two bytes per sample, so the two samples {0, 16384} give a data size of 4.
    const auto dataSize = static_cast<std::uint32_t>(2 * samples.size());
    Bytes f{'R', 'I', 'F', 'F'};
    // The RIFF size counts everything after this field: 36 more header bytes plus the data. The
    // whole file is therefore 44 + dataSize bytes, and the samples start at byte 44.
    le(f, 36 + dataSize, 4);
    for (const char c : std::string("WAVEfmt "))
        f.push_back(static_cast<std::uint8_t>(c));
    // The fmt chunk's length, 16 bytes. The channel count written two lines below lands at byte 22
    // of the file.
    le(f, 16, 4);
    le(f, 1, 2);         // PCM
    le(f, 1, 2);         // one channel
    le(f, 48000, 4);
    // Byte rate: 48000 frames a second times 2 bytes for one 16-bit channel.
    le(f, 96000, 4);
    // Block align: one frame of one 16-bit channel is 2 bytes.
    le(f, 2, 2);
    le(f, 16, 2);        // bits
    for (const char c : std::string("data"))
        f.push_back(static_cast<std::uint8_t>(c));
    le(f, dataSize, 4);
    // Only the low two bytes of each sample are kept, so 16384 becomes 0x00, 0x40, the pair the
    // upload test looks for at the end of the image.
    for (const int s : samples)
        le(f, static_cast<std::uint32_t>(s), 2);
    return f;
}

// Builds an edit-buffer-sized preset in which every byte is fill, except the first nameSize bytes:
// they are zeroed and then start with the name's characters.
Bytes named(const char* name, std::uint8_t fill)
{
    Bytes preset(editBufferSize, fill);
    // The name area is zeroed first, so a name shorter than nameSize ends in zeros rather than in
    // the fill byte.
    std::fill_n(preset.begin(), nameSize, 0);
    std::copy(name, name + std::strlen(name), preset.begin());
    return preset;
}

// Answers the save dialog from the script and records what it was shown.
class ScriptedDialogs : public OrlunDialogs {
public:
    // The save dialog's scripted reply; an empty optional stands for a cancelled dialog.
    std::optional<SaveChoice> answer;
    QStringList labelsSeen;
    int slotSeen = -1;
    QString nameSeen;
    // How many times the save dialog was asked for. Tests check it stays 0 when saving must not
    // open the dialog.
    int asked = 0;

    // Counts the call and keeps the labels, current slot and name the page offered, then returns
    // the scripted answer.
    QCoro::Task<std::optional<SaveChoice>> askSavePreset(QStringList labels, int slot, QString name) override
    {
        ++asked;
        labelsSeen = labels;
        slotSeen = slot;
        nameSeen = name;
        const std::optional<SaveChoice> given = answer; // QCoro moves what co_return is given
        co_return given;
    }

    // Starts as true, so a factory restore goes ahead unless a test sets false or an empty
    // optional.
    std::optional<bool> restoreAnswer = true;
    int restoreAsked = 0;

    // Counts the confirmations asked, which shows whether the page asked before or after checking
    // its image.
    QCoro::Task<std::optional<bool>> confirmFactoryRestore() override
    {
        ++restoreAsked;
        const std::optional<bool> given = restoreAnswer;
        co_return given;
    }
};

// The fixture takes the emulated box, its request log and the port from PageDevice. It adds the
// page under test, its scripted UI and dialogs, and a temporary directory for files.
class OrlunPageTest : public testing::Test, public PageDevice {
protected:
    OrlunPageTest() : PageDevice(QStringLiteral("ORLUN_4"))
    {
        memory = &configureOrlun(device);
        // Each slot gets the name "SlotN" and is filled with the byte N, so a later read shows
        // which slot it came from.
        for (int s = 0; s < presetCount; ++s)
            memory->setSlot(s, named(("Slot" + std::to_string(s)).c_str(), static_cast<std::uint8_t>(s)));
        // Slot 3 gets an empty name; the load test expects it to be listed as "(4)UNKNOWN".
        memory->setSlot(3, named("", 3));
        // The edit buffer starts as "Lead" with the IR and EQ switched on and volume 100. These
        // values show up later in the save's head bytes and in the IR image's volume byte.
        Bytes buffer = named("Lead", 0);
        buffer[irEnableOffset] = 1;
        buffer[eqEnableOffset] = 1;
        buffer[volumeOffset] = 100;
        // Exactly 8 characters with no terminating zero. The save test expects the first five of
        // them, "patch", at the end of the stored head.
        std::copy_n("patchCAB", 8, buffer.begin() + patchTagOffset);
        memory->editBuffer() = buffer;
        memory->setPresetByte(2);
        // attach comes last, after the box's memory is filled and its index set to 2.
        attach(QStringLiteral("ORLUN"));
    }

    // Builds a fresh page each call, replacing any earlier one. The UI and dialogs are set before
    // start() begins the load, so the load's toasts and dialogs reach the scripted ones.
    OrlunPageController& open()
    {
        page = std::make_unique<OrlunPageController>(service, MidiPort{portId, "ORLUN"},
                                                     DesktopFilterDevice{"ORLUN", "Orlun.png"});
        page->setUi(&ui);
        page->setDialogs(&dialogs);
        page->start();
        return *page;
    }

    OrlunPageController& openLoaded()
    {
        open();
        // These are EXPECTs rather than ASSERTs because the helper returns a reference; a failed
        // load is reported, but the test still goes on.
        EXPECT_TRUE(waitUntil([&] { return !page->loading(); }));
        EXPECT_FALSE(page->errorText());
        // Clears the load's requests, so the tests' reads() and writes() see only what they
        // themselves cause.
        device.clearLog();
        return *page;
    }

    // The reads as the page asked for them: the pieces of one read joined.
    std::vector<Request> reads() const
    {
        std::vector<Request> out;
        // Only read requests (command 0x23) are counted. A request in the same area that starts
        // where the last one ended is folded into it: pieces at address 0 of length 1024 and at
        // 1024 of length 1024 become one read at 0 of length 2048.
        for (const Request& r : requests(0x23)) {
            if (!out.empty() && out.back().area == r.area && out.back().address + out.back().length == r.address)
                out.back().length += r.length;
            else
                out.push_back(r);
        }
        return out;
    }

    // Waits until the UI has shown exactly this toast text; it fails if the wait runs out.
    bool toasted(const QString& text) { return waitUntil([&] { return ui.toasts.contains(text); }); }

    // Lets what the last call started run to its end: markers posted behind it run after it.
    void letQueuedWorkRunHere()
    {
        // One poll is run to its end. Its index read is queued behind any work the last call
        // started, so that work has finished by the time the poll returns.
        const auto before = device.log().size();
        ASSERT_TRUE(test::pollOnce(*page)); // one read of the index, queued behind whatever was started
        // The log must grow, which proves the poll sent its read and did not return early.
        ASSERT_GT(device.log().size(), before);
    }

    // One poll run to its end.
    void pollOnce()
    {
        ASSERT_TRUE(test::pollOnce(*page));
    }

    QString writeFile(const QString& name, const Bytes& bytes)
    {
        // Files go in the fixture's temporary directory. A failed open is only an EXPECT, so the
        // test goes on, and the path is returned either way.
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return file.fileName();
    }

    // The page's writes and the refresh codes, in the order the box saw them.
    std::vector<std::pair<long long, Bytes>> writes() const
    {
        std::vector<std::pair<long long, Bytes>> out;
        // Collects write requests (command 0x22) as address-and-data pairs. Refresh codes are
        // writes at refreshAddress, so they appear in order among the data writes.
        for (const Request& r : requests(0x22))
            out.emplace_back(r.address, r.data);
        return out;
    }

    QTemporaryDir dir;
    OrlunMemory* memory = nullptr;
    ScriptedPageUi ui;
    ScriptedDialogs dialogs;
    // Held by unique_ptr so open() can replace the page and a test can destroy it with reset()
    // between cases.
    std::unique_ptr<OrlunPageController> page;
};

} // namespace

TEST_F(OrlunPageTest, LoadReadsNamesEditBufferAndPresetInOrder)
{
    // An index byte beyond the last preset, to check the clamp.
    memory->setPresetByte(40);
    open();
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    const auto reads = this->reads();
    ASSERT_EQ(reads.size(), 3u);
    // The load reads the names block, then the whole 8192-byte edit buffer (both area 5), then the
    // one-byte preset index (area 4), in that order.
    EXPECT_EQ(std::make_tuple(reads[0].area, reads[0].address, reads[0].length), std::make_tuple(5, namesAddress, 544LL));
    EXPECT_EQ(std::make_tuple(reads[1].area, reads[1].address, reads[1].length), std::make_tuple(5, 0LL, 8192LL));
    EXPECT_EQ(std::make_tuple(reads[2].area, reads[2].address, reads[2].length), std::make_tuple(4, presetIndexAddress, 1LL));
    // Byte 40 is shown as 31, the last of the 32 presets the save dialog lists.
    EXPECT_EQ(page->preset(), 31) << "the index is clamped";
    EXPECT_EQ(page->entry.patchHead.name, "Lead");
    EXPECT_EQ(page->entry.cab.volume.value, 100);
    EXPECT_EQ(page->entry.names[0], "(1)Slot0");
    // Labels number slots from 1, so slot 3 shows as "(4)", and its empty name is shown as
    // UNKNOWN.
    EXPECT_EQ(page->entry.names[3], "(4)UNKNOWN");
    EXPECT_EQ(page->firmwareVersion(), 4);
    EXPECT_TRUE(page->saveAllowed());
}

TEST_F(OrlunPageTest, AFailedLoadReadShowsItsTextAndLeavesSaveOffButTheMenuOn)
{
    // Each of the load's three reads is made to stall in turn, one case per address.
    for (const long long failing : {namesAddress, 0LL, presetIndexAddress}) {
        SCOPED_TRACE(failing);
        device.clearLog();
        // Only a read at the failing address stalls; every other request is answered.
        device.stallIf = [failing](const Request& r) { return r.command == 0x23 && r.address == failing; };
        ui.toasts.clear();
        open();
        ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
        EXPECT_EQ(page->errorText(), "Failed to read Orlun data");
        EXPECT_FALSE(page->saveAllowed()) << "its flags were never decoded";
        EXPECT_TRUE(page->menuAllowed());
        // With save not allowed, asking for the save dialog must not open it.
        page->showSaveDialog();
        EXPECT_EQ(dialogs.asked, 0);
        EXPECT_FALSE(page->findChild<QTimer*>("pollTimer")->isActive()) << "no poll after a failed load";
        // The page is destroyed before the next case opens a new one against the same box.
        page.reset();
    }
}

TEST_F(OrlunPageTest, PollFollowsOnlyThePresetIndex)
{
    struct Case {
        int byte;
        int shown;
        std::size_t reads; // the index, then the edit buffer when it moved
    };
    // A poll compares the clamped index with the shown one. 2 is unchanged, so only the index is
    // read. 5 has moved, so the edit buffer is read too. 40 clamps to 31 and moves. 40 again still
    // clamps to 31, so nothing more is read.
    const Case cases[] = {{2, 2, 1}, {5, 5, 2}, {40, 31, 2}, {40, 31, 1}};
    auto& p = openLoaded();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.byte);
        memory->select(c.byte);
        device.clearLog();
        pollOnce();
        EXPECT_EQ(p.preset(), c.shown);
        const auto reads = this->reads();
        ASSERT_EQ(reads.size(), c.reads);
        EXPECT_EQ(reads[0].area, 4);
        if (c.reads == 2) {
            EXPECT_EQ(std::make_pair(reads[1].address, reads[1].length), std::make_pair(0LL, 8192LL));
        }
    }
}

TEST_F(OrlunPageTest, APollTakesANewIndexOnlyWithItsEditBuffer)
{
    auto& p = openLoaded();
    memory->select(6);
    // The poll's edit buffer read (area 5) stalls while its index read succeeds.
    device.stallIf = [](const Request& r) { return r.command == 0x23 && r.area == 5; };
    pollOnce();
    // The new index 6 is dropped together with the buffer that failed, so the shown preset and its
    // name still agree.
    EXPECT_EQ(p.preset(), 2) << "a failed read shows no other preset's number";
    EXPECT_EQ(p.entry.patchHead.name, "Lead");
    device.stallIf = {};
    // The shown index is still 2, so the next poll sees the move to 6 again and reads the buffer.
    pollOnce();
    EXPECT_EQ(p.preset(), 6);
    EXPECT_EQ(p.entry.patchHead.name, "Slot6");
}

TEST_F(OrlunPageTest, APollWaitingWhenAPresetChangeStartsDropsItsResult)
{
    auto& p = openLoaded();
    memory->select(9);
    // Makes the hook fire once, on the poll's first edit buffer read.
    bool armed = true;
    // The user picks preset 12 while the poll's read of preset 9 is on its way back.
    device.beforeReadReply = [&](const Request& r) {
        if (armed && r.area == 5) {
            armed = false;
            // Called before the poll's read reply arrives, so the change starts while the poll is
            // still waiting.
            p.changePreset(12);
        }
    };
    pollOnce();
    // Proves the hook really fired and the race was set up.
    ASSERT_FALSE(armed);
    ASSERT_TRUE(waitUntil([&] { return !p.loading(); }));
    EXPECT_EQ(p.preset(), 12);
    EXPECT_EQ(p.entry.patchHead.name, "Slot12");
    pollOnce();
    // The box was selected to 12 by the change, so a later poll finds nothing moved.
    EXPECT_EQ(p.preset(), 12);
}

TEST_F(OrlunPageTest, PresetChangeSelectsThenReadsAndFallsBackWhenEitherFails)
{
    auto& p = openLoaded();
    p.changePreset(7);
    // The number changes at once, before the box answers.
    EXPECT_EQ(p.preset(), 7);
    EXPECT_TRUE(p.loading()) << "the spinner shows while the preset changes";
    ASSERT_TRUE(waitUntil([&] { return !p.loading(); }));
    ASSERT_EQ(writes().size(), 1u);
    EXPECT_EQ(requests(0x22)[0].area, 4);
    // Selecting preset 7 is one write of the byte 7 at selectAddress + 7 in area 4. It is followed
    // by a read of the full edit buffer.
    EXPECT_EQ(writes()[0], std::make_pair(selectAddress + 7, Bytes{7}));
    EXPECT_EQ(reads().back().length, 8192);
    EXPECT_EQ(p.entry.patchHead.name, "Slot7");

    // Every write is refused, so the select fails and the page goes back to preset 7 with one
    // toast.
    device.faults.refuse = true;
    p.changePreset(8);
    ASSERT_TRUE(waitUntil([&] { return !p.loading(); }));
    EXPECT_EQ(p.preset(), 7);
    EXPECT_EQ(ui.toasts, QStringList{"Write failed"});
    device.faults.refuse = false;

    // Every read stalls: the select reaches the box but the new buffer never comes back, so the
    // page keeps showing 7.
    device.stallIf = [](const Request& r) { return r.command == 0x23; };
    p.changePreset(9);
    ASSERT_TRUE(waitUntil([&] { return !p.loading(); }));
    EXPECT_EQ(p.preset(), 7) << "selected, but its values never came";
    device.stallIf = {};
    // The box now holds 9, so the next poll finds the move and loads Slot9.
    pollOnce();
    EXPECT_EQ(p.preset(), 9);
    EXPECT_EQ(p.entry.patchHead.name, "Slot9");
}

TEST_F(OrlunPageTest, IrSwitchAndVolumeWriteTheirByteThenTheirRefreshEvenWhenTheWriteFails)
{
    auto& p = openLoaded();
    // Makes the IR byte's write fail.
    device.faults.failWriteNumber = 1;
    p.enableIr(false);
    // The model changes at once, before the write's result is known.
    EXPECT_EQ(p.entry.patchHead.irEnable.value, 0);
    // The refresh code is still sent after the failed write; the wait ends when the box has logged
    // it.
    ASSERT_TRUE(waitUntil([&] { return memory->refreshCodes().size() == 1; }));
    EXPECT_EQ(writes()[0], std::make_pair(17LL, Bytes{0}));
    EXPECT_EQ(memory->refreshCodes(), std::vector<int>{1});
    EXPECT_EQ(ui.toasts, QStringList{"Write failed"});
    device.faults.failWriteNumber = 0;

    struct Typed {
        const char* text;
        int written;
    };
    // Typed volume text: letters keep the current 100, 200 clamps to 127, -5 clamps to 0, and
    // spaces around 64 are ignored. Each volume write is followed by refresh code 3.
    const Typed typed[] = {{"abc", 100}, {"200", 127}, {"-5", 0}, {" 64 ", 64}};
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.text);
        device.clearLog();
        const auto codes = memory->refreshCodes().size();
        p.commitVolumeText(QString::fromLatin1(t.text));
        ASSERT_TRUE(waitUntil([&] { return memory->refreshCodes().size() == codes + 1; }));
        EXPECT_EQ(writes(), (std::vector<std::pair<long long, Bytes>>{
                                {volumeOffset, Bytes{static_cast<std::uint8_t>(t.written)}},
                                {refreshAddress, Bytes{3}}}));
    }
}

TEST_F(OrlunPageTest, EveryFailedEditWriteSaysWriteFailedOnceAndAFailedRefreshSaysNothing)
{
    auto& p = openLoaded();
    // A two-sample file on disk for the IR upload case.
    const PickedFile wav{"ramp.wav", writeFile("ramp.wav", mono16Wav({0, 16384}))};
    struct Case {
        const char* what;
        std::function<void()> edit;
        // Counted from 1 among the edit's own write requests, in the order they are sent.
        int failing;  // which of the edit's write requests fails
        int requests; // the write requests the edit sends then
        QStringList toasts;
    };
    const QStringList failed{"Write failed"};
    const Case cases[] = {
        {"volume", [&] { p.commitVolumeText("64"); }, 1, 2, failed},
        {"volume's refresh", [&] { p.commitVolumeText("65"); }, 2, 2, {}},
        {"EQ switch", [&] { p.setEqOn(false); }, 1, 2, failed},
        {"band switch", [&] { p.enableBand(LP, true); }, 1, 2, failed},
        {"IR upload", [&] { p.resample(wav); }, 1, 1, failed},
        {"store after the head", [&] { p.saveEffect(4, QStringLiteral("Dirty")); }, 2, 2, failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.toasts.clear();
        const int before = device.writeCount();
        // For example, a volume edit with failing = 1 fails its first write, the volume byte, and
        // then still sends its refresh.
        device.faults.failWriteNumber = before + c.failing;
        c.edit();
        // Waits for the edit's whole request count and an idle page, so a late write or toast is
        // not missed.
        ASSERT_TRUE(waitUntil([&] { return device.writeCount() == before + c.requests && !p.busy(); }));
        // Lets any queued follow-up run before the checks, so a late second toast or an extra
        // write would show.
        letQueuedWorkRunHere();
        EXPECT_EQ(device.writeCount(), before + c.requests);
        EXPECT_EQ(ui.toasts, c.toasts);
    }
}

TEST_F(OrlunPageTest, PickedWavUploadsItsImageAtTheCabinetTagThenRefreshes)
{
    auto& p = openLoaded();
    ui.openPath = writeFile("ramp.wav", mono16Wav({0, 16384}));
    p.pickWav();
    // The same path picked twice gives two list entries.
    p.pickWav();
    ASSERT_TRUE(waitUntil([&] { return p.wavFiles().size() == 2; })) << "the same file twice is listed twice";
    EXPECT_EQ(ui.openExtension, "wav");
    EXPECT_EQ(p.wavFiles()[0].name, "ramp.wav");

    p.resample(p.wavFiles()[0]);
    // The busy text is set as soon as resample is called, before the file is read.
    EXPECT_EQ(p.busyText(), "Resampling…");
    ASSERT_TRUE(toasted("IR loaded"));
    EXPECT_FALSE(p.busyText());
    const auto pieces = requests(0x22);
    // Seven data writes of at most 1024 bytes, then one refresh.
    ASSERT_EQ(pieces.size(), 8u) << "seven pieces, then the refresh";
    Bytes upload;
    for (int i = 0; i < 7; ++i) {
        // Pieces start at 24 and follow each other 1024 bytes apart: 24, 1048, 2072, and so on.
        EXPECT_EQ(pieces[static_cast<std::size_t>(i)].address, 24 + 1024LL * i);
        upload.insert(upload.end(), pieces[static_cast<std::size_t>(i)].data.begin(),
                      pieces[static_cast<std::size_t>(i)].data.end());
    }
    EXPECT_EQ(pieces[7].address, refreshAddress);
    EXPECT_EQ(memory->refreshCodes(), std::vector<int>{1});
    // 6164 bytes is six full pieces of 1024 (6144) plus a last piece of 20.
    ASSERT_EQ(upload.size(), 6164u);
    // The image starts with "CAB" and a zero, then 14 zero bytes. Byte 19 holds the volume, and
    // the samples start at byte 20.
    EXPECT_EQ(Bytes(upload.begin(), upload.begin() + 4), (Bytes{'C', 'A', 'B', 0}));
    EXPECT_EQ(Bytes(upload.begin() + 4, upload.begin() + 18), Bytes(14, 0));
    EXPECT_EQ(upload[18], 2);
    EXPECT_EQ(upload[19], 100) << "the volume";
    EXPECT_EQ(Bytes(upload.begin() + 20, upload.begin() + 22), Bytes(2, 0)) << "the first sample";
    // 16384 is written little-endian as 0x00, 0x40.
    EXPECT_EQ(Bytes(upload.end() - 2, upload.end()), (Bytes{0x00, 0x40})) << "the last: 0.5 as 16384";
}

// A long file is read, and a file of many channels resampled, a part at a time: the event loop
// turns between the parts while the page shows "Resampling…", and the image is the whole one's.
TEST_F(OrlunPageTest, ALongWavIsReadAndResampledBetweenTurnsOfTheEventLoop)
{
    auto& p = openLoaded();
    // Builds a file of channels × frames silent samples. It then overwrites the channel count at
    // byte 22 and fills every sample byte from 44 on with a pattern, so the mix is not silence.
    const auto wav = [](int channels, int frames) {
        Bytes file = mono16Wav(std::vector<int>(static_cast<std::size_t>(channels * frames)));
        file[22] = static_cast<std::uint8_t>(channels); // the channel count, below 256
        for (std::size_t i = 44; i < file.size(); ++i)
            file[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
        return file;
    };
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"long.wav", wav(1, 1300000)},  // megabytes to read
        {"wide.wav", wav(255, 1000)},   // channels to mix for every point
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected image is resampleWavToIr run on the whole file at once. The page's
        // part-by-part result must equal it.
        const auto expected = resampleWavToIr(c.file);
        ASSERT_TRUE(expected.has_value());
        const PickedFile file{QString::fromLatin1(c.name), writeFile(QString::fromLatin1(c.name), c.file)};
        device.clearLog();
        const std::uint64_t writesBefore = p.writeCount();
        // The condition holds only while the page shows "Resampling…" and has not yet written
        // anything to the box.
        TurnCounter betweenParts(
            [&] { return p.busyText() == QStringLiteral("Resampling…") && p.writeCount() == writesBefore; });
        ui.toasts.clear();
        p.resample(file);
        ASSERT_TRUE(toasted("IR loaded"));
        betweenParts.stop();
        // More than zero means the event loop turned at least once while the file was still being
        // read or resampled.
        EXPECT_GT(betweenParts.held, 0) << "read and resampled in one turn";
        Bytes upload;
        for (const Request& r : requests(0x22))
            if (r.address != refreshAddress)
                upload.insert(upload.end(), r.data.begin(), r.data.end());
        ASSERT_EQ(upload.size(), 6164u);
        // From byte 20 on, the upload must match the expected bytes exactly.
        EXPECT_EQ(Bytes(upload.begin() + 20, upload.end()), *expected);
    }
}

TEST_F(OrlunPageTest, AWavThatCannotBeConvertedWritesNothingAndSaysWhy)
{
    auto& p = openLoaded();
    Bytes truncated = mono16Wav({1, 2, 3, 4});
    // Cutting 3 bytes leaves the data chunk's size pointing past the end of the file.
    truncated.resize(truncated.size() - 3);
    const QString tooLarge = dir.filePath("huge.wav");
    {
        QFile file(tooLarge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // resize makes a file one byte over wav::maxFileSize without writing its contents.
        ASSERT_TRUE(file.resize(wav::maxFileSize + 1));
    }
    const UnansweredFifo fifo(dir.filePath("fifo.wav"));
    const std::pair<PickedFile, QString> cases[] = {
        {{"text.wav", writeFile("text.wav", Bytes(100, 'x'))}, "Resample failed (unsupported WAV)"},
        {{"cut.wav", writeFile("cut.wav", truncated)}, "Resample failed: data chunk runs past the end of the file"},
        {{"huge.wav", tooLarge}, "Resample failed: file too large"},
        {{"gone.wav", dir.filePath("gone.wav")}, "Resample failed: No such file or directory"},
        {{"fifo.wav", fifo.path()}, "Resample failed: not a regular file"},
    };
    for (const auto& [file, text] : cases) {
        SCOPED_TRACE(file.name.toStdString());
        ui.toasts.clear();
        p.resample(file);
        // Each failure must end busy before the toast is checked.
        ASSERT_TRUE(waitUntil([&] { return !p.busy(); }));
        EXPECT_EQ(ui.toasts, QStringList{text});
    }
    // No case sent any write at all.
    EXPECT_TRUE(requests(0x22).empty());
}

TEST_F(OrlunPageTest, SaveStoresHeadThenSlotAndRenamesTheSlot)
{
    auto& p = openLoaded();
    // Slot 3 with a name in spaces; the stored name is "Clean" without them.
    dialogs.answer = SaveChoice{3, QStringLiteral("  Clean ")};
    p.showSaveDialog();
    ASSERT_TRUE(toasted("Saved"));
    EXPECT_EQ(dialogs.slotSeen, 2);
    // The offered name is the current slot's label with its "(3)" number taken off.
    EXPECT_EQ(dialogs.nameSeen, "Slot2") << "the slot's label without its number";
    EXPECT_EQ(dialogs.labelsSeen.size(), 32);

    // The head written at 0 is 24 bytes. It holds the 17-byte name, two bytes of 1 (the IR and EQ
    // switches set by the fixture), and the first five bytes of the "patchCAB" tag.
    Bytes head = Bytes{'C', 'l', 'e', 'a', 'n'};
    head.resize(17, 0);
    head.insert(head.end(), {1, 1, 'p', 'a', 't', 'c', 'h'});
    // The head is written before the store byte 0 at storeAddress + 3, the chosen slot.
    EXPECT_EQ(writes(), (std::vector<std::pair<long long, Bytes>>{{0, head}, {storeAddress + 3, Bytes{0}}}));
    EXPECT_EQ(p.entry.names[3], "(4)Clean");
    EXPECT_EQ(p.preset(), 2);
    // Saving renames the slot's label, while the edit buffer's own name is left as read.
    EXPECT_EQ(p.entry.patchHead.name, "Lead") << "the model's own name stays";
    EXPECT_EQ(OrlunEntry::_u8ArrToString(memory->slot(3)), "Clean");

    device.clearLog();
    // Fails the very next write, which is the head.
    device.faults.failWriteNumber = device.writeCount() + 1;
    ui.toasts.clear();
    p.saveEffect(4, QStringLiteral("Dirty"));
    ASSERT_TRUE(toasted("Write failed"));
    // Only the failed head was sent, so slot 4's label keeps its old name.
    EXPECT_EQ(requests(0x22).size(), 1u) << "no store after a failed head";
    EXPECT_EQ(p.entry.names[4], "(5)Slot4");
}

TEST(OrlunNames, StripPrefixAndNameBytes)
{
    // stripPrefix removes every parenthesised run of digits, wherever it is, and leaves the spaces
    // around it. A group with a letter, "(x)", or an empty group, "()", stays.
    const std::pair<const char*, const char*> labels[] = {
        {"(3)Amp (12) Lead", "Amp  Lead"}, {"(7)", ""}, {"(3)UNKNOWN", "UNKNOWN"}, {"(x)Odd()", "(x)Odd()"},
        {" (1) Pad ", "  Pad "},
    };
    for (const auto& [label, name] : labels)
        EXPECT_EQ(OrlunPageController::stripPrefix(QString::fromLatin1(label)), QString::fromLatin1(name)) << label;

    Bytes clean{'C', 'l', 'e', 'a', 'n'};
    clean.resize(17, 0);
    // Names are 17 bytes, padded with zeros.
    EXPECT_EQ(OrlunPageController::stringToBytes("Clean"), clean);
    const Bytes long17 = OrlunPageController::stringToBytes("ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(long17.size(), 17u);
    // 19 characters are cut to 17, ending at 'Q'.
    EXPECT_EQ(long17.back(), 'Q') << "17 characters leave no terminating zero";
}

TEST_F(OrlunPageTest, EqSwitchAndResetWriteTheirBytesAndRefreshCodes)
{
    // A reserved byte and a switched-on LS band are set on the box before load, so the reset can
    // be checked against them.
    memory->editBuffer()[eqOffset + eq::reserved] = 0xAB;
    memory->editBuffer()[eqOffset + LS] = 1;
    auto& p = openLoaded();
    p.setEqOn(false);
    ASSERT_TRUE(waitUntil([&] { return memory->refreshCodes().size() == 1; }));
    // The EQ switch is one byte at eqEnableOffset, followed by refresh code 1.
    EXPECT_EQ(writes(), (std::vector<std::pair<long long, Bytes>>{{eqEnableOffset, {0}}, {refreshAddress, {1}}}));

    device.clearLog();
    p.resetEq();
    ASSERT_TRUE(waitUntil([&] { return memory->refreshCodes().size() == 2; }));
    const auto written = writes();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].first, eqOffset);
    // The reset sends all 40 EQ bytes at eqOffset as one write, followed by refresh code 2.
    ASSERT_EQ(written[0].second.size(), 40u) << "the whole block in one write";
    EXPECT_EQ(written[0].second[eq::reserved], 0xAB) << "the reserved byte as read";
    EXPECT_EQ(written[0].second[LS], 0) << "every band off";
    EXPECT_EQ(written[0].second[eq::peakQs], 5);
    EXPECT_EQ(written[0].second[eq::lcFreq], 30);
    EXPECT_EQ(written[1], std::make_pair(refreshAddress, Bytes{2}));
    EXPECT_EQ(p.entry.patchHead.eqEnable.value, 0) << "the reset leaves the switch off";
    // The box's EQ block afterwards equals what was written.
    EXPECT_EQ(Bytes(memory->editBuffer().begin() + eqOffset, memory->editBuffer().begin() + eqOffset + 40),
              written[0].second);
}

TEST_F(OrlunPageTest, BandEditsWriteTheirCellThenRefreshTwo)
{
    // The LS frequency starts at 100, so "100.5" below writes the value it already has.
    memory->editBuffer()[eqOffset + eq::lsFreq] = 100; // 100 Hz
    auto& p = openLoaded();
    using Edit = std::function<void(OrlunPageController&)>;
    struct Case {
        const char* what;
        Edit edit;
        std::vector<std::pair<long long, Bytes>> written; // before the refresh code 2
    };
    // 3.25 becomes 33 and -3.25 becomes 0xDF, which is -33 in two's complement. Letters keep the
    // last value, -33. 40 on HS is clamped to 120. Q is held between 1 and 160. Frequencies are
    // two bytes little-endian, and 20000 is clamped to 0x4650, which is 18000. "inf", and a Q for
    // a shelf band, write nothing.
    const Case cases[] = {
        {"gain 3.25", [](auto& c) { c.commitGain(P1, "3.25"); }, {{eqOffset + eq::peakGains, {33}}}},
        {"gain -3.25", [](auto& c) { c.commitGain(P1, "-3.25"); }, {{eqOffset + eq::peakGains, {0xDF}}}},
        {"gain letters", [](auto& c) { c.commitGain(P1, "ab"); }, {{eqOffset + eq::peakGains, {0xDF}}}},
        {"gain beyond", [](auto& c) { c.commitGain(HS, "40"); }, {{eqOffset + eq::hsGain, {120}}}},
        {"Q 0", [](auto& c) { c.commitQ(P2, "0"); }, {{eqOffset + eq::peakQs + 1, {1}}}},
        {"Q 20", [](auto& c) { c.commitQ(P2, "20"); }, {{eqOffset + eq::peakQs + 1, {160}}}},
        {"Hz 100.5", [](auto& c) { c.commitHz(LS, "100.5"); }, {{eqOffset + eq::lsFreq, {100, 0}}}},
        {"Hz 20000", [](auto& c) { c.commitHz(LS, " 20000 "); }, {{eqOffset + eq::lsFreq, {0x50, 0x46}}}},
        {"band on", [](auto& c) { c.enableBand(LP, true); }, {{eqOffset + LP, {1}}}},
        {"gain inf", [](auto& c) { c.commitGain(P1, "inf"); }, {}},
        {"Q of a shelf", [](auto& c) { c.commitQ(LS, "3"); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device.clearLog();
        const auto codes = memory->refreshCodes().size();
        c.edit(p);
        if (c.written.empty()) {
            // For the cases that write nothing, queued work is run first, so a late write would
            // still be seen.
            letQueuedWorkRunHere();
            EXPECT_TRUE(writes().empty());
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return memory->refreshCodes().size() == codes + 1; }));
        auto expected = c.written;
        // Each band edit that writes ends with refresh code 2.
        expected.emplace_back(refreshAddress, Bytes{2});
        EXPECT_EQ(writes(), expected);
    }
}

TEST_F(OrlunPageTest, ABandMovedOnTheCanvasIsWrittenOnceAtRelease)
{
    auto& p = openLoaded();
    p.selectBand(P3);
    EXPECT_EQ(p.selectedBand(), P3);
    // Dragging only changes the model: the band is switched on at once, but nothing is sent.
    p.moveBand(P3, 500, 30);
    p.moveBand(P3, 700, 60);
    EXPECT_EQ(p.entry.eqSet.bandEnables[P3].value, 1) << "moving a band switches it on";
    letQueuedWorkRunHere();
    EXPECT_TRUE(writes().empty()) << "nothing is written while the band moves";
    // Release writes the frequency, the gain and the band's switch, each with its own refresh code
    // 2, so three codes in all.
    p.releaseBand(P3, 900, 90);
    ASSERT_TRUE(waitUntil([&] { return memory->refreshCodes().size() == 3; }));
    // 900 Hz is 0x0384 little-endian. P3's frequency is at peakFreqs + 4 (two bytes per peak
    // band), and its gain is at peakGains + 2.
    EXPECT_EQ(writes(), (std::vector<std::pair<long long, Bytes>>{
                            {eqOffset + eq::peakFreqs + 4, {0x84, 0x03}}, {refreshAddress, {2}},
                            {eqOffset + eq::peakGains + 2, {90}}, {refreshAddress, {2}},
                            {eqOffset + P3, {1}}, {refreshAddress, {2}}}));

    // Another preset starts at LC again, and so does the first one when it comes back.
    for (const int preset : {4, 2}) {
        p.changePreset(preset);
        ASSERT_TRUE(waitUntil([&] { return !p.loading(); }));
        EXPECT_EQ(p.selectedBand(), LC) << preset;
    }
}

namespace {

Bytes pattern(std::size_t size, int seed)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 253 + static_cast<std::size_t>(seed)) & 0xFF);
    return bytes;
}

Bytes fileBytes(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    // A failed open is only an EXPECT; readAll then returns nothing, and the byte comparison
    // fails.
    return toBytes(file.readAll());
}

} // namespace

TEST_F(OrlunPageTest, EachExportSavesTheDeviceBytesUnderItsDefaultName)
{
    memory->editBuffer() = pattern(editBufferSize, 1);
    memory->allPresets() = pattern(allPresetsSize, 2);
    auto& p = openLoaded();
    struct Case {
        QString value, title;
        std::size_t from, size;
        bool all;
    };
    const Case cases[] = {
        {"exp_preset", "OrlunPreset_", 0, 7208, false},
        {"exp_eq", "OrlunEQ_", 7168, 40, false},
        {"exp_all", "OrlunAll_", 0, 262144, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        ui.toasts.clear();
        ui.savePath = dir.filePath(c.value + ".out");
        p.onMenu(c.value);
        // Only exporting all shows a busy text.
        if (c.all) {
            EXPECT_EQ(p.busyText(), "Exporting…");
        }
        ASSERT_TRUE(toasted("Saved to " + *ui.savePath));
        EXPECT_FALSE(p.busy());
        EXPECT_EQ(ui.saveTitle, "Export");
        EXPECT_TRUE(ui.saveDefaultName.startsWith(c.title)) << ui.saveDefaultName.toStdString();
        EXPECT_TRUE(ui.saveExtension.isEmpty()) << "no file-type filter";
        const Bytes& source = c.all ? memory->allPresets() : memory->editBuffer();
        // The saved file must hold exactly the box's bytes in that range.
        EXPECT_TRUE(fileBytes(*ui.savePath) == Bytes(source.begin() + static_cast<long>(c.from),
                                                     source.begin() + static_cast<long>(c.from + c.size)));
    }

    // A cancelled dialog says nothing; a failed read says so and opens no dialog.
    ui.toasts.clear();
    // An empty save path stands for a cancelled save dialog.
    ui.savePath.reset();
    p.onMenu("exp_eq");
    letQueuedWorkRunHere();
    EXPECT_TRUE(ui.toasts.isEmpty());
    ui.saveTitle.clear();
    // With the edit buffer read stalled, the export fails before its save dialog opens, so
    // saveTitle stays empty.
    device.stallIf = [](const Request& r) { return r.command == 0x23 && r.area == 5; };
    p.onMenu("exp_preset");
    ASSERT_TRUE(toasted("Read failed"));
    EXPECT_TRUE(ui.saveTitle.isEmpty());
}

TEST_F(OrlunPageTest, PresetAndEqImportsWriteTheirRangeRefreshAndReread)
{
    auto& p = openLoaded();
    struct Case {
        QString value, file;
        long long address;
        std::size_t size;
    };
    const Case cases[] = {
        {"imp_preset", "PRESET.OLX", 0, 7208},
        {"imp_eq", "set.oeq", 7168, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        device.clearLog();
        ui.toasts.clear();
        // Every file is 8192 bytes, more than either range, so any write past the range would
        // show.
        const Bytes content = pattern(8192, static_cast<int>(c.size));
        ui.openPath = writeFile(c.file, content);
        p.onMenu(c.value);
        ASSERT_TRUE(toasted("Imported"));
        EXPECT_TRUE(ui.openExtension.isEmpty()) << "any file can be picked";
        const auto w = writes();
        ASSERT_FALSE(w.empty());
        Bytes written;
        // The last write is the refresh; the ones before it are joined and compared with the
        // file's first size bytes.
        for (std::size_t i = 0; i + 1 < w.size(); ++i)
            written.insert(written.end(), w[i].second.begin(), w[i].second.end());
        EXPECT_EQ(w.front().first, c.address);
        EXPECT_TRUE(written == Bytes(content.begin(), content.begin() + static_cast<long>(c.size)))
            << "only the first " << c.size << " bytes";
        EXPECT_EQ(w.back(), std::make_pair(refreshAddress, Bytes{1}));
        // After an import the edit buffer is read again, so the page shows what the box holds.
        EXPECT_EQ(reads().back().length, 8192) << "the edit buffer is read again";
        OrlunEntry onDevice;
        onDevice.setData(memory->editBuffer());
        EXPECT_EQ(p.entry.eqSet.toBytes(), onDevice.eqSet.toBytes()) << "the page shows what the box holds";
    }
}

TEST_F(OrlunPageTest, RefusedImportFilesSendNothing)
{
    auto& p = openLoaded();
    const std::tuple<QString, QString, Bytes, QString> cases[] = {
        {"imp_preset", "short.olx", Bytes(7207, 1), "File too small"},
        {"imp_eq", "short.oeq", Bytes(39, 1), "File too small"},
        {"imp_all", "short.aolx", Bytes(262143, 1), "File too small"},
        {"imp_preset", "preset.olx.bak", Bytes(8192, 1), "Pick a .olx file"},
    };
    for (const auto& [value, name, content, notice] : cases) {
        SCOPED_TRACE(name.toStdString());
        ui.toasts.clear();
        ui.openPath = writeFile(name, content);
        p.onMenu(value);
        ASSERT_TRUE(toasted(notice));
        EXPECT_FALSE(p.busy());
    }
    ui.openPath.reset();
    ui.toasts.clear();
    p.onMenu("imp_preset");
    letQueuedWorkRunHere();
    EXPECT_TRUE(ui.toasts.isEmpty()) << "a cancelled dialog says nothing";
    EXPECT_TRUE(requests(0x22).empty());
    // Neither writes nor erases (command 0x21) were sent by any refused or cancelled import.
    EXPECT_TRUE(requests(0x21).empty());
}

TEST_F(OrlunPageTest, AFailedImportKeepsItsNoticeAndShowsWhatTheDeviceHolds)
{
    auto& p = openLoaded();
    // A preset import whose write fails: the edit buffer is read again.
    memory->editBuffer()[eqOffset + LP] = 1; // changed on the box meanwhile
    device.faults.failWriteNumber = device.writeCount() + 1;
    ui.openPath = writeFile("a.olx", Bytes(7208, 0));
    p.onMenu("imp_preset");
    ASSERT_TRUE(waitUntil([&] { return !p.busy(); }));
    EXPECT_EQ(ui.toasts, QStringList{"Import failed"});
    EXPECT_EQ(p.entry.eqSet.bandEnables[LP].value, 1);
    device.faults.failWriteNumber = 0;

    // An all-presets import whose eleventh erase fails: nothing written, everything read again.
    device.clearLog();
    ui.toasts.clear();
    memory->setPresetByte(9);
    ui.openPath = writeFile("all.aolx", pattern(allPresetsSize, 3));
    // Erases are 4096 apart, so this stalls the eleventh.
    device.stallIf = [](const Request& r) { return r.command == 0x21 && r.address == allPresetsAddress + 10 * 4096; };
    p.onMenu("imp_all");
    EXPECT_EQ(p.busyText(), "Importing all…");
    ASSERT_TRUE(waitUntil([&] { return !p.busy(); }));
    // The erase's notice stays; the reload that follows does not replace it.
    EXPECT_EQ(ui.toasts, QStringList{"Erase failed"}) << "the notice stays";
    EXPECT_EQ(requests(0x21).size(), 11u);
    EXPECT_TRUE(requests(0x22).empty());
    // After the failed erase the names, edit buffer and index are read again, and the new index 9
    // is shown.
    const auto r = reads();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].address, namesAddress);
    EXPECT_EQ(r[1].length, 8192);
    EXPECT_EQ(r[2].address, presetIndexAddress);
    EXPECT_EQ(p.preset(), 9);
}

TEST_F(OrlunPageTest, AllPresetsImportErasesSixtyFourSectorsThenWritesTheImage)
{
    auto& p = openLoaded();
    // The image is 100 bytes longer than the presets area; the extra bytes are never sent.
    const Bytes image = pattern(allPresetsSize + 100, 4);
    ui.openPath = writeFile("all.AOLX", image);
    p.onMenu("imp_all");
    ASSERT_TRUE(toasted("Imported"));
    const auto erases = requests(0x21);
    // 64 erases of 4096 bytes cover the 262144-byte area.
    ASSERT_EQ(erases.size(), 64u);
    for (std::size_t i = 0; i < erases.size(); ++i)
        EXPECT_EQ(erases[i].address, allPresetsAddress + 4096LL * static_cast<long long>(i));
    // 256 writes of 1024 bytes carry the same 262144 bytes.
    EXPECT_EQ(requests(0x22).size(), 256u) << "pieces of 1024 bytes, no refresh code";
    EXPECT_TRUE(memory->allPresets() == Bytes(image.begin(), image.begin() + allPresetsSize));
    // The slot 0 label is read back from the first 17 bytes of the image.
    EXPECT_EQ(p.entry.names[0], "(1)" + OrlunEntry::_u8ArrToString(Bytes(image.begin(), image.begin() + 17)));
}

TEST_F(OrlunPageTest, FactoryRestoreNeedsItsImageAndTheConfirmation)
{
    auto& p = openLoaded();
    p.setAssetsDir(dir.filePath("assets"));
    p.onMenu("factory");
    // The confirmation is asked before the image is checked, and a missing file is reported as 0
    // bytes.
    ASSERT_TRUE(toasted("Factory data invalid (0 bytes)"));
    EXPECT_EQ(dialogs.restoreAsked, 1);
    EXPECT_TRUE(requests(0x21).empty()) << "nothing is erased without an image";

    QDir().mkpath(dir.filePath("assets/bin"));
    // One byte short of the presets area is refused as well.
    writeFile("assets/bin/ZOF.bin", Bytes(allPresetsSize - 1, 7));
    ui.toasts.clear();
    p.onMenu("factory");
    ASSERT_TRUE(toasted("Factory data invalid"));
    EXPECT_TRUE(requests(0x21).empty());

    const Bytes image = pattern(allPresetsSize, 5);
    writeFile("assets/bin/ZOF.bin", image);
    // An answer of false and a dismissed dialog both mean no restore.
    for (const std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
        dialogs.restoreAnswer = answer;
        p.onMenu("factory");
        letQueuedWorkRunHere();
        EXPECT_TRUE(requests(0x21).empty()) << "only Restore restores";
    }
    dialogs.restoreAnswer = true;
    ui.toasts.clear();
    p.onMenu("factory");
    EXPECT_EQ(p.busyText(), "Restoring…");
    ASSERT_TRUE(toasted("Factory restored"));
    EXPECT_EQ(requests(0x21).size(), 64u);
    EXPECT_TRUE(memory->allPresets() == image);
    const auto r = reads();
    ASSERT_GE(r.size(), 3u);
    // After restoring, the page reloads everything: names first and the index last.
    EXPECT_EQ(r[r.size() - 3].address, namesAddress) << "everything is read again";
    EXPECT_EQ(r.back().address, presetIndexAddress);
    EXPECT_TRUE(memory->refreshCodes().empty()) << "no refresh code after a restore";
}
