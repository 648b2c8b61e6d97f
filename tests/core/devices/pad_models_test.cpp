/*
 * Checks the byte layouts of the pad and mixer models. Each global block and each preset block
 * must put every cell at its own address, refuse blocks of any other size, and leave only the
 * listed bytes reaching no cell. Blocks come from the record_fields helpers, as a pattern with
 * bytes planted where needed, so each expected value is the byte at the cell's address. Other
 * tests check that index bytes out of range are used clamped while the cell keeps the stored byte,
 * and that fresh records already carry their addresses. A last test traces how a bank and a
 * physical pad reach a pad record.
 */
#include "core/devices/nimbo_pad_min/nimbo_pad_min_data.h"
#include "core/devices/zarn_mixer/zarn_mixer_data.h"
#include "core/devices/zarn_pad/zarn_pad_data.h"
#include "core/devices/zarn_pad_min/zarn_pad_min_data.h"
#include "support/record_fields.h"

#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

TEST(ZarnPadModel, GlobalBlockCells)
{
    ZarnPadGlobData glob;
    // Bytes 0 and 1 are the tempo, low first: 44 + 1 × 256 = 300; byte 7 is the signed transpose,
    // 240 − 256 = −16.
    const Bytes image = planted(12, {{0, 44}, {1, 1}, {7, 240}});
    ASSERT_TRUE(glob.setData(image));
    expectCells<ZarnPadGlobData>(glob, {
        {CELL(tempo), 0, 300},
        {CELL(swing), 2, patternByte(2)},
        {CELL(octave), 6, patternByte(6)},
        {CELL(transpose), 7, -16},
        {CELL(padCurve), 8, patternByte(8)},
        {CELL(preset), 10, patternByte(10)},
        {CELL(padBank), 11, patternByte(11)},
    });
    // The empty list means every byte of the image reaches some cell.
    expectCoverage(glob, image, {});

    // The transpose byte is two's complement: 127 stays, 128 becomes −128 and 255 becomes −1.
    for (const auto& [stored, value] : {std::pair{16, 16}, {127, 127}, {128, -128}, {255, -1}}) {
        Bytes bytes(12, 0);
        bytes[7] = static_cast<std::uint8_t>(stored);
        ASSERT_TRUE(glob.setData(bytes));
        EXPECT_EQ(glob.transpose.value, value) << "stored " << stored;
    }
}

TEST(ZarnPadModel, PresetCells)
{
    ZarnPadUsrListData list;
    // 8 presets of 3539 bytes. Each holds 5 buttons of 23 bytes (0–114), 16 encoders of 6 bytes
    // (115–210), then 128 pads of 26 bytes from 211, so 211 + 26 × 128 = 3539.
    const Bytes image = patterned(28312);
    ASSERT_TRUE(list.setData(image));
    const auto at = [](int addr) { return patternByte(addr); };
    expectCells<ZarnPadUsrListData>(list, {
        {CELL(presets[0].buttons[0].type), 0, at(0)},
        {CELL(presets[0].buttons[0].sys.length), 5, at(5)},
        {CELL(presets[0].buttons[0].ledMode), 22, at(22)},
        {CELL(presets[0].buttons[1].type), 23, at(23)},
        {CELL(presets[0].buttons[4].ledMode), 114, at(114)},
        {CELL(presets[0].encoders[0].type), 115, at(115)},
        {CELL(presets[0].encoders[0].curve), 116, at(116)},
        {CELL(presets[0].encoders[0].channel), 117, at(117)},
        {CELL(presets[0].encoders[15].values[2]), 210, at(210)},
        {CELL(presets[0].pads[0].type), 211, at(211)},
        {CELL(presets[0].pads[0].softLed), 219, at(219)},
        {CELL(presets[0].pads[0].sys.length), 220, at(220)},
        {CELL(presets[0].pads[127].sys.length), 211 + 26 * 127 + 9, at(211 + 26 * 127 + 9)},
        {CELL(presets[1].buttons[0].type), 3539, at(3539)},
        {CELL(presets[1].pads[0].type), 3750, at(3750)},
        {CELL(presets[1].pads[0].rgb[0]), 3755, at(3755)},
        {CELL(presets[7].pads[127].type), 7 * 3539 + 211 + 26 * 127, at(7 * 3539 + 211 + 26 * 127)},
    });
    // Button 4 starts at 92 and its length is at 97; the 16 sys bytes follow, so the last is at
    // 113, just before ledMode at 114.
    EXPECT_EQ(list.presets[0].buttons[4].sys.bytes[15], at(113));
    EXPECT_EQ(list.presets[7].pads[127].sys.bytes[15], at(28311)) << "the block's last byte";
    expectCoverage(list, image, {});
}

