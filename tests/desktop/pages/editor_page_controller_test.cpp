#include "desktop/pages/editor_page_controller.h"

#include "support/async.h"
#include "support/emulated_device.h"
#include "support/fake_midi_port_service.h"
#include "support/scripted_page_ui.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

using Log = std::vector<EmulatedDevice::Request>;

// A controller that keeps the decoded blocks as they came, so the life cycle can be checked on
// its own, apart from any settings model.
class RawController : public EditorPageController {
public:
    using EditorPageController::EditorPageController;
    Bytes global, user, keys;
    int globalDecodes = 0;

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

EditorModelSpec keyboardSpec(const QString& factoryAsset)
{
    EditorModelSpec spec;
    spec.windowSize = {1400, 820};
    spec.globalSize = 19;
    spec.userSize = 3792;
    spec.presetFile = PresetFileSpec{
        474,
        "brx",
        ".brx",
        ".brx",
        [](int k) { return QStringLiteral("brenk-preset%1.brx").arg(k + 1); },
        [](int k) { return QStringLiteral("Preset %1").arg(k + 1); },
        "Export failed: could not read config",
        " B",
    };
    spec.factory = FactorySpec{factoryAsset, 3792, false, "Overwrites all 8 presets.", {{5, 0, 3792, {}, false}}, false};
    return spec;
}

class ControllerTest : public ::testing::Test {
protected:
    ControllerTest() : device("BRENK_7")
    {
        device.addArea(3, 256);
        device.addArea(4, 19);
        device.addArea(5, 3792);
        for (std::size_t i = 0; i < 3792; ++i)
            device.ram(5)[i] = static_cast<std::uint8_t>(i % 251);
        device.ram(4)[0] = 2;
        portId = device.attach(service, "BRENK");
    }

    RawController& open(EditorModelSpec spec)
    {
        page = std::make_unique<RawController>(std::move(spec), service, MidiPort{portId, "BRENK"},
                                               DesktopFilterDevice{"BRENK", "Palo1.png"});
        page->setUi(&ui);
        page->start();
        return *page;
    }

    RawController& openLoaded()
    {
        open(keyboardSpec(factoryPath(3792)));
        EXPECT_TRUE(waitUntil([&] { return !page->loading(); }));
        device.clearLog();
        return *page;
    }

    QString factoryPath(int size)
    {
        const QString path = dir.filePath(QStringLiteral("factory-%1.bin").arg(size));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(size, '\x11'));
        return path;
    }

    void settle(int ms = 30) { spin(ms); }

    ShortTimings timings;
    QTemporaryDir dir;
    FakeMidiPortService service;
    EmulatedDevice device;
    QString portId;
    ScriptedPageUi ui;
    std::unique_ptr<RawController> page;
};

TEST_F(ControllerTest, LoadConnectsIdentifiesChecksFirmwareAndReadsBothBlocks)
{
    auto& c = open(keyboardSpec(""));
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
    const Case cases[] = {
        {"reads refused", [&] { device.faults.wrongEcho = true; }, "Failed to read device config", true},
        {"silent device", [&] { device.faults.silent = true; }, "Failed to read device config", false},
        {"port held elsewhere", [&] { service.setBusy(portId, true); }, "The MIDI port is in use by another program.", false},
    };
    timing().pagePoll = Millis{0}; // a poll timer, if started, fires at every turn of the loop
    for (const Case& c : cases) {
        device.faults = {};
        service.setBusy(portId, false);
        c.arrange();
        auto& page = open(keyboardSpec(""));
        ASSERT_TRUE(waitUntil([&] { return !page.loading(); })) << c.what;
        EXPECT_EQ(page.errorText(), c.error) << c.what;
        EXPECT_EQ(page.firmwareVersion().has_value(), c.identified) << c.what;
        const auto requests = device.log().size();
        drainEvents();
        EXPECT_EQ(device.log().size(), requests) << c.what << ": no poll after a failed load";
    }
}

