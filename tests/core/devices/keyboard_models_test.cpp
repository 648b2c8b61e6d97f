/*
 * Checks that the Brenk, BrenkII and BrenkMini records read each cell from the right byte address
 * and with the right width and sign. Patterned or planted images, with chosen bytes overridden,
 * are decoded. Cells expected to equal patternByte(address) show which byte they came from.
 * expectCoverage then checks that the cells cover the image, except for the listed addresses.
 * Other tests cover short and long blocks, the key-only update, sysex bytes beyond the stated
 * length, and the addresses in fresh records.
 */
#include "core/devices/brenk/brenk_data.h"
#include "core/devices/brenkii/brenkii_data.h"
#include "core/devices/brenkmini/brenkmini_data.h"
#include "support/record_fields.h"

#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

TEST(BrenkModel, GlobalBlockCells)
{
    BrenkGlobData glob;
    // Bytes 6 and 7 set to 255 read back as 255, so those cells are unsigned. The tempo at 16
    // reads 0x2C then 0x01, low byte first, as 0x012C = 300.
    const Bytes image = planted(19, {{6, 255}, {7, 255}, {16, 0x2C}, {17, 0x01}});
    ASSERT_TRUE(glob.setData(image));
    expectCells<BrenkGlobData>(glob, {
        {CELL(preset), 0, patternByte(0)},
        {CELL(padAftertouch), 4, patternByte(4)},
        {CELL(shift.scaleType), 5, patternByte(5)},
        {CELL(shift.scaleRoot), 6, 255},
        {CELL(shift.chord), 7, 255},
        {CELL(arp.mode), 8, patternByte(8)},
        {CELL(arp.sync), 14, patternByte(14)},
        {CELL(arp.tempo), 16, 300},
        {CELL(port), 18, patternByte(18)},
    });
    // Byte 15 is the only byte of the 19-byte block that no cell reads.
    expectCoverage(glob, image, {15});
}

TEST(BrenkModel, PresetCells)
{
    BrenkUsrListData list;
    // Presets are 474 bytes apart, so preset 1's octave is at 474+1. 0xFD and 0xF4 read as −3 and
    // −12, and 0x80 at 7·474+2 reads as −128, so these cells are signed bytes.
    const Bytes image = planted(3792, {{475, 0xFD}, {476, 0xF4}, {3320, 0x80}});
    ASSERT_TRUE(list.setData(image));
    expectCells<BrenkUsrListData>(list, {
        {CELL(presets[0].key.channel), 0, patternByte(0)},
        {CELL(presets[0].key.keys[24]), 29, patternByte(29)},
        {CELL(presets[0].buttons[0].type), 30, patternByte(30)},
        {CELL(presets[0].buttons[2].sys.length), 175, patternByte(175)},
        {CELL(presets[0].knobs[0].type), 240, patternByte(240)},
        {CELL(presets[0].knobs[15].values[2]), 335, patternByte(335)},
        {CELL(presets[0].pads[15].rgb[2]), 463, patternByte(463)},
        {CELL(presets[0].pitch.channel), 464, patternByte(464)},
        {CELL(presets[0].mod.values[0]), 466, patternByte(466)},
        {CELL(presets[0].pedal.type), 469, patternByte(469)},
        {CELL(presets[1].key.octave), 475, -3},
        {CELL(presets[1].key.transpose), 476, -12},
        {CELL(presets[3].pads[2].type), 1774, patternByte(1774)},
        {CELL(presets[7].key.transpose), 3320, -128},
        {CELL(presets[7].pedal.values[2]), 3791, patternByte(3791)},
    });
    // The empty list means every byte of the preset list belongs to some cell.
    expectCoverage(list, image, {});
}

TEST(BrenkIIModel, PresetCells)
{
    BrenkIIUsrListData list;
    // BrenkII presets are 2504 bytes apart, so preset 1's octave and transpose are at 2505 and
    // 2506.
    const Bytes image = planted(20032, {{2505, 0xFD}, {2506, 0xF4}});
    ASSERT_TRUE(list.setData(image));
    expectCells<BrenkIIUsrListData>(list, {
        {CELL(presets[0].key.keys[24]), 29, patternByte(29)},
        {CELL(presets[0].knobs[0].type), 30, patternByte(30)},
        {CELL(presets[0].knobs[15].values[2]), 125, patternByte(125)},
        {CELL(presets[0].pads[0].type), 126, patternByte(126)},
        {CELL(presets[0].pads[31].rgb[2]), 2427, patternByte(2427)},
        {CELL(presets[0].pads[31].led), 2428, patternByte(2428)},
        {CELL(presets[0].pads[31].sys.length), 2429, patternByte(2429)},
        {CELL(presets[0].pitch.channel), 2494, patternByte(2494)},
        {CELL(presets[0].mod.values[2]), 2498, patternByte(2498)},
        {CELL(presets[0].pedal.type), 2499, patternByte(2499)},
        {CELL(presets[1].key.octave), 2505, -3},
        {CELL(presets[1].key.transpose), 2506, -12},
        {CELL(presets[3].pads[16].type), 8822, patternByte(8822)},
        {CELL(presets[7].pedal.values[2]), 20031, patternByte(20031)},
    });
    expectCoverage(list, image, {});

    BrenkIIGlobData glob;
    const Bytes globImage = patterned(19);
    ASSERT_TRUE(glob.setData(globImage));
    expectCoverage(glob, globImage, {15});
}

