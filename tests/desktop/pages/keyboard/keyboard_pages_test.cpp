/*
 * Tests the page controllers of the three 25-key keyboards without widgets, against emulated
 * devices on a fake port service with a scripted UI. A parameterised fixture builds the model's
 * controller and waits for its load. It then checks the order and extent of the block reads, and
 * what a factory reset writes and leaves uncommitted. Two plain tests check the exact write
 * command each edit sends, the BRENKMini sustain default, and what one poll takes over from the
 * hardware.
 */
#include "desktop/pages/keyboard/keyboard_controllers.h"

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

// One 25-key model as the tests drive it.
struct ModelCase {
    const char* name;
    KeyboardModel model;
    Bytes (*image)();
    int userChunks;
    long long globalSize; // the blocks as the device holds them
    long long userSize;
};

const ModelCase models[] = {
    {"BRENK", KeyboardModel::Brenk, brenkFactoryImage, 4, 19, 3792},
    {"BRENKII", KeyboardModel::BrenkII, brenkIIFactoryImage, 20, 19, 20032},
    {"BRENKMini", KeyboardModel::BrenkMini, brenkMiniFactoryImage, 1, 16, 93},
};

// GoogleTest calls this to print a parameter in failure messages, so a failing case is named by
// its model.
void PrintTo(const ModelCase& c, std::ostream* out)
{
    *out << c.name;
}

// Builds the controller class that belongs to the model. Any other model gets nullptr, so a caller
// that dereferences the result must pass one of the three keyboards.
std::unique_ptr<BlockEditorController> makeController(KeyboardModel model, MidiPortService& ports, const MidiPort& port,
                                                      const QString& name)
{
    const DesktopFilterDevice row{name, {}};
    switch (model) {
    case KeyboardModel::Brenk:
        return std::make_unique<BrenkPageController>(ports, port, row);
    case KeyboardModel::BrenkII:
        return std::make_unique<BrenkIIPageController>(ports, port, row);
    case KeyboardModel::BrenkMini:
        return std::make_unique<BrenkMiniPageController>(ports, port, row);
    default: // not a keyboard
        break;
    }
    return nullptr;
}

// Each instance attaches a device emulating its parameter's model under the model's name, then
// leaves building the controller to open(), so a test can act on the device before the load.
class KeyboardPages : public ::testing::TestWithParam<ModelCase>, public PageDevice {
protected:
    KeyboardPages() : PageDevice(QStringLiteral("%1_3").arg(GetParam().name))
    {
        configureEmulatedModel(device, GetParam().model);
        attach(QString::fromLatin1(GetParam().name));
    }

    BlockEditorController& open()
    {
        // The controller is kept in the fixture, so the reference returned below stays valid for
        // the whole test.
        page = makeController(GetParam().model, service, {portId, GetParam().name}, GetParam().name);
        // The UI is set before start() so that anything the load reports reaches the scripted UI.
        page->setUi(&ui);
        page->start();
        // EXPECT rather than ASSERT, since a helper returning a reference cannot use a fatal
        // assertion; a load that never ends shows as a failure here.
        EXPECT_TRUE(waitUntil([&] { return !page->loading(); }));
        return *page;
    }

    ScriptedPageUi ui;
    std::unique_ptr<BlockEditorController> page;
};

TEST_P(KeyboardPages, LoadReadsTheModelsBlocks)
{
    auto& c = open();
    EXPECT_FALSE(c.errorText());
    const auto& log = device.log();
    // The first log entry is not checked by this test; entry 1 is the global read and the
    // remaining entries are the user chunks.
    ASSERT_EQ(log.size(), static_cast<std::size_t>(2 + GetParam().userChunks));
    EXPECT_EQ(std::tie(log[1].area, log[1].address, log[1].length), std::make_tuple(4, 0LL, GetParam().globalSize));
    long long next = 0;
    // Each chunk must start where the one before it ended. For BRENKII, 20 chunks must add up to
    // 20032 bytes with no gap or overlap.
    for (std::size_t i = 2; i < log.size(); ++i) {
        EXPECT_EQ(std::tie(log[i].area, log[i].address), std::make_tuple(5, next)) << "chunk " << i - 2;
        next += log[i].length;
    }
    EXPECT_EQ(next, GetParam().userSize) << "the whole user block, in order";
    EXPECT_EQ(ui.firmwareKeySeen, GetParam().name);
}

TEST_P(KeyboardPages, FactoryResetWritesTheImageAndShowsIt)
{
    auto& c = open();
    device.clearLog();
    c.factoryReset();
    // The reset writes a whole image, so the wait allows 5000 ms instead of the default.
    ASSERT_TRUE(waitUntil([&] { return !ui.toasts.isEmpty(); }, 5000));
    EXPECT_EQ(ui.toasts.last(), "Factory restored. Click Save to make it persistent.");
    const Bytes image = GetParam().image();
    // On BRENKMini the image holds both blocks. Its first 16 bytes (the global size in the table)
    // go to area 4 and the rest goes to area 5, and both parsed blocks must then hold the factory
    // values. The other models' images are written to area 5 only.
    if (GetParam().model == KeyboardModel::BrenkMini) {
        EXPECT_EQ(device.ram(4), Bytes(image.begin(), image.begin() + 16));
        EXPECT_EQ(device.ram(5), Bytes(image.begin() + 16, image.end()));
        auto& mini = static_cast<BrenkMiniPageController&>(c);
        EXPECT_EQ(mini.usr.pedal.values[0].value, brenkMiniFactoryUser().pedal.values[0].value);
        EXPECT_EQ(mini.glob.arp.tempo.value, brenkMiniFactoryGlobal().arp.tempo.value);
    } else {
        EXPECT_EQ(device.ram(5), image);
    }
    // The reset only reaches RAM, so area 5's committed copy must still differ until Save.
    EXPECT_NE(device.committed(5), device.ram(5)) << "a reset is not committed";
}