TEST(ZarnPadMinModel, GlobalAndPresetCells)
{
    ZarnPadMinGlobData glob;
    // Eight-byte global block; the preset sits at 7 and byte 6 reaches no cell.
    const Bytes globImage = planted(8, {{6, 99}});
    ASSERT_TRUE(glob.setData(globImage));
    EXPECT_EQ(glob.preset.addr, 7);
    expectCoverage(glob, globImage, {6});

    ZarnPadMinUsrListData list;
    // 4 presets of 2931 bytes: 112 pads of 26 bytes (0–2911), a 16-byte map at 2912, then padBank,
    // padCurve and padAftertouch. Byte 5859 = 2931 + 2928 is preset 1's padBank, planted with 200;
    // the cell keeps 200 as stored.
    const Bytes image = planted(11724, {{5859, 200}});
    ASSERT_TRUE(list.setData(image));
    const auto at = [](int addr) { return patternByte(addr); };
    expectCells<ZarnPadMinUsrListData>(list, {
        {CELL(presets[0].pads[0].type), 0, at(0)},
        {CELL(presets[0].pads[0].softLed), 8, at(8)},
        {CELL(presets[0].pads[1].type), 26, at(26)},
        {CELL(presets[0].pads[111].sys.length), 111 * 26 + 9, at(111 * 26 + 9)},
        {CELL(presets[0].map[0]), 2912, at(2912)},
        {CELL(presets[1].pads[0].type), 2931, at(2931)},
        {CELL(presets[1].map[0]), 5843, at(5843)},
        {CELL(presets[1].map[15]), 5858, at(5858)},
        {CELL(presets[1].padBank), 5859, 200},
        {CELL(presets[1].padCurve), 5860, at(5860)},
        {CELL(presets[1].padAftertouch), 5861, at(5861)},
        {CELL(presets[3].padAftertouch), 11723, at(11723)},
    });
    expectCoverage(list, image, {});
}

TEST(NimboPadMinModel, GlobalAndPresetCells)
{
    NimboPadMinGlobData glob;
    // Bytes 8 to 11 hold one pad bank per preset; bank 2 is planted with 5.
    const Bytes globImage = planted(12, {{10, 5}});
    ASSERT_TRUE(glob.setData(globImage));
    expectCells<NimboPadMinGlobData>(glob, {
        {CELL(preset), 7, patternByte(7)},
        {CELL(padBanks[0]), 8, patternByte(8)},
        {CELL(padBanks[2]), 10, 5},
        {CELL(padBanks[3]), 11, patternByte(11)},
    });
    expectCoverage(glob, globImage, {6});

    NimboPadMinUsrListData list;
    // 4 presets of 4723 bytes: 112 pads of 42 bytes (0–4703), a 16-byte map at 4704, an unused
    // byte at 4720, then padCurve and padAftertouch at 4721 and 4722.
    const Bytes image = patterned(18892);
    ASSERT_TRUE(list.setData(image));
    const auto at = [](int addr) { return patternByte(addr); };
    expectCells<NimboPadMinUsrListData>(list, {
        {CELL(presets[0].pads[0].sys.length), 9, at(9)},
        {CELL(presets[0].pads[1].type), 42, at(42)},
        {CELL(presets[0].map[0]), 4704, at(4704)},
        {CELL(presets[0].padCurve), 4721, at(4721)},
        {CELL(presets[1].pads[0].type), 4723, at(4723)},
        {CELL(presets[3].pads[111].sys.length), 3 * 4723 + 111 * 42 + 9, at(3 * 4723 + 111 * 42 + 9)},
        {CELL(presets[3].padAftertouch), 18891, at(18891)},
    });
    // The last pad starts at 3 × 4723 + 111 × 42 = 18831 with its length at +9, so sys byte 31 is
    // at 18831 + 10 + 31 = 18872.
    EXPECT_EQ(list.presets[3].pads[111].sys.bytes[31], at(18872));
    // The unused byte after each preset's map reaches no cell.
    expectCoverage(list, image, {4720, 4723 + 4720, 2 * 4723 + 4720, 18889});
}

