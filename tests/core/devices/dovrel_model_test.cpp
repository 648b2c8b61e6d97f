/*
 * Tests how the global block and the preset records decode into address-tagged cells. Each test
 * builds a byte image with the test-support helpers and feeds it to setData. It then compares
 * cells against their absolute addresses and bytes through expectCells, fieldsOf and
 * expectCoverage. DovrelUsrData holds eight records laid end to end, so a cell's address is its
 * record index × 18915 plus its offset; the global block is 100 bytes.
 */
#include "core/devices/dovrel/dovrel_data.h"
#include "support/record_fields.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

using namespace quirrel;
using namespace quirrel::test;

namespace {

// Inclusive at both ends: range(38, 45) has eight members.
std::set<int> range(int first, int last)
{
    std::set<int> out;
    for (int i = first; i <= last; ++i)
        out.insert(i);
    return out;
}

Bytes recordOf(const Bytes& area, int index)
{
    // Records lie end to end, so record 3 starts at 3 × 18915 = 56745; the area must hold the
    // whole record.
    const auto from = area.begin() + static_cast<long long>(index) * DovrelLayout::presetSize;
    return Bytes(from, from + DovrelLayout::presetSize);
}

} // namespace

TEST(DovrelModel, GlobalBlockCells)
{
    // Both tempos of the performance parts and pattern 5's tempo hold 300 (0x2C 0x01).
    const Bytes image = planted(100, {{14, 0x2C}, {15, 0x01}, {20, 0x2C}, {21, 0x01}, {56, 0x2C}, {57, 0x01}});
    DovrelGlobData glob;
    ASSERT_TRUE(glob.setData(image));
    // u16 reads two bytes, low byte first, for the tempo cells not planted with 300.
    const auto p = [](int i) { return patternByte(i); };
    const auto u16 = [](int i) { return patternByte(i) + 256 * patternByte(i + 1); };
    // seq.modes take 30 to 37, and seq.tempos take two bytes each from 46, so tempos[5] is 46 + 2
    // × 5 = 56. Gates then take 62 to 69, swings 70 to 77 and times 78 to 85.
    expectCells<DovrelGlobData>(glob, {
        {CELL(preset), 0, p(0)},
        {CELL(padAftertouch), 3, p(3)},
        {CELL(faderBank), 5, p(5)},
        {CELL(knobBank), 7, p(7)},
        {CELL(arp.sync), 8, p(8)},
        {CELL(arp.time), 13, p(13)},
        {CELL(arp.tempo), 14, 300},
        {CELL(arp.latch), 16, p(16)},
        {CELL(repeat.gate), 18, p(18)},
        {CELL(repeat.tempo), 20, 300},
        {CELL(repeat.time), 22, p(22)},
        {CELL(repeat.latch), 23, p(23)},
        {CELL(shift.scale), 24, p(24)},
        {CELL(shift.chordType), 27, p(27)},
        {CELL(seq.pattern), 29, p(29)},
        {CELL(seq.modes[0]), 30, p(30)},
        {CELL(seq.modes[5]), 35, p(35)},
        {CELL(seq.modes[7]), 37, p(37)},
        {CELL(seq.tempos[0]), 46, u16(46)},
        {CELL(seq.tempos[5]), 56, 300},
        {CELL(seq.tempos[7]), 60, u16(60)},
        {CELL(seq.gates[5]), 67, p(67)},
        {CELL(seq.swings[5]), 75, p(75)},
        {CELL(seq.times[0]), 78, p(78)},
        {CELL(seq.times[5]), 83, p(83)},
        {CELL(seq.times[7]), 85, p(85)},
        {CELL(pedal.type), 86, p(86)},
        {CELL(pedal.channel), 87, p(87)},
        {CELL(pedal.values[0]), 88, p(88)},
        {CELL(pedal.values[2]), 90, p(90)},
        {CELL(seqSoft), 98, p(98)},
        {CELL(drumTrack), 99, p(99)},
    });
    // Addresses no field reads; expectCoverage checks that every other byte reaches a field.
    std::set<int> gaps{4, 17, 28};
    gaps.merge(range(38, 45));
    gaps.merge(range(91, 97));
    expectCoverage(glob, image, gaps);
}