TEST(BrenkMiniModel, GlobalBlockCells)
{
    BrenkMiniGlobData glob;
    // The mini tempo occupies bytes 12 and 13 and is also read low byte first. Bytes 11 and 15 are
    // the only bytes left unread.
    const Bytes image = planted(16, {{2, 255}, {3, 255}, {12, 0x2C}, {13, 0x01}});
    ASSERT_TRUE(glob.setData(image));
    expectCells<BrenkMiniGlobData>(glob, {
        {CELL(keyCurve), 0, patternByte(0)},
        {CELL(shift.scaleType), 1, patternByte(1)},
        {CELL(shift.scaleRoot), 2, 255},
        {CELL(shift.chord), 3, 255},
        {CELL(arp.mode), 4, patternByte(4)},
        {CELL(arp.sync), 10, patternByte(10)},
        {CELL(arp.tempo), 12, 300},
        {CELL(port), 14, patternByte(14)},
    });
    expectCoverage(glob, image, {11, 15});
}

TEST(BrenkMiniModel, UserBlockCells)
{
    BrenkMiniUsrData usr;
    // The mini user block's octave and transpose are signed. Byte 76, between the knob type and
    // channel, is the only unread byte.
    const Bytes image = planted(93, {{1, 0xFD}, {2, 0xF4}});
    ASSERT_TRUE(usr.setData(image));
    expectCells<BrenkMiniUsrData>(usr, {
        {CELL(key.channel), 0, patternByte(0)},
        {CELL(key.octave), 1, -3},
        {CELL(key.transpose), 2, -12},
        {CELL(key.maxVelocity), 4, patternByte(4)},
        {CELL(button.type), 5, patternByte(5)},
        {CELL(button.values[2]), 9, patternByte(9)},
        {CELL(button.sys.length), 10, patternByte(10)},
        {CELL(knob.type), 75, patternByte(75)},
        {CELL(knob.channel), 77, patternByte(77)},
        {CELL(knob.values[2]), 80, patternByte(80)},
        {CELL(pitch.channel), 81, patternByte(81)},
        {CELL(pitch.speed), 82, patternByte(82)},
        {CELL(mod.channel), 83, patternByte(83)},
        {CELL(mod.speed), 84, patternByte(84)},
        {CELL(mod.values[0]), 85, patternByte(85)},
        {CELL(pedal.type), 88, patternByte(88)},
        {CELL(pedal.values[2]), 92, patternByte(92)},
    });
    expectCoverage(usr, image, {76});
}

namespace {

// Decodes a patterned block, then offers a block one byte short (nothing may change) and one
// longer than needed (its first bytes are decoded).
template <typename Record, typename Decode>
void expectSizeGuard(const char* name, int size, Decode decode)
{
    SCOPED_TRACE(name);
    Record record;
    ASSERT_TRUE(decode(record, patterned(size)));
    const auto before = fieldsOf(record);
    EXPECT_FALSE(decode(record, Bytes(static_cast<std::size_t>(size - 1), 0x55)));
    EXPECT_EQ(fieldsOf(record), before);

    Bytes longer(static_cast<std::size_t>(size) + 7, 0x55);
    longer.back() = 0x99;
    EXPECT_TRUE(decode(record, longer));
    for (const auto& [addr, width, value] : fieldsOf(record)) {
        if (addr < size) {
            EXPECT_EQ(value, width == 2 ? 0x5555 : 0x55) << "address " << addr;
        }
    }
}

// A generic lambda, so one expectSizeGuard call shape serves every record type.
const auto setData = [](auto& record, const Bytes& bytes) { return record.setData(bytes); };

} // namespace