TEST(ZarnMixerModel, GlobalAndModeCells)
{
    ZarnMixerGlobData glob;
    // The mixer's global block holds one mode byte; the two extra bytes offered here are accepted
    // and reach no field.
    ASSERT_TRUE(glob.setData({1, 7, 9}));
    EXPECT_EQ(fieldsOf(glob), (std::vector<Field>{{0, 1, 1}}));

    ZarnMixerUsrListData list;
    // 2 modes of 3141 bytes: 32 tracks of 71 bytes (0–2271), 11 globes of 71 (2272–3052), 8 knobs
    // of 6 (3053–3100) and 8 sliders of 5 (3101–3140).
    const Bytes image = patterned(6282);
    ASSERT_TRUE(list.setData(image));
    const auto at = [](int addr) { return patternByte(addr); };
    expectCells<ZarnMixerUsrListData>(list, {
        {CELL(presets[0].tracks[0].type), 0, at(0)},
        {CELL(presets[0].tracks[0].led), 70, at(70)},
        {CELL(presets[0].tracks[31].led), 2271, at(2271)},
        {CELL(presets[0].globes[0].type), 2272, at(2272)},
        {CELL(presets[0].globes[10].led), 3052, at(3052)},
        {CELL(presets[0].knobs[0].type), 3053, at(3053)},
        {CELL(presets[0].knobs[0].speed), 3054, at(3054)},
        {CELL(presets[0].knobs[7].values[2]), 3100, at(3100)},
        {CELL(presets[0].sliders[0].type), 3101, at(3101)},
        {CELL(presets[0].sliders[7].values[2]), 3140, at(3140)},
        {CELL(presets[1].tracks[9].type), 3780, at(3780)},
        {CELL(presets[1].tracks[9].led), 3850, at(3850)},
        {CELL(presets[1].knobs[0].type), 6194, at(6194)},
        {CELL(presets[1].sliders[7].values[2]), 6281, at(6281)},
    });
    // Globe 10 of mode 1 ends with its led at 3141 + 3052, so its sys byte 63 is the byte just
    // before.
    EXPECT_EQ(list.presets[1].globes[10].sys.bytes[63], at(3141 + 3052 - 1));
    expectCoverage(list, image, {});
}

namespace {

// Decodes a patterned block of the record's size, then offers blocks one byte short, one byte
// long and empty: each is refused and changes nothing.
template <typename Record>
void expectExactSize(const char* name, int size)
{
    SCOPED_TRACE(name);
    Record record;
    ASSERT_TRUE(record.setData(patterned(size)));
    const auto before = fieldsOf(record);
    // The wrong blocks are filled with 0x55 so that any partial decode would show as changed
    // fields.
    for (const int wrong : {size - 1, size + 1, 0}) {
        EXPECT_FALSE(record.setData(Bytes(static_cast<std::size_t>(wrong), 0x55))) << wrong << " bytes";
        EXPECT_EQ(fieldsOf(record), before) << wrong << " bytes";
    }
}

} // namespace