TEST_F(ControllerTest, ForcedFirmwareUpdateReadsNothing)
{
    ui.firmwareForced = true;
    timing().pagePoll = Millis{0}; // a poll timer, if started, fires at every turn of the loop
    auto& c = open(keyboardSpec(""));
    ASSERT_TRUE(waitUntil([&] { return ui.firmwareChecksEnded == 1; }));
    drainEvents();
    EXPECT_TRUE(c.loading());
    EXPECT_EQ(device.log().size(), 1u) << "only the identify";
}

TEST_F(ControllerTest, ClosingDuringTheFirmwareCheckStopsTheLoad)
{
    ui.holdFirmwareCheck = true;
    auto& c = open(keyboardSpec(""));
    ASSERT_TRUE(waitUntil([&] { return ui.firmwareChecks == 1; }));
    c.dispose();
    ui.releaseFirmwareCheck();
    drainEvents();
    EXPECT_EQ(device.log().size(), 1u);
    EXPECT_EQ(ui.rebuilds, 0);
}

TEST_F(ControllerTest, PollRebuildsOnlyWhenTheGlobalBlockChanged)
{
    auto& c = openLoaded();
    const int rebuilds = ui.rebuilds;
    ASSERT_TRUE(waitUntil([&] { return device.log().size() >= 3; }));
    EXPECT_EQ(ui.rebuilds, rebuilds) << "unchanged bytes do nothing";
    for (const auto& r : device.log())
        EXPECT_EQ(std::tie(r.area, r.length), std::make_tuple(4, 19LL)) << "the poll reads only the global block";

    device.setBytes(4, 0, {5}); // the user picks another preset on the hardware
    ASSERT_TRUE(waitUntil([&] { return c.global[0] == 5; }));
    EXPECT_EQ(ui.rebuilds, rebuilds + 1);
    EXPECT_EQ(c.currentIndex(), 5);
}

TEST_F(ControllerTest, AtMostOnePollInFlightAndNoneWhileBusy)
{
    auto& c = openLoaded();
    device.faults.delayMs = 120; // slower than the poll period
    settle(200);
    const auto inFlight = device.log().size();
    EXPECT_LE(inFlight, 2u);
    device.faults.delayMs = 0;

    // While an import waits for its file, nothing is busy; while it writes, polls are skipped.
    device.faults.delayMs = 100;
    const QString path = dir.filePath("p.brx");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(474, '\x22'));
    f.close();
    ui.openPath = path;
    settle(150);
    device.clearLog();
    c.importPreset();
    ASSERT_TRUE(waitUntil([&] { return c.busy(); }));
    c.importPreset(); // refused while the first runs
    c.factoryReset(); // refused too
    ASSERT_TRUE(waitUntil([&] { return !c.busy(); }, 3000));
    int writes = 0;
    for (const auto& r : device.log())
        writes += r.command == 0x22 ? 1 : 0;
    EXPECT_EQ(writes, 1);
}

// Where each kind of edit lands is checked through the keyboards' own cells (KeyboardEdits).
TEST_F(ControllerTest, ARefusedWriteSaysWriteFailed)
{
    auto& c = openLoaded();
    device.faults.refuse = true;
    AddrUnsigned8Data padCurve(3, 1);
    c.wGlob8(padCurve);
    ASSERT_TRUE(waitUntil([&] { return ui.toasts.contains("Write failed"); }));
}

TEST_F(ControllerTest, SaveCommitsThePresets)
{
    auto& c = openLoaded();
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
    const Case cases[] = {{"out", "out.brx"}, {"UP.BRX", "UP.BRX"}, {"x.brx.txt", "x.brx.txt.brx"}};
    for (const Case& k : cases) {
        ui.savePath = dir.filePath(k.chosen);
        c.exportPreset();
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(dir.filePath(k.written)); })) << k.written.toStdString();
        QFile file(dir.filePath(k.written));
        file.open(QIODevice::ReadOnly);
        EXPECT_EQ(toBytes(file.readAll()), device.bytes(5, 948, 474));
    }
    EXPECT_EQ(ui.saveTitle, "Export Preset 3");
    EXPECT_EQ(ui.saveDefaultName, "brenk-preset3.brx");
    EXPECT_EQ(ui.saveExtension, "brx");
    EXPECT_EQ(ui.toasts.last(), "Exported Preset 3");

    device.faults.refuse = true;
    ui.saveTitle.clear();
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
        if (page)
            page->dispose();
        auto spec = keyboardSpec(k.asset);
        open(spec);
        ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
        device.clearLog();
        ui.toasts.clear();
        ui.confirmAnswer = k.answer;
        page->factoryReset();
        drainEvents(); // the scripted dialog answers
        ASSERT_TRUE(waitUntil([&] { return !page->busy(); }));
        EXPECT_EQ(ui.toasts.isEmpty() ? QString() : ui.toasts.last(), k.toast) << k.what;
        bool wrote = false;
        for (const auto& r : device.log())
            wrote = wrote || r.command == 0x22;
        EXPECT_EQ(wrote, k.writes) << k.what;
    }
    EXPECT_EQ(ui.confirmTitle, "Revert to factory settings?");
    EXPECT_EQ(device.ram(5), Bytes(3792, 0x11));
    EXPECT_EQ(page->user, Bytes(3792, 0x11));
}

