// The pad and mixer pages' own life-cycle rules, beyond what the shared life-cycle suite runs over
// every model: which blocks the poll re-reads, what a factory reset writes, the image and file
// size rules, and a preset byte the device reports out of range.

#include "desktop/pages/pads/pad_controllers.h"
#include "desktop/pages/pads/pad_menus.h"

#include "core/devices/factory_defaults.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/emulated_models.h"
#include "support/fake_midi_port_service.h"
#include "support/page_harness.h"
#include "support/scripted_page_ui.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

using Request = EmulatedDevice::Request;
// Tests tell requests in the emulated device's log apart by this command value and an area number.
// Area 4 takes the global offsets (tempo, preset, mode) and area 5 takes the preset records.
constexpr int writeCommand = 0x22;
constexpr int readCommand = 0x23;

// A page controller of one model against its emulated device, loaded.
template <typename Controller>
class PadHarness : public PageDevice {
public:
    // The prepare callback runs after the model and image are configured but before attach, so the
    // controller's first load already sees what it changed, as with the preset byte 200 below.
    explicit PadHarness(EditorPlace place, const Bytes& image = {}, std::function<void(EmulatedDevice&)> prepare = {})
        : PageDevice(QStringLiteral("PAD_3"))
    {
        configureEmulatedModel(device, place, image);
        if (prepare)
            prepare(device);
        attach(QStringLiteral("PAD"));
    }

    // The extra arguments go ahead of the service, port and filter, so a test can pass its own
    // EditorModel, as the factory image size test does.
    template <typename... Extra>
    Controller& open(Extra&&... extra)
    {
        page = std::make_unique<Controller>(std::forward<Extra>(extra)..., service, MidiPort{portId, "PAD"},
                                            DesktopFilterDevice{QStringLiteral("PAD"), {}});
        // The UI is set before start so that load results and toasts reach the scripted UI. The
        // harness owns the controller through page and returns a reference to it.
        page->setUi(&ui);
        page->start();
        EXPECT_TRUE(waitUntil([&] { return !page->loading(); }));
        EXPECT_FALSE(page->errorText());
        return *page;
    }

    // Keeps log order, so front() is the first matching request of the run.
    std::vector<Request> requests(int command, int area) const
    {
        std::vector<Request> out;
        for (const Request& r : device.log())
            if (r.command == command && r.area == area)
                out.push_back(r);
        return out;
    }
    // Sums the requested lengths rather than counting requests. A result of 0 means the area was
    // not read at all.
    long long bytesRead(int area) const
    {
        long long total = 0;
        for (const Request& r : requests(readCommand, area))
            total += r.length;
        return total;
    }
    // Runs one poll to its end, on a clear log.
    bool pollOnce()
    {
        // Clearing first makes requests() and bytesRead() after this call count only this poll's
        // traffic.
        device.clearLog();
        return test::pollOnce(*page);
    }

    ScriptedPageUi ui;
    std::unique_ptr<Controller> page;
};

TEST(PadPagePoll, RereadsThePresetsOnlyWhenTheDeviceReportsAnotherPreset)
{
    PadHarness<ZarnPadPageController> h(EditorPlace::ZarnPad);
    auto& page = h.open();
    ASSERT_TRUE(h.pollOnce());
    // Snapshot of the rebuild count, so each later step can be checked against it.
    const int rebuilds = h.ui.rebuilds;
    EXPECT_EQ(h.bytesRead(5), 0);
    EXPECT_EQ(h.ui.rebuilds, rebuilds) << "the same 12 bytes: no rebuild";

    // Only the tempo changes: the UI must rebuild, but that alone must not cost a read of the
    // preset block.
    h.device.setBytes(4, ZarnPadLayout::Global::tempo, {100});
    ASSERT_TRUE(h.pollOnce());
    EXPECT_EQ(page.glob.tempo.value, 100);
    EXPECT_GT(h.ui.rebuilds, rebuilds);
    EXPECT_EQ(h.bytesRead(5), 0) << "another tempo re-reads no preset";

    // Byte offset of preset index 3 in area 5. It is shown to the user as preset 4, hence the next
    // comment.
    const long long preset3 = 3LL * ZarnPadLayout::presetSize;
    h.device.setBytes(5, preset3 + ZarnPadLayout::pads, {4}); // pad 0 of preset 4 becomes MCP
    // The preset byte is changed after the pad byte, so the re-read that it triggers has to pick
    // the new pad type up.
    h.device.setBytes(4, ZarnPadLayout::Global::preset, {3});
    ASSERT_TRUE(h.pollOnce());
    // The preset re-read can end after the poll returns, so the test waits for the new pad type
    // rather than checking at once.
    ASSERT_TRUE(waitUntil([&] { return page.preset().pads[0].type.value == 4; }));
    // The whole user block, userSize bytes, is re-read, not only the selected preset.
    EXPECT_EQ(h.bytesRead(5), ZarnPadLayout::userSize);
    EXPECT_EQ(page.presetIndex(), 3);
}