TEST(PadModels, DecodeOnlyBlocksOfTheirExactSize)
{
    expectExactSize<ZarnPadGlobData>("ZarnPad global", 12);
    expectExactSize<ZarnPadUsrListData>("ZarnPad presets", 28312);
    expectExactSize<ZarnPadMinGlobData>("ZarnPadMin global", 8);
    expectExactSize<ZarnPadMinUsrListData>("ZarnPadMin presets", 11724);
    expectExactSize<NimboPadMinGlobData>("NimboPadMin global", 12);
    expectExactSize<NimboPadMinUsrListData>("NimboPadMin presets", 18892);
    expectExactSize<ZarnMixerUsrListData>("ZarnMixer modes", 6282);

    ZarnMixerUsrListData modes;
    // A block of one mode's 3141 bytes is refused, and the record stays as freshly built.
    EXPECT_FALSE(modes.setData(patterned(3141))) << "one mode's configuration is not the block";
    EXPECT_EQ(fieldsOf(modes), fieldsOf(ZarnMixerUsrListData()));

    ZarnMixerGlobData mixer;
    // One byte is accepted; the empty block after it is refused and leaves mode 1 in place.
    ASSERT_TRUE(mixer.setData({1}));
    EXPECT_FALSE(mixer.setData({}));
    EXPECT_EQ(mixer.mode.value, 1) << "an empty global block changes nothing";
}

// An index byte the device reports out of range is used clamped; the cell keeps the stored byte.
TEST(PadModels, IndexBytesAreUsedClamped)
{
    struct Case {
        std::uint8_t stored;
        int zarnPad, smallPad, mixer;
    };
    // ZarnPad uses presets 0–7, both small pads 0–3 and the mixer modes 0–1; a stored byte is
    // clamped to that range, so 200 is used as 7, 3 and 1.
    const Case cases[] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {3, 3, 3, 1}, {4, 4, 3, 1},
                          {7, 7, 3, 1}, {8, 7, 3, 1}, {200, 7, 3, 1}, {255, 7, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.stored});
        ZarnPadGlobData pad;
        Bytes padBlock(12, 0);
        padBlock[10] = c.stored;
        ASSERT_TRUE(pad.setData(padBlock));
        EXPECT_EQ(pad.presetIndex(), c.zarnPad);
        EXPECT_EQ(pad.preset.value, c.stored);

        Bytes smallBlock(12, 0);
        smallBlock[7] = c.stored;
        ZarnPadMinGlobData min;
        // The min pad's global block is the first 8 bytes of the same 12, so both small pads see
        // the stored byte at 7.
        ASSERT_TRUE(min.setData(Bytes(smallBlock.begin(), smallBlock.begin() + 8)));
        EXPECT_EQ(min.presetIndex(), c.smallPad);
        NimboPadMinGlobData nimbo;
        ASSERT_TRUE(nimbo.setData(smallBlock));
        EXPECT_EQ(nimbo.presetIndex(), c.smallPad);

        ZarnMixerGlobData mixer;
        ASSERT_TRUE(mixer.setData({c.stored}));
        EXPECT_EQ(mixer.modeIndex(), c.mixer);
        EXPECT_EQ(mixer.mode.value, c.stored);
    }
}