TEST_F(ControllerTest, TwoStepFactoryResetStopsAfterAFailedFirstWrite)
{
    auto spec = keyboardSpec(factoryPath(109));
    spec.globalSize = 19;
    spec.factory = FactorySpec{spec.factory->asset, 109, false, "",
                               {{4, 0, 16, {}, false}, {5, 16, 93, {}, true}}, true};
    device.faults.failWriteNumber = 1;
    auto& c = open(spec);
    ASSERT_TRUE(waitUntil([&] { return !c.loading(); }));
    device.clearLog();
    c.factoryReset();
    ASSERT_TRUE(waitUntil([&] { return !ui.toasts.isEmpty(); }));
    EXPECT_EQ(ui.toasts.last(), "Factory reset failed");
    ASSERT_EQ(device.log().size(), 1u);
    EXPECT_EQ(device.log()[0].area, 4);
}

TEST_F(ControllerTest, ClosingWithWritesQueuedSendsNothingMoreAndShowsNothing)
{
    auto& c = openLoaded();
    timing().pagePoll = Millis{3600000};
    AddrUnsigned8Data cell(1, 1);
    for (int i = 0; i < 5; ++i)
        c.wGlob8(cell);
    c.dispose(); // the first write is out, four wait in the queue
    drainEvents();
    EXPECT_EQ(device.log().size(), 1u) << "only the write sent before the close";
    EXPECT_TRUE(ui.toasts.isEmpty());
    page.reset(); // destroying the page with requests still waiting is safe too
    drainEvents();
}

TEST_F(ControllerTest, KeyBytePollDecodesTheFirstUserBytesOnTheirOwn)
{
    auto spec = keyboardSpec("");
    spec.poll = PollKind::GlobalAndKeyBytes;
    spec.keyBytes = 5;
    auto& c = open(spec);
    ASSERT_TRUE(waitUntil([&] { return !c.loading(); }));
    const int globalDecodes = c.globalDecodes;
    device.setBytes(5, 0, {9, 9, 9, 9, 9});
    ASSERT_TRUE(waitUntil([&] { return c.keys == Bytes(5, 9); }));
    EXPECT_EQ(c.globalDecodes, globalDecodes) << "the global block did not change";
    // A failed global read does not stop the key-byte read of the same poll.
    device.setBytes(5, 0, {8, 8, 8, 8, 8});
    device.ram(4).resize(10); // the global read now falls outside the area
    ASSERT_TRUE(waitUntil([&] { return c.keys == Bytes(5, 8); }));
}

TEST_F(ControllerTest, PresetPollRereadsTheUserBlockWhenThePresetChanged)
{
    auto spec = keyboardSpec("");
    spec.poll = PollKind::GlobalThenUserOnPresetChange;
    auto& c = open(spec);
    ASSERT_TRUE(waitUntil([&] { return !c.loading(); }));
    device.clearLog();
    device.setBytes(4, 5, {77}); // not the preset byte: no user read
    ASSERT_TRUE(waitUntil([&] { return c.global[5] == 77; }));
    for (const auto& r : device.log())
        EXPECT_EQ(r.area, 4);
    device.setBytes(5, 0, {200});
    device.setBytes(4, 0, {3});
    ASSERT_TRUE(waitUntil([&] { return !c.user.empty() && c.user[0] == 200; }));
}

} // namespace