// Area 4 byte 0 holds the mixer's mode here. The poll follows it to 1 but reads nothing from area
// 5, so the 9 stays unseen and track 0 keeps type 0.
TEST(PadPagePoll, TheMixerFollowsItsModeAndNeverRereadsTheModes)
{
    PadHarness<ZarnMixerPageController> h(EditorPlace::ZarnMixer);
    auto& page = h.open();
    h.device.setBytes(5, 0, {9}); // on the device only: the poll does not see it
    h.device.setBytes(4, 0, {1});
    ASSERT_TRUE(h.pollOnce());
    EXPECT_EQ(page.modeIndex(), 1);
    EXPECT_EQ(h.bytesRead(5), 0);
    EXPECT_EQ(page.usr.presets[0].tracks[0].type.value, 0);
}

// What a reset writes and reads, for each model with a factory image.
struct ResetCase {
    const char* name;
    EditorPlace place;
    // Returns the factory image that the reset should write to area 5, byte for byte.
    Bytes (*image)();
    Bytes globalDefaults; // written to area 4 after the image; empty: nothing
};

template <typename Controller>
void checkReset(const ResetCase& c)
{
    SCOPED_TRACE(c.name);
    // Each model runs twice: once with all writes working and once with write number 1 set to
    // fail, which the trace labels the image write.
    for (const bool failImageWrite : {false, true}) {
        SCOPED_TRACE(failImageWrite ? "image write fails" : "all writes work");
        PadHarness<Controller> h(c.place);
        auto& page = h.open();
        h.device.clearLog();
        h.device.faults.failWriteNumber = failImageWrite ? 1 : 0;
        page.factoryReset();
        // Waits for a toast first and then for busy to clear, so the log holds the whole reset
        // before it is inspected.
        ASSERT_TRUE(waitUntil([&] { return !h.ui.toasts.isEmpty(); }));
        ASSERT_TRUE(waitUntil([&] { return !page.busy(); }));

        // Joins every area-5 write in log order, so an image sent in several chunks still compares
        // to the whole image.
        Bytes imageWritten;
        for (const Request& r : h.requests(writeCommand, 5))
            imageWritten.insert(imageWritten.end(), r.data.begin(), r.data.end());
        const auto globalWrites = h.requests(writeCommand, 4);
        if (c.globalDefaults.empty()) {
            EXPECT_TRUE(globalWrites.empty()) << "the mode byte is not written";
        } else {
            // The global defaults are written exactly once, at address 0, in the failing pass as
            // well.
            ASSERT_EQ(globalWrites.size(), 1u) << "written whatever the image write returned";
            EXPECT_EQ(globalWrites[0].address, 0);
            EXPECT_EQ(globalWrites[0].data, c.globalDefaults);
        }
        if (failImageWrite) {
            EXPECT_EQ(h.ui.toasts.last(), "Factory reset failed");
            // After a failed reset neither area is read back.
            EXPECT_EQ(h.bytesRead(4) + h.bytesRead(5), 0) << "nothing re-read";
            continue;
        }
        EXPECT_EQ(imageWritten, c.image());
        EXPECT_EQ(h.ui.toasts.last(), "Factory restored. Click Save to make it persistent.");
        EXPECT_EQ(h.device.ram(5), c.image());
        // The area-4 re-read equals the size of the defaults: 12 bytes for ZarnPad, 8 for
        // ZarnPadMin and 0 for the mixer.
        EXPECT_EQ(h.bytesRead(4), c.globalDefaults.empty() ? 0 : static_cast<long long>(c.globalDefaults.size()));
        EXPECT_EQ(h.bytesRead(5), static_cast<long long>(c.image().size()));
        // The global block is read before the presets.
        const auto& log = h.device.log();
        // The first read request of the log shows the order: area 4 when there are defaults, else
        // area 5.
        const auto firstRead = std::find_if(log.begin(), log.end(), [](const Request& r) { return r.command == readCommand; });
        ASSERT_NE(firstRead, log.end());
        EXPECT_EQ(firstRead->area, c.globalDefaults.empty() ? 5 : 4);
    }
}