// Fresh records already carry every cell's own address, so a write made before the first decode
// lands where it belongs.
TEST(PadModels, FreshRecordsHoldZerosAtTheirOwnAddresses)
{
    // Decoding a patterned block gives every field its address; with the values zeroed, that list
    // must equal a fresh record's fields, addresses included.
    const auto expectZerosAt = [](const auto& fresh, auto decoded, int size) {
        ASSERT_TRUE(decoded.setData(patterned(size)));
        auto expected = fieldsOf(decoded);
        for (auto& field : expected)
            std::get<2>(field) = 0;
        EXPECT_EQ(fieldsOf(fresh), expected);
    };
    expectZerosAt(ZarnPadGlobData(), ZarnPadGlobData(), 12);
    expectZerosAt(ZarnPadUsrListData(), ZarnPadUsrListData(), 28312);
    expectZerosAt(ZarnPadMinGlobData(), ZarnPadMinGlobData(), 8);
    expectZerosAt(ZarnPadMinUsrListData(), ZarnPadMinUsrListData(), 11724);
    expectZerosAt(NimboPadMinGlobData(), NimboPadMinGlobData(), 12);
    expectZerosAt(NimboPadMinUsrListData(), NimboPadMinUsrListData(), 18892);
    expectZerosAt(ZarnMixerGlobData(), ZarnMixerGlobData(), 1);
    expectZerosAt(ZarnMixerUsrListData(), ZarnMixerUsrListData(), 6282);
}

// A playing physical pad reaches pad record bank * 16 + pad of its bank, clamped to the 112 records;
// the bank comes from the preset (ZarnPadMin) or from the global block's entry of the current
// preset (NimboPadMin).
TEST(PadModels, SmallPadBanksAndMap)
{
    // The bank is clamped to 0–6 before the sum and the result to 0–111. So 2 × 16 + 3 = 35, and 7
    // × 16 + 15 = 127 becomes 111. Bank 200 is used as 6, giving 96, and bank −1 as 0, giving 4.
    for (const auto& [bank, physical, record] : {std::tuple{0, 0, 0}, {0, 15, 15}, {2, 3, 35}, {6, 15, 111},
                                                 {7, 15, 111}, {200, 0, 96}, {-1, 4, 4}}) {
        EXPECT_EQ(small_pad::padRecordOf(bank, physical), record) << bank << " " << physical;
    }

    ZarnPadMinUsrListData min;
    Bytes minBlock(11724, 0);
    // 2931 + 2928 is preset 1's padBank and 2 × 2931 + 2928 is preset 2's; 200 is used as 6.
    minBlock[2931 + 2928] = 200;
    minBlock[2 * 2931 + 2928] = 5;
    ASSERT_TRUE(min.setData(minBlock));
    EXPECT_EQ(min.presets[1].bankIndex(), 6);
    EXPECT_EQ(min.presets[2].bankIndex(), 5);
    EXPECT_EQ(min.presets[0].bankIndex(), 0);

    NimboPadMinGlobData nimbo;
    // Preset byte 9 is used as 3, so the bank comes from byte 11, 4. With preset 2 it comes from
    // byte 10, 5. With preset 3, byte 11 holds 40, used as 6.
    ASSERT_TRUE(nimbo.setData({0, 0, 0, 0, 0, 0, 0, /*preset*/ 9, 1, 2, 5, 4}));
    EXPECT_EQ(nimbo.bankIndex(), 4) << "preset 9 is used as preset 3";
    ASSERT_TRUE(nimbo.setData({0, 0, 0, 0, 0, 0, 0, /*preset*/ 2, 1, 2, 5, 40}));
    EXPECT_EQ(nimbo.bankIndex(), 5);
    ASSERT_TRUE(nimbo.setData({0, 0, 0, 0, 0, 0, 0, /*preset*/ 3, 1, 2, 5, 40}));
    EXPECT_EQ(nimbo.bankIndex(), 6);

    // Entry 0 gives −1; otherwise the function is the entry less one, capped at 7, so 1 gives 0
    // and both 9 and 255 give 7.
    for (const auto& [entry, function] : {std::pair{0, -1}, {1, 0}, {3, 2}, {8, 7}, {9, 7}, {255, 7}})
        EXPECT_EQ(small_pad::controlFunctionOf(AddrUnsigned8Data(entry)), function) << entry;
}