INSTANTIATE_TEST_SUITE_P(Models, KeyboardPages, ::testing::ValuesIn(models),
                         [](const auto& info) { return std::string(info.param.name); });

// Edits of the larger keyboards, as the screens make them.
TEST(KeyboardEdits, CellsWriteAtTheirAddresses)
{
    ShortTimings timings;
    FakeMidiPortService service;
    EmulatedDevice brenk("BRENK_1");
    configureEmulatedModel(brenk, KeyboardModel::Brenk);
    // Byte 0 of area 4 selects the preset on show; 1 selects preset 2, so preset edits below land
    // in the second 474-byte preset.
    brenk.ram(4)[0] = 1; // preset 2 shown
    const QString id = brenk.attach(service, "BRENK");
    BrenkPageController page(service, {id, "BRENK"}, {"BRENK", {}});
    ScriptedPageUi ui;
    page.setUi(&ui);
    page.start();
    ASSERT_TRUE(waitUntil([&] { return !page.loading(); }));

    struct Case {
        const char* what;
        std::function<void()> edit;
        int area;
        long long address;
        Bytes bytes;
    };
    // Each case makes one edit and gives the single write (command 0x22) it must cause. The tempo
    // 300 is 0x012C, sent low byte first. An octave of -3 is the byte 0xFD, at 474 + 1 in preset
    // 2. The SysEx write starts at offset 35 of preset 2 with a length byte of 3 followed by the
    // three bytes.
    const Case cases[] = {
        {"pad curve 3", [&] { page.glob.padCurve.value = 3; page.wGlob8(page.glob.padCurve); }, 4, 1, {3}},
        {"tempo 300", [&] { page.glob.arp.tempo.value = 300; page.wGlob16(page.glob.arp.tempo); }, 4, 16, {0x2C, 0x01}},
        {"octave -3 in preset 2", [&] { page.preset().key.octave.value = -3; page.wUsr8(page.preset().key.octave); },
         5, 475, {0xFD}},
        {"sysex on Play of preset 2",
         [&] {
             auto& sys = page.preset().buttons[0].sys;
             page.writeSys(sys.length, sys.bytes, {1, 2, 3});
         },
         5, 474 + 35, {3, 1, 2, 3}},
    };
    for (const Case& k : cases) {
        brenk.clearLog();
        k.edit();
        // The write is sent asynchronously, so the test waits until a write appears in the log.
        ASSERT_TRUE(waitUntil([&] {
            for (const auto& r : brenk.log())
                if (r.command == 0x22)
                    return true;
            return false;
        })) << k.what;
        // Every write logged for the edit is checked, so a second write to another address would
        // fail the case.
        for (const auto& r : brenk.log()) {
            if (r.command != 0x22)
                continue;
            EXPECT_EQ(r.area, k.area) << k.what;
            EXPECT_EQ(r.address, k.address) << k.what;
            EXPECT_EQ(r.data, k.bytes) << k.what;
        }
    }
    // Only three SysEx bytes were written, so the slot after them must still be 0.
    EXPECT_EQ(page.preset().buttons[0].sys.bytes[3], 0);
}

TEST(KeyboardEdits, BrenkMiniSustainDefaultAndKeyPoll)
{
    ShortTimings timings;
    FakeMidiPortService service;
    EmulatedDevice mini("BRENKMINI_2");
    configureEmulatedModel(mini, KeyboardModel::BrenkMini);
    const QString id = mini.attach(service, "BRENKMINI");
    BrenkMiniPageController page(service, {id, "BRENKMINI"}, {"BRENKMini", {}});
    ScriptedPageUi ui;
    page.setUi(&ui);
    page.start();
    ASSERT_TRUE(waitUntil([&] { return !page.loading(); }));

    // The sustain default writes the five bytes 88..92 of area 5. The wait is on the last of them,
    // byte 92, so all of them have been sent when the checks run, and the parsed pedal value must
    // read 64 as written.
    page.setSustainDefault();
    ASSERT_TRUE(waitUntil([&] { return mini.ram(5)[92] == 127; }));
    EXPECT_EQ(mini.bytes(5, 88, 5), (Bytes{0, 0, 64, 0, 127}));
    EXPECT_EQ(page.usr.pedal.values[0].value, 64);

    // Keys changed on the hardware show; the sustain button's mode does not.
    mini.setBytes(5, 0, {2, 0xFF, 0xF4, 10, 120});
    // Bytes 1 and 2 are the octave and transpose (0xFF is -1, 0xF4 is -12), and byte 5 is the
    // sustain button's type. After one poll the keys take the new values while the button's type
    // stays 0.
    mini.setBytes(5, 5, {3});
    ASSERT_TRUE(pollOnce(page));
    EXPECT_EQ(page.usr.key.transpose.value, -12);
    EXPECT_EQ(page.usr.key.octave.value, -1);
    EXPECT_EQ(page.usr.button.type.value, 0);
}

} // namespace