TEST(PadPageFactoryReset, WritesTheImageThenTheGlobalDefaultsAndRereadsBoth)
{
    const Bytes zarnPadDefaults{120, 0, 50, 4, 0, 0, 2, 0, 1, 1, 0, 0};
    const Bytes zarnPadMinDefaults{120, 0, 50, 4, 0, 0, 0, 0};
    // The factory global blocks are pinned here first, so a change to them fails visibly before
    // the reset comparisons below.
    EXPECT_EQ(zarnPadFactoryGlobalBlock(), zarnPadDefaults);
    EXPECT_EQ(zarnPadMinFactoryGlobalBlock(), zarnPadMinDefaults);
    checkReset<ZarnPadPageController>({"ZarnPad", EditorPlace::ZarnPad, zarnPadFactoryImage, zarnPadDefaults});
    checkReset<ZarnPadMinPageController>({"ZarnPadMin", EditorPlace::ZarnPadMin, zarnPadMinFactoryImage, zarnPadMinDefaults});
    // The mixer passes no defaults, so its reset must leave area 4 unwritten.
    checkReset<ZarnMixerPageController>({"ZarnMixer", EditorPlace::ZarnMixer, zarnMixerFactoryImage, {}});
}

// Uses PresetBlockController directly so that a model whose factory asset points at a temporary
// file can be passed through open().
TEST(PadPageFactoryReset, AnImageOfAnyOtherSizeIsRefusedAndNothingWritten)
{
    using ZarnPadAt = PresetBlockController<ZarnPadGlobData, ZarnPadUsrListData>;
    QTemporaryDir dir;
    // One byte over and one byte under userSize: both sizes must be refused, not only larger
    // files.
    for (const int size : {ZarnPadLayout::userSize + 1, ZarnPadLayout::userSize - 1}) {
        SCOPED_TRACE(size);
        const QString path = dir.filePath(QStringLiteral("image-%1.bin").arg(size));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file holds one repeated byte; only its length is under test.
        file.write(QByteArray(size, '\x07'));
        file.close();
        EditorModel model = zarnPadModel();
        model.factory->asset = path;
        PadHarness<ZarnPadAt> h(EditorPlace::ZarnPad);
        auto& page = h.open(model);
        h.device.clearLog();
        page.factoryReset();
        ASSERT_TRUE(waitUntil([&] { return !h.ui.toasts.isEmpty(); }));
        EXPECT_EQ(h.ui.toasts.last(), QStringLiteral("Factory data invalid (%1 bytes)").arg(size));
        // Neither area receives a write when the image is refused.
        EXPECT_TRUE(h.requests(writeCommand, 4).empty() && h.requests(writeCommand, 5).empty());
    }
}

TEST(PadPageFiles, AHugeImportIsRefusedByItsSizeWithoutBeingRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.znp"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 2^31 + 5 = 2147483653, just past a signed 32-bit count; the toast must show the full 64-bit
    // size.
    const qint64 huge = (qint64(1) << 31) + 5; // sparse: no disk is used
    ASSERT_TRUE(file.resize(huge));
    file.close();
    PadHarness<ZarnPadPageController> h(EditorPlace::ZarnPad);
    auto& page = h.open();
    h.ui.openPath = path;
    h.device.clearLog();
    page.importPreset();
    ASSERT_TRUE(waitUntil([&] { return !h.ui.toasts.isEmpty(); }));
    EXPECT_EQ(h.ui.toasts.last(), QStringLiteral("File format error (2147483653 bytes, expected 3539)"));
    // The size is refused before anything is sent to the device.
    EXPECT_TRUE(h.requests(writeCommand, 5).empty());
}

