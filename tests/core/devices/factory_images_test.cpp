/*
 * Checks each factory-reset image under assets against the image built in code for the same
 * device. The bytes must be equal, and a mismatch message says how to regenerate the files. Each
 * image is then decoded with setData, and fieldsOf of the result must match the built-in default
 * records. Chosen cells must also hold known defaults at fixed byte addresses. Each expectCells
 * entry gives a field path, the address it decodes from and the value expected there.
 */
#include "core/devices/factory_defaults.h"
#include "support/record_fields.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

// Reads a whole image file. A failed open is recorded as a test failure, and the test goes on with
// what readAll returns, which the size checks then reject.
Bytes asset(const char* name)
{
    QFile file(factoryImagePath(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return toBytes(file.readAll());
}

constexpr const char* regenerate = "regenerate the images with quirrel_make_factory_images assets/bin";

} // namespace

TEST(FactoryImages, EachImageDecodesToItsDefaults)
{
    // 3792 bytes is the Brenk preset list: 8 presets of 474 bytes. The check is a lower bound
    // only, so the comparison with the built-in image decides the exact length.
    const Bytes brenk = asset("BRF.bin");
    EXPECT_GE(brenk.size(), 3792u);
    EXPECT_EQ(brenk, brenkFactoryImage()) << regenerate;
    BrenkUsrListData presets;
    ASSERT_TRUE(presets.setData(brenk));
    EXPECT_EQ(fieldsOf(presets), fieldsOf(brenkFactoryPresets()));

    // 20032 bytes are 8 BrenkII presets of 2504 bytes.
    const Bytes brenkII = asset("BIRF.bin");
    EXPECT_GE(brenkII.size(), 20032u);
    EXPECT_EQ(brenkII, brenkIIFactoryImage()) << regenerate;
    BrenkIIUsrListData presetsII;
    ASSERT_TRUE(presetsII.setData(brenkII));
    EXPECT_EQ(fieldsOf(presetsII), fieldsOf(brenkIIFactoryPresets()));

    const Bytes mini = asset("BMRF.bin");
    // The mini image is a 16-byte global block followed by a 93-byte user block. ASSERT stops the
    // test before the split below could index past a short buffer.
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
    // Preset 7's pedal at 3789 is 7·474+471, and its last value at 3791 is the final byte of the
    // list. The keys begin at byte 5, so keys[24] is at 29.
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
    // BrenkII knobs start at 30, 6 bytes each, with values at +3, so knob 15 is at 30+90+3. Pads
    // start at 126, 74 bytes each, with values at +2 and the sysex length at +9. Preset 7's pedal
    // is at 7·2504+2501.
    expectCells<BrenkIIUsrListData>(brenkII, {
        {CELL(presets[0].knobs[15].values[0]), 30 + 90 + 3, 29},
        {CELL(presets[0].pads[31].values[0]), 126 + 74 * 31 + 2, 67},
        {CELL(presets[0].pads[31].sys.length), 126 + 74 * 31 + 9, 0},
        {CELL(presets[7].pedal.values[0]), 20029, 64},
    });

    const Bytes mini = asset("BMRF.bin");
    BrenkMiniGlobData glob;
    // The whole 109-byte image is handed to the 16-byte global record. setData takes a longer
    // block and reads only its first bytes.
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
    // The user block is cut off after byte 16, so its cell addresses count from the start of that
    // block.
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

TEST(FactoryImages, PadAndMixerImagesHaveTheirExactSizesAndDecodeToTheirDefaults)
{
    const Bytes zarnPad = asset("ZPF.bin");
    // These sizes are exact: 8 ZarnPad presets of 3539 bytes, 4 ZarnPadMin presets of 2931 bytes,
    // and 2 mixer modes of 3141 bytes.
    ASSERT_EQ(zarnPad.size(), 28312u);
    EXPECT_EQ(zarnPad, zarnPadFactoryImage()) << regenerate;
    ZarnPadUsrListData pads;
    ASSERT_TRUE(pads.setData(zarnPad));
    EXPECT_EQ(fieldsOf(pads), fieldsOf(zarnPadFactoryPresets()));

    const Bytes zarnPadMin = asset("ZPPF.bin");
    ASSERT_EQ(zarnPadMin.size(), 11724u);
    EXPECT_EQ(zarnPadMin, zarnPadMinFactoryImage()) << regenerate;
    ZarnPadMinUsrListData smallPads;
    ASSERT_TRUE(smallPads.setData(zarnPadMin));
    EXPECT_EQ(fieldsOf(smallPads), fieldsOf(zarnPadMinFactoryPresets()));

    const Bytes mixer = asset("ZRM.bin");
    ASSERT_EQ(mixer.size(), 6282u);
    EXPECT_EQ(mixer, zarnMixerFactoryImage()) << regenerate;
    ZarnMixerUsrListData modes;
    ASSERT_TRUE(modes.setData(mixer));
    EXPECT_EQ(fieldsOf(modes), fieldsOf(zarnMixerFactoryModes()));

    // The global blocks a reset writes: tempo 120, swing 50, 1/16, sync and latch off, then on the
    // ZarnPad octave "3", no transposition, pad curve "2", aftertouch on, preset 1, bank A.
    EXPECT_EQ(zarnPadFactoryGlobalBlock(), (Bytes{120, 0, 50, 4, 0, 0, 2, 0, 1, 1, 0, 0}));
    // The ZarnPadMin block repeats the first six bytes of the ZarnPad block and ends with two zero
    // bytes.
    EXPECT_EQ(zarnPadMinFactoryGlobalBlock(), (Bytes{120, 0, 50, 4, 0, 0, 0, 0}));
}

TEST(FactoryImages, PadAndMixerDefaultsAtTheirPlaces)
{
    ZarnPadUsrListData pads;
    ASSERT_TRUE(pads.setData(asset("ZPF.bin")));
    // ZarnPad buttons are 23 bytes each from 0. Encoders start at 115 with 6 bytes each, so the
    // curve is at 116. Pads start at 211 with 26 bytes each. In the pads shown, the first value
    // equals the pad index, from pad 36 up to pad 127 of preset 7.
    expectCells<ZarnPadUsrListData>(pads, {
        {CELL(presets[0].buttons[0].type), 0, 0},
        {CELL(presets[0].buttons[0].values[0]), 2, 113},
        {CELL(presets[0].buttons[0].values[1]), 3, 127},
        {CELL(presets[0].buttons[4].values[0]), 4 * 23 + 2, 117},
        {CELL(presets[0].buttons[4].sys.length), 4 * 23 + 5, 0},
        {CELL(presets[0].encoders[0].curve), 116, 2},
        {CELL(presets[0].encoders[15].values[0]), 115 + 90 + 3, 29},
        {CELL(presets[0].encoders[15].values[2]), 210, 127},
        {CELL(presets[0].pads[0].channel), 212, 9},
        {CELL(presets[0].pads[0].values[0]), 213, 0},
        {CELL(presets[0].pads[0].rgb[0]), 216, 255},
        {CELL(presets[0].pads[36].values[0]), 211 + 26 * 36 + 2, 36},
        {CELL(presets[7].pads[127].values[0]), 7 * 3539 + 211 + 26 * 127 + 2, 127},
        {CELL(presets[7].pads[127].values[2]), 7 * 3539 + 211 + 26 * 127 + 4, 127},
    });

    ZarnPadMinUsrListData smallPads;
    ASSERT_TRUE(smallPads.setData(asset("ZPPF.bin")));
    // ZarnPadMin pads are 26 bytes each from 0, and 112 of them fill 2912 bytes. The map, bank,
    // curve and aftertouch follow at +2912, +2928, +2929 and +2930. Preset 1 therefore has them at
    // 2931+2912 = 5843 and onward.
    expectCells<ZarnPadMinUsrListData>(smallPads, {
        {CELL(presets[0].pads[0].channel), 1, 9},
        {CELL(presets[0].pads[111].values[0]), 111 * 26 + 2, 111},
        {CELL(presets[1].map[0]), 5843, 0},
        {CELL(presets[1].padBank), 5859, 2},
        {CELL(presets[1].padCurve), 5860, 1},
        {CELL(presets[3].padAftertouch), 11723, 1},
    });

    ZarnMixerUsrListData modes;
    ASSERT_TRUE(modes.setData(asset("ZRM.bin")));
    // Mixer tracks and globes are 71 bytes each, with the track LED at +70 and globes starting at
    // 2272. Knobs start at 3053 and sliders at 3101, 5 bytes each. The second mode begins at 3141,
    // so its addresses are the first mode's plus 3141, and 6281 is its final slider byte.
    expectCells<ZarnMixerUsrListData>(modes, {
        {CELL(presets[0].tracks[9].type), 639, 5},
        {CELL(presets[0].tracks[9].values[0]), 641, 10},
        {CELL(presets[0].globes[0].values[0]), 2274, 32},
        {CELL(presets[0].sliders[3].type), 3101 + 15, 2},
        {CELL(presets[0].sliders[3].channel), 3101 + 16, 3},
        {CELL(presets[1].tracks[9].type), 3780, 1},
        {CELL(presets[1].tracks[9].channel), 3781, 2},
        {CELL(presets[1].tracks[9].values[0]), 3782, 103},
        {CELL(presets[1].tracks[9].led), 3850, 0},
        {CELL(presets[1].globes[10].values[0]), 3141 + 2272 + 710 + 2, 116},
        {CELL(presets[1].knobs[0].values[0]), 6194 + 3, 14},
        {CELL(presets[1].sliders[7].values[0]), 3141 + 3101 + 35 + 2, 29},
        {CELL(presets[1].sliders[7].values[2]), 6281, 127},
    });
}
