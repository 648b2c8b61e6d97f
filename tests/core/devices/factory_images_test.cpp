#include "core/devices/factory_defaults.h"
#include "support/record_fields.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

Bytes asset(const char* name)
{
    QFile file(QString::fromLatin1(factoryImageFolder) + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return toBytes(file.readAll());
}

constexpr const char* regenerate = "regenerate the images with quirrel_make_factory_images assets/bin";

} // namespace

TEST(FactoryImages, EachImageDecodesToItsDefaults)
{
    const Bytes brenk = asset("BRF.bin");
    EXPECT_GE(brenk.size(), 3792u);
    EXPECT_EQ(brenk, brenkFactoryImage()) << regenerate;
    BrenkUsrListData presets;
    ASSERT_TRUE(presets.setData(brenk));
    EXPECT_EQ(fieldsOf(presets), fieldsOf(brenkFactoryPresets()));

    const Bytes brenkII = asset("BIRF.bin");
    EXPECT_GE(brenkII.size(), 20032u);
    EXPECT_EQ(brenkII, brenkIIFactoryImage()) << regenerate;
    BrenkIIUsrListData presetsII;
    ASSERT_TRUE(presetsII.setData(brenkII));
    EXPECT_EQ(fieldsOf(presetsII), fieldsOf(brenkIIFactoryPresets()));

    const Bytes mini = asset("BMRF.bin");
    ASSERT_GE(mini.size(), 109u);
    EXPECT_EQ(mini, brenkMiniFactoryImage()) << regenerate;
    BrenkMiniGlobData glob;
    BrenkMiniUsrData usr;
    ASSERT_TRUE(glob.setData(Bytes(mini.begin(), mini.begin() + 16)));
    ASSERT_TRUE(usr.setData(Bytes(mini.begin() + 16, mini.end())));
    EXPECT_EQ(fieldsOf(glob), fieldsOf(brenkMiniFactoryGlobal()));
    EXPECT_EQ(fieldsOf(usr), fieldsOf(brenkMiniFactoryUser()));
}

TEST(FactoryImages, DefaultsAtTheirPlaces)
{
    BrenkUsrListData brenk;
    ASSERT_TRUE(brenk.setData(asset("BRF.bin")));
    expectCells<BrenkUsrListData>(brenk, {
        {CELL(presets[0].key.channel), 0, 0},
        {CELL(presets[0].key.maxVelocity), 4, 127},
        {CELL(presets[0].key.keys[0]), 5, 48},
        {CELL(presets[0].key.keys[24]), 29, 72},
        {CELL(presets[0].buttons[0].type), 30, 0},
        {CELL(presets[0].buttons[0].values[0]), 32, 115},
        {CELL(presets[0].buttons[2].sys.length), 175, 0},
        {CELL(presets[0].knobs[0].values[0]), 243, 14},
        {CELL(presets[0].knobs[15].values[2]), 335, 127},
        {CELL(presets[0].pads[0].channel), 337, 9},
        {CELL(presets[0].pads[0].values[0]), 338, 36},
        {CELL(presets[0].pads[15].values[0]), 458, 51},
        {CELL(presets[0].pads[0].rgb[0]), 341, 255},
        {CELL(presets[0].mod.values[0]), 466, 1},
        {CELL(presets[7].pedal.values[0]), 3789, 64},
        {CELL(presets[7].pedal.values[2]), 3791, 127},
    });

    BrenkIIUsrListData brenkII;
    ASSERT_TRUE(brenkII.setData(asset("BIRF.bin")));
    expectCells<BrenkIIUsrListData>(brenkII, {
        {CELL(presets[0].knobs[15].values[0]), 30 + 90 + 3, 29},
        {CELL(presets[0].pads[31].values[0]), 126 + 74 * 31 + 2, 67},
        {CELL(presets[0].pads[31].sys.length), 126 + 74 * 31 + 9, 0},
        {CELL(presets[7].pedal.values[0]), 20029, 64},
    });

    const Bytes mini = asset("BMRF.bin");
    BrenkMiniGlobData glob;
    ASSERT_TRUE(glob.setData(mini));
    expectCells<BrenkMiniGlobData>(glob, {
        {CELL(keyCurve), 0, 1},
        {CELL(shift.scaleRoot), 2, 255},
        {CELL(shift.chord), 3, 255},
        {CELL(arp.mode), 4, 0},
        {CELL(arp.gate), 6, 50},
        {CELL(arp.swing), 7, 50},
        {CELL(arp.time), 9, 2},
        {CELL(arp.tempo), 12, 120},
        {CELL(port), 14, 0},
    });
    BrenkMiniUsrData usr;
    ASSERT_TRUE(usr.setData(Bytes(mini.begin() + 16, mini.end())));
    expectCells<BrenkMiniUsrData>(usr, {
        {CELL(key.maxVelocity), 4, 127},
        {CELL(button.values[0]), 7, 64},
        {CELL(knob.values[0]), 78, 14},
        {CELL(mod.values[0]), 85, 1},
        {CELL(pedal.values[0]), 90, 64},
        {CELL(pedal.values[2]), 92, 127},
    });
}