TEST(DovrelModel, GlobalBlockLengths)
{
    struct Case {
        int length;
        bool decoded;
        bool flagAndTrack; // seqSoft and drumTrack replaced
    };
    // The cases expect 0 and 91 bytes to be refused, and 92 to 99 to decode all but seqSoft and
    // drumTrack, even at 99, where byte 98 is present. 100 or more replace everything, and extra
    // bytes are ignored.
    const Case cases[] = {{0, false, false}, {91, false, false}, {92, true, false},
                          {95, true, false}, {99, true, false}, {100, true, true}, {107, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        DovrelGlobData glob;
        ASSERT_TRUE(glob.setData(patterned(100)));
        const auto before = fieldsOf(glob);
        // Filling with 0x55 makes replaced cells recognisable: 0x55 for one byte, 0x5555 for two.
        EXPECT_EQ(glob.setData(Bytes(static_cast<std::size_t>(c.length), 0x55)), c.decoded);
        for (const auto& [addr, width, value] : fieldsOf(glob)) {
            const bool tail = addr >= DovrelLayout::Global::seqSoft;
            const bool replaced = tail ? c.flagAndTrack : c.decoded;
            const std::int64_t fresh = width == 2 ? 0x5555 : 0x55;
            const auto old = std::find_if(before.begin(), before.end(), [&](const Field& f) { return std::get<0>(f) == addr; });
            EXPECT_EQ(value, replaced ? fresh : std::get<2>(*old)) << "address " << addr;
        }
    }
}

TEST(DovrelModel, ReadersClampWhatTheyUseAsAnIndex)
{
    struct Case {
        std::uint8_t preset, pattern, mode5, drumTrack;
        int presetIndex, patternIndex, modeOfPattern5, trackIndex;
    };
    // Cells keep the raw byte, but the readers clamp: preset and pattern to 7, pattern 5's mode to
    // 2 and the drum track to 15, so 9 reads as 7 and 16 as 15.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 0},
        {7, 7, 2, 15, 7, 7, 2, 15},
        {9, 8, 5, 16, 7, 7, 2, 15},
        {255, 255, 255, 255, 7, 7, 2, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.preset});
        Bytes image(100, 0);
        image[0] = c.preset;
        image[29] = c.pattern;
        image[35] = c.mode5;
        image[99] = c.drumTrack;
        DovrelGlobData glob;
        ASSERT_TRUE(glob.setData(image));
        EXPECT_EQ(glob.preset.value, c.preset) << "the cell keeps the byte as read";
        EXPECT_EQ(currentPresetIndex(glob), c.presetIndex);
        EXPECT_EQ(currentPatternIndex(glob), c.patternIndex);
        EXPECT_EQ(patternModeOf(glob, 5), c.modeOfPattern5);
        EXPECT_EQ(currentDrumTrack(glob), c.trackIndex);
    }
}

TEST(DovrelModel, PresetRecordCells)
{
    // Allocated on the heap, since the object holds cells for all eight records.
    auto usr = std::make_unique<DovrelUsrData>();
    const Bytes area = patterned(DovrelLayout::userSize);
    // Only record 3 is decoded, yet its cells report absolute addresses from b = 56745.
    ASSERT_TRUE(usr->setData(3, recordOf(area, 3)));
    const int b = 3 * 18915;
    const auto p = [&](int offset) { return patternByte(b + offset); };
    // Pads start at offset 278 and take 74 bytes each, so pads[10].color[0] is 56745 + 278 + 740 +
    // 5 = 57768. Key-step rows are 109 wide, so keySteps[63].rows[108] is at offset 3747 + 63 ×
    // 109 + 108 = 10722.
    expectCells<DovrelUsrData>(*usr, {
        {CELL(presets[3].key.keys[0]), b + 5, p(5)},
        {CELL(presets[3].key.keys[36]), b + 41, p(41)},
        {CELL(presets[3].buttons[0].type), b + 42, p(42)},
        {CELL(presets[3].buttons[1].sys.length), b + 117, p(117)},
        {CELL(presets[3].encoders[0].type), b + 182, p(182)},
        {CELL(presets[3].encoders[15].values[2]), b + 277, p(277)},
        {CELL(presets[3].pads[0].type), b + 278, p(278)},
        {CELL(presets[3].pads[10].color[0]), 57768, p(278 + 740 + 5)},
        {CELL(presets[3].pads[31].led), b + 2580, p(2580)},
        {CELL(presets[3].pads[31].sys.length), b + 2581, p(2581)},
        {CELL(presets[3].faders[0].type), b + 2646, p(2646)},
        {CELL(presets[3].faders[7].values[2]), b + 2685, p(2685)},
        {CELL(presets[3].pitch.channel), b + 2686, p(2686)},
        {CELL(presets[3].mod.channel), b + 2687, p(2687)},
        {CELL(presets[3].mod.values[2]), b + 2690, p(2690)},
        {CELL(presets[3].drums[0].note), b + 2691, p(2691)},
        {CELL(presets[3].drums[0].steps[0]), b + 2692, p(2692)},
        {CELL(presets[3].drums[0].channel), b + 2756, p(2756)},
        {CELL(presets[3].drums[15].channel), b + 3746, p(3746)},
        {CELL(presets[3].keySteps[0].rows[0]), b + 3747, p(3747)},
        {CELL(presets[3].keySteps[63].rows[108]), b + 10722, p(10722)},
        {CELL(presets[3].liveSteps[0].onNotes[0]), b + 10723, p(10723)},
        {CELL(presets[3].liveSteps[0].offNotes[0]), b + 10733, p(10733)},
        {CELL(presets[3].liveSteps[0].velocities[9]), b + 10752, p(10752)},
        {CELL(presets[3].liveSteps[0].reserved1), b + 10753, p(10753)},
        {CELL(presets[3].liveSteps[255].reserved2), b + 18914, p(18914)},
    });
    // The 64 sys bytes follow the length byte at 117, running from 118 to 181.
    const auto& sys = usr->presets[3].buttons[1].sys;
    EXPECT_EQ(sys.bytes[0], p(118));
    EXPECT_EQ(sys.bytes[63], p(181)) << "the buffer is copied whole, whatever the count";
    // loaded is set only for the record that was decoded.
    EXPECT_TRUE(usr->presets[3].loaded);
    EXPECT_FALSE(usr->presets[2].loaded);
    EXPECT_FALSE(usr->presets[4].loaded);
}