TEST(KeyboardModels, DecodeOnlyBlocksOfAtLeastTheirSize)
{
    expectSizeGuard<BrenkGlobData>("Brenk global", 19, setData);
    expectSizeGuard<BrenkUsrListData>("Brenk presets", 3792, setData);
    expectSizeGuard<BrenkIIUsrListData>("BrenkII presets", 20032, setData);
    expectSizeGuard<BrenkMiniGlobData>("BrenkMini global", 16, setData);
    expectSizeGuard<BrenkMiniUsrData>("BrenkMini user", 93, setData);

    BrenkMiniUsrData usr;
    ASSERT_TRUE(usr.setData(patterned(93)));
    const auto before = fieldsOf(usr);
    // The key data takes five bytes, as the next test shows, so four are refused and the record is
    // left unchanged.
    EXPECT_FALSE(usr.setKeyData({1, 2, 3, 4}));
    EXPECT_EQ(fieldsOf(usr), before);
}

TEST(BrenkMiniModel, KeyDataReplacesOnlyTheKeyboardCells)
{
    BrenkMiniUsrData usr;
    ASSERT_TRUE(usr.setData(patterned(93)));
    const auto others = [](const BrenkMiniUsrData& u) {
        return std::make_tuple(fieldsOf(u.button), fieldsOf(u.knob), fieldsOf(u.pitch), fieldsOf(u.mod),
                               fieldsOf(u.pedal));
    };
    const auto before = others(usr);
    // The five key bytes fill addresses 0 to 4 in order. 0xFF and 0xF4 read as −1 and −12 in the
    // octave and transpose cells.
    ASSERT_TRUE(usr.setKeyData({2, 0xFF, 0xF4, 10, 120}));
    EXPECT_EQ(fieldsOf(usr.key), (std::vector<Field>{{0, 1, 2}, {1, 1, -1}, {2, 1, -12}, {3, 1, 10}, {4, 1, 120}}));
    EXPECT_EQ(others(usr), before);
}

TEST(KeyboardModels, SysexBytesPastTheCountAreKeptAsStored)
{
    Bytes brenk = patterned(3792);
    // Byte 35 is the sysex length of preset 0's first button, and its 64 sysex bytes follow from
    // 36. bytes[10] therefore comes from 46 and bytes[63] from 99, although the length is 2.
    brenk[35] = 2; // Play button of preset 1
    BrenkUsrListData list;
    ASSERT_TRUE(list.setData(brenk));
    EXPECT_EQ(list.presets[0].buttons[0].sys.length.value, 2);
    EXPECT_EQ(list.presets[0].buttons[0].sys.bytes[10], patternByte(46));
    EXPECT_EQ(list.presets[0].buttons[0].sys.bytes[63], patternByte(99));

    Bytes brenkII = patterned(20032);
    // A BrenkII pad keeps its sysex length at +9 and its bytes from +10. Preset 1's pad 0 bytes
    // start at 2504+136, even with a length of 0.
    brenkII[2504 + 126 + 9] = 0; // pad 1 of preset 2
    BrenkIIUsrListData listII;
    ASSERT_TRUE(listII.setData(brenkII));
    EXPECT_EQ(listII.presets[1].pads[0].sys.bytes[0], patternByte(2504 + 136));

    Bytes mini = patterned(93);
    mini[10] = 1;
    BrenkMiniUsrData usr;
    ASSERT_TRUE(usr.setData(mini));
    // The mini button's sysex bytes start at 11, so bytes[63] is read from 74.
    EXPECT_EQ(usr.button.sys.bytes[63], patternByte(74));
}

// Fresh records already carry every cell's own address, so a write made before the first decode
// lands where it belongs.
TEST(KeyboardModels, FreshRecordsHoldZerosAtTheirOwnAddresses)
{
    // Decodes a patterned image into a second record to learn each cell's address and width. It
    // then sets every value to zero and expects the fresh record to match exactly.
    const auto expectZerosAt = [](const auto& fresh, auto decoded, const Bytes& image) {
        ASSERT_TRUE(decoded.setData(image));
        auto expected = fieldsOf(decoded);
        for (auto& field : expected)
            std::get<2>(field) = 0;
        EXPECT_EQ(fieldsOf(fresh), expected);
    };
    expectZerosAt(BrenkGlobData(), BrenkGlobData(), patterned(19));
    expectZerosAt(BrenkUsrListData(), BrenkUsrListData(), patterned(3792));
    expectZerosAt(BrenkIIUsrListData(), BrenkIIUsrListData(), patterned(20032));
    expectZerosAt(BrenkMiniGlobData(), BrenkMiniGlobData(), patterned(16));
    expectZerosAt(BrenkMiniUsrData(), BrenkMiniUsrData(), patterned(93));
    // A spot check on two addresses that no decode has touched.
    EXPECT_EQ(BrenkUsrListData().presets[3].pads[2].type.addr, 1774);
    EXPECT_EQ(BrenkMiniGlobData().arp.tempo.addr, 12);
}