TEST(PadPagePreset, AnOutOfRangePresetByteStaysInsideTheUserBlock)
{
    // Sets a preset byte of 200 in device RAM before the first load.
    const auto preset200 = [](EmulatedDevice& d) { d.ram(4)[ZarnPadLayout::Global::preset] = 200; };
    PadHarness<ZarnPadPageController> h(EditorPlace::ZarnPad, {}, preset200);
    auto& page = h.open();
    EXPECT_EQ(page.glob.preset.value, 200) << "the cell keeps the stored byte";
    // The index is held to 7, the last preset, and preset() returns that record.
    EXPECT_EQ(page.presetIndex(), 7);
    EXPECT_EQ(&page.preset(), &page.usr.presets[7]);

    QTemporaryDir dir;
    h.ui.savePath = dir.filePath(QStringLiteral("out"));
    h.device.clearLog();
    page.exportPreset();
    ASSERT_TRUE(waitUntil([&] { return !h.ui.toasts.isEmpty(); }));
    EXPECT_EQ(h.ui.toasts.last(), "Exported preset 8");
    EXPECT_EQ(h.ui.saveTitle, "Export preset 8");
    EXPECT_EQ(h.ui.saveDefaultName, "zarn-pad-preset8.znp");
    const auto reads = h.requests(readCommand, 5);
    ASSERT_FALSE(reads.empty());
    // The export reads from preset index 7's offset, not from a place derived from 200.
    EXPECT_EQ(reads.front().address, 7LL * ZarnPadLayout::presetSize);

    // The export was given "out" and is expected to have written "out.znp". The import reads that
    // file back.
    h.ui.openPath = dir.filePath(QStringLiteral("out.znp"));
    h.device.clearLog();
    page.importPreset();
    // The export's toast is still in the list, so the test waits for a second toast.
    ASSERT_TRUE(waitUntil([&] { return h.ui.toasts.size() >= 2; }));
    EXPECT_EQ(h.ui.toasts.last(), "Imported into preset 8");
    const auto writes = h.requests(writeCommand, 5);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.front().address, 7LL * ZarnPadLayout::presetSize);
}

TEST(PadPageWrites, AColourIsOneThreeByteWriteAtTheRedCell)
{
    PadHarness<ZarnPadPageController> h(EditorPlace::ZarnPad);
    auto& page = h.open();
    auto& rgb = page.preset().pads[5].rgb;
    // 0x1FF exceeds one byte; only 0xFF reaches the device.
    rgb[0].value = 0x1FF; // the low 8 bits are written
    rgb[1].value = 2;
    rgb[2].value = 3;
    h.device.clearLog();
    page.wColor(rgb);
    ASSERT_TRUE(waitUntil([&] { return !h.requests(writeCommand, 5).empty(); }));
    const auto writes = h.requests(writeCommand, 5);
    ASSERT_EQ(writes.size(), 1u);
    // Pad record 5 of the current preset, offset 5 within the record, which is the red cell. Green
    // and blue follow in the same write.
    EXPECT_EQ(writes[0].address, ZarnPadLayout::pads + 5 * ZarnPadLayout::padSize + 5);
    EXPECT_EQ(writes[0].data, (Bytes{0xFF, 2, 3}));
}

TEST(PadPageMenus, EachModelsItems)
{
    struct Case {
        PageBar<BlockEditorController> bar;
        QStringList items; // "-" a divider
    };
    const Case cases[] = {
        {zarnPadBar(), {"Export preset (.znp)", "Import preset (.znp)", "-", "Reset to factory"}},
        {zarnPadMinBar(), {"Export preset (.zpk)", "Import preset (.zpk)", "-", "Reset to factory"}},
        {nimboPadMinBar(), {"Export preset (.nmp)", "Import preset (.nmp)"}},
        {zarnMixerBar(), {"Export config (.zarn)", "Import config (.zarn)", "-", "Reset to factory"}},
    };
    for (const Case& c : cases) {
        QStringList items;
        for (const MenuEntry<BlockEditorController>& entry : c.bar.menu)
            items << (entry.run ? entry.text : QStringLiteral("-"));
        EXPECT_EQ(items, c.items);
    }
}

} // namespace