// All eight records decoded from one area: every byte reaches exactly one field but the five
// leading bytes of each record.
TEST(DovrelModel, EveryRecordCoversItsBytes)
{
    auto usr = std::make_unique<DovrelUsrData>();
    const Bytes area = patterned(DovrelLayout::userSize);
    std::set<int> gaps;
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(usr->setData(i, recordOf(area, i)));
        // The five leading bytes of each record: offsets 0 to 4 from the record's start.
        gaps.merge(range(i * 18915, i * 18915 + 4));
    }
    expectCoverage(*usr, area, gaps);
}

TEST(DovrelModel, RecordsDecodeOnlyWholeRecordsAtValidIndices)
{
    auto usr = std::make_unique<DovrelUsrData>();
    // Record 1 is loaded first, so each refused call can be checked to change nothing.
    ASSERT_TRUE(usr->setData(1, patterned(18915)));
    const auto before = fieldsOf(*usr);
    struct Case {
        int index;
        int length;
    };
    // Short by one, empty, far too short, one past the last index, and negative: each is refused,
    // changes no field and leaves record 2 unloaded.
    for (const Case c : {Case{1, 18914}, Case{1, 0}, Case{2, 100}, Case{8, 18915}, Case{-1, 18915}}) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.length);
        EXPECT_FALSE(usr->setData(c.index, Bytes(static_cast<std::size_t>(c.length), 0x55)));
        EXPECT_EQ(fieldsOf(*usr), before);
        EXPECT_FALSE(usr->presets[2].loaded);
    }
    // Nine surplus bytes, the last marked 0x99: the record still decodes and the last field reads
    // 0x55, so the surplus is ignored.
    Bytes longer(18915 + 9, 0x55);
    longer.back() = 0x99;
    ASSERT_TRUE(usr->setData(2, longer));
    EXPECT_TRUE(usr->presets[2].loaded);
    EXPECT_EQ(usr->presets[2].liveSteps[255].reserved2.value, 0x55);
}

// Fresh records are not loaded, yet every cell already carries its own address, so a write taken
// from one would still land inside its own record.
TEST(DovrelModel, FreshRecordsHoldZerosAtTheirOwnAddresses)
{
    // The expected fields are the decoded ones with values set to 0, so the addresses must match
    // exactly.
    const auto expectZerosAt = [](const auto& fresh, auto& decoded) {
        auto expected = fieldsOf(decoded);
        for (auto& field : expected)
            std::get<2>(field) = 0;
        EXPECT_EQ(fieldsOf(fresh), expected);
    };
    DovrelGlobData glob;
    ASSERT_TRUE(glob.setData(patterned(100)));
    expectZerosAt(DovrelGlobData(), glob);

    auto fresh = std::make_unique<DovrelUsrData>();
    auto decoded = std::make_unique<DovrelUsrData>();
    const Bytes area = patterned(DovrelLayout::userSize);
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(decoded->setData(i, recordOf(area, i)));
        EXPECT_FALSE(fresh->presets[static_cast<std::size_t>(i)].loaded);
    }
    expectZerosAt(*fresh, *decoded);
    // The sys buffers start zero-filled too.
    EXPECT_EQ(fresh->presets[7].pads[0].sys.bytes, decltype(fresh->presets[7].pads[0].sys.bytes){});
}

TEST(DovrelModel, ChordTypesFollowTheStoredChord)
{
    namespace v = dovrel_values;
    // Chords 0 and 1 have four types; every other stored value, even out of range or negative, has
    // two.
    for (const std::int64_t chord : {0, 1})
        EXPECT_EQ(v::chordTypes(chord).size(), 4u) << chord;
    for (const std::int64_t chord : {2, 3, 4, 255, -1})
        EXPECT_EQ(v::chordTypes(chord).size(), 2u) << chord;
    EXPECT_STREQ(v::labelOf(v::chordTypes(0), 3), "11th");
    // labelOf gives nullptr for an index past the list or below 0.
    EXPECT_EQ(v::labelOf(v::chordTypes(2), 2), nullptr);
    EXPECT_EQ(v::labelOf(v::divisions(), -1), nullptr);
    EXPECT_STREQ(v::labelOf(v::drumChannels(), 15), "Ch 16");
    EXPECT_STREQ(v::labelOf(v::presets(), 7), "Preset 8");
}
