/*
 * Checks how sequencer update messages edit the drum and key grids of a Dovrel pattern record, how
 * such messages are picked out of a raw MIDI packet, and how a packet reaches only the record of
 * the current pattern. Each record is built from zero bytes with chosen offsets set. One copy is
 * then edited and compared field by field with an untouched copy, so each case lists just the
 * bytes that changed with their new values. Records default to index 0, so record offsets and
 * device addresses agree.
 */
#include "core/devices/dovrel/dovrel_seq_edits.h"
#include "support/record_fields.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace quirrel;
using namespace quirrel::test;
using namespace quirrel::dovrel_seq;

namespace {

using Offsets = std::map<int, int>; // record offset -> byte

// Drum track t starts at offset 2691 + 66 t with its note byte, and its 64 step bytes follow from
// the next byte; drumStep(3, 7) is 2691 + 198 + 1 + 7 = 2897.
constexpr int drumStep(int track, int step) { return 2691 + 66 * track + 1 + step; }
constexpr int drumNote(int track) { return 2691 + 66 * track; }
// Key step s holds 109 row bytes from 3747 + 109 s, so keyRow(5, 48) is 3747 + 545 + 48 = 4340.
constexpr int keyRow(int step, int row) { return 3747 + 109 * step + row; }

// The record's bytes that differ between two decodes of the same record.
Offsets changes(const DovrelUsr& before, const DovrelUsr& after)
{
    // Both lists come from the same record type and are walked by index, so entry i names the same
    // field in each; a changed field is keyed by its offset with its new value, so a cleared byte
    // shows up as 0.
    const auto a = fieldsOf(before);
    const auto b = fieldsOf(after);
    Offsets out;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::get<2>(a[i]) != std::get<2>(b[i]))
            out[std::get<0>(b[i])] = static_cast<int>(std::get<2>(b[i]));
    }
    return out;
}

// Record 0 (so addresses are offsets) loaded from zeros with some bytes set.
std::unique_ptr<DovrelUsrData> loadedWith(const Offsets& bytes, int index = 0)
{
    // The buffer is a whole record of zeros, so every offset not listed reads as 0 after loading.
    auto usr = std::make_unique<DovrelUsrData>();
    Bytes record(DovrelLayout::presetSize, 0);
    for (const auto& [at, b] : bytes)
        record[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(b);
    usr->setData(index, record);
    return usr;
}

Offsets allDrumSteps(int value, int track = -1)
{
    // A negative track selects all 16 tracks; note bytes are left out, so only step bytes are set.
    Offsets out;
    for (int t = 0; t < 16; ++t)
        for (int s = 0; s < 64; ++s)
            if (track < 0 || track == t)
                out[drumStep(t, s)] = value;
    return out;
}

Offsets allKeyRows(int value, int step = -1)
{
    Offsets out;
    for (int s = 0; s < 64; ++s)
        for (int r = 0; r < 109; ++r)
            if (step < 0 || step == s)
                out[keyRow(s, r)] = value;
    return out;
}

Offsets merged(Offsets a, const Offsets& b)
{
    // std::map::insert skips keys already present, so on a clash the value in a wins.
    a.insert(b.begin(), b.end());
    return a;
}

} // namespace

TEST(DovrelSeqEdits, UpdatesChangeThePatternRecord)
{
    struct Case {
        const char* name;
        Offsets before;
        Bytes message;
        bool applied;
        Offsets after; // the bytes that change
    };
    // hits sets four step bytes to 90 plus track 3's note byte to 36, which clearing the pattern
    // or a track must leave alone.
    const Offsets hits{{drumStep(0, 0), 90}, {drumStep(3, 7), 90}, {drumStep(4, 7), 90}, {drumStep(15, 63), 90},
                       {drumNote(3), 36}};
    // notes holds 200 on row 48 over steps 3..7, 60 at step 5 row 50 and 1 at the very last cell;
    // setting a note over 4..7 leaves step 3 at 200 and writes 127 at the start, 0 between and 128
    // at the end, while a one-step note, or one whose end is not after its start, gets 255.
    const Offsets notes{{keyRow(3, 48), 200}, {keyRow(4, 48), 200}, {keyRow(5, 48), 200}, {keyRow(6, 48), 200},
                        {keyRow(7, 48), 200}, {keyRow(5, 50), 60}, {keyRow(63, 108), 1}};
    // Drum edits refuse track 16 or step 64 and change nothing; clearPattern ignores track and
    // step, and clearGroup ignores the step but still checks the track. Key edits refuse row 109,
    // accept a start past step 63 while writing nothing, and cut an end past 63 so only the start
    // changes. Key clearOne zeros start to end inclusive, clearGroup zeros every row of one step,
    // and an unknown operation or command is refused.
    const Case cases[] = {
        {"drum set", {}, drumUpdate(2, 5, setOne), true, {{drumStep(2, 5), 127}}},
        {"drum set, last cell", {}, drumUpdate(15, 63, setOne), true, {{drumStep(15, 63), 127}}},
        {"drum set, track 16", {}, drumUpdate(16, 5, setOne), false, {}},
        {"drum set, step 64", {}, drumUpdate(2, 64, setOne), false, {}},
        {"drum clear", hits, drumUpdate(3, 7, clearOne), true, {{drumStep(3, 7), 0}}},
        {"drum clear, step 64", hits, drumUpdate(3, 64, clearOne), false, {}},
        {"drum clear pattern, notes stay", hits, drumUpdate(200, 200, clearPattern), true,
         {{drumStep(0, 0), 0}, {drumStep(3, 7), 0}, {drumStep(4, 7), 0}, {drumStep(15, 63), 0}}},
        {"drum clear track", hits, drumUpdate(3, 99, clearGroup), true, {{drumStep(3, 7), 0}}},
        {"drum clear track 16", hits, drumUpdate(16, 0, clearGroup), false, {}},
        {"drum unknown operation", hits, drumUpdate(3, 7, Operation{4}), false, {}},
        {"key note over steps 4..7", notes, keyUpdate(4, 7, 48, setOne), true,
         {{keyRow(4, 48), 127}, {keyRow(5, 48), 0}, {keyRow(6, 48), 0}, {keyRow(7, 48), 128}}},
        {"key one-step note", {}, keyUpdate(10, 0, 48, setOne), true, {{keyRow(10, 48), 255}}},
        {"key end at its start is one step", {}, keyUpdate(7, 7, 48, setOne), true, {{keyRow(7, 48), 255}}},
        {"key end before its start is one step", {}, keyUpdate(9, 3, 48, setOne), true, {{keyRow(9, 48), 255}}},
        {"key note past the last step", {}, keyUpdate(62, 70, 0, setOne), true, {{keyRow(62, 0), 127}}},
        {"key note starting past the last step", {}, keyUpdate(64, 0, 0, setOne), true, {}},
        {"key last row", {}, keyUpdate(63, 0, 108, setOne), true, {{keyRow(63, 108), 255}}},
        {"key row 109", {}, keyUpdate(4, 7, 109, setOne), false, {}},
        {"key clear 4..6", notes, keyUpdate(4, 6, 48, clearOne), true,
         {{keyRow(4, 48), 0}, {keyRow(5, 48), 0}, {keyRow(6, 48), 0}}},
        {"key clear one step", notes, keyUpdate(5, 0, 48, clearOne), true, {{keyRow(5, 48), 0}}},
        {"key clear, end before start", notes, keyUpdate(6, 2, 48, clearOne), true, {{keyRow(6, 48), 0}}},
        {"key clear pattern", notes, keyUpdate(0, 0, 0, clearPattern), true,
         {{keyRow(3, 48), 0}, {keyRow(4, 48), 0}, {keyRow(5, 48), 0}, {keyRow(6, 48), 0}, {keyRow(7, 48), 0},
          {keyRow(5, 50), 0}, {keyRow(63, 108), 0}}},
        {"key clear step", notes, keyUpdate(5, 0, 0, clearGroup), true, {{keyRow(5, 48), 0}, {keyRow(5, 50), 0}}},
        {"key clear step 64", notes, keyUpdate(64, 0, 0, clearGroup), true, {}},
        {"key unknown operation", notes, keyUpdate(4, 7, 48, Operation{7}), false, {}},
        {"unknown command", hits, {0xF0, 0x35, 0x73, 0x70, 3, 7, 0, 0, 0xF7}, false, {}},
    };
    // Two identical loads are made so the untouched one is the baseline; a refused message must
    // leave the difference empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto untouched = loadedWith(c.before);
        auto usr = loadedWith(c.before);
        EXPECT_EQ(applySeqUpdate(usr->presets[0], c.message), c.applied);
        EXPECT_EQ(changes(untouched->presets[0], usr->presets[0]), c.after);
    }
}

TEST(DovrelSeqEdits, ClearsReachEveryCell)
{
    // All 1024 step bytes are set to 9; the baseline is loaded again from the same bytes because
    // the edit changes the record in place.
    auto drums = loadedWith(allDrumSteps(9));
    ASSERT_TRUE(applySeqUpdate(drums->presets[0], drumUpdate(0, 0, clearPattern)));
    EXPECT_EQ(changes(loadedWith(allDrumSteps(9))->presets[0], drums->presets[0]), allDrumSteps(0));

    auto track = loadedWith(allDrumSteps(9));
    // clearGroup on track 15 must zero exactly its 64 steps and no step of any other track.
    ASSERT_TRUE(applySeqUpdate(track->presets[0], drumUpdate(15, 0, clearGroup)));
    EXPECT_EQ(changes(loadedWith(allDrumSteps(9))->presets[0], track->presets[0]), allDrumSteps(0, 15));

    auto keys = loadedWith(allKeyRows(5));
    // clearPattern on keys must zero all 64 × 109 = 6976 row bytes.
    ASSERT_TRUE(applySeqUpdate(keys->presets[0], keyUpdate(0, 0, 0, clearPattern)));
    EXPECT_EQ(changes(loadedWith(allKeyRows(5))->presets[0], keys->presets[0]), allKeyRows(0));

    // Step 62 row 0 is set as a neighbour; clearing step 63 must leave it, so it is absent from
    // the expected changes.
    auto step = loadedWith(merged(allKeyRows(5, 63), {{keyRow(62, 0), 5}}));
    ASSERT_TRUE(applySeqUpdate(step->presets[0], keyUpdate(63, 0, 0, clearGroup)));
    EXPECT_EQ(changes(loadedWith(merged(allKeyRows(5, 63), {{keyRow(62, 0), 5}}))->presets[0], step->presets[0]),
              allKeyRows(0, 63));
}

TEST(DovrelSeqEdits, UpdatesAreFoundInPackets)
{
    const Bytes set = drumUpdate(2, 5, setOne);
    const Bytes key = keyUpdate(4, 7, 48, setOne);
    const auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    struct Case {
        const char* name;
        Bytes packet;
        std::vector<Bytes> updates;
    };
    // Bytes outside an F0..F7 frame, like the note messages here, are skipped, and updates come
    // back in packet order. Only nine-byte frames with the expected leading bytes count. A frame
    // runs from F0 to the next F7 even across another F0, so an unclosed start swallows the update
    // after it; after an F7 scanning starts afresh. Bytes inside a frame are not checked at this
    // stage.
    const Case cases[] = {
        {"one update", set, {set}},
        {"between notes, two updates", cat({{0x90, 0x3C, 0x64}, set, {0x80, 0x3C, 0x00}, key}), {set, key}},
        {"ten bytes", {0xF0, 0x35, 0x73, 0x64, 2, 5, 1, 0, 0, 0xF7}, {}},
        {"eight bytes", {0xF0, 0x35, 0x73, 0x64, 2, 5, 1, 0xF7}, {}},
        {"another maker", {0xF0, 0x36, 0x73, 0x64, 2, 5, 1, 0, 0xF7}, {}},
        {"an F0 inside runs to the next F7", cat({{0xF0, 0x01}, set}), {}},
        {"no F7: scanning stops", cat({{0xF0, 0x35, 0x73}, set}), {}},
        {"the bytes after an F7 are scanned again", cat({{0xF0, 0xF7}, set}), {set}},
        {"any byte inside", {0xF0, 0x35, 0x73, 0x64, 0x90, 0xFF, 0x01, 0x80, 0xF7},
         {{0xF0, 0x35, 0x73, 0x64, 0x90, 0xFF, 0x01, 0x80, 0xF7}}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sequencerUpdates(c.packet), c.updates);
    }

    // Only the first three bytes are looked at, so a bare prefix or a frame of the wrong length
    // still counts, while a shorter prefix or other leading bytes do not.
    EXPECT_TRUE(isSequencerMessage({0xF0, 0x35, 0x73}));
    EXPECT_TRUE(isSequencerMessage({0xF0, 0x35, 0x73, 0x64, 2, 5, 1, 0, 0, 0xF7})) << "any length is hidden";
    EXPECT_FALSE(isSequencerMessage({0xF0, 0x35}));
    EXPECT_FALSE(isSequencerMessage({0xF0, 0x00, 0x59, 0x11, 0xF7}));
}

TEST(DovrelSeqEdits, PacketsChangeOnlyTheLoadedRecordOfTheCurrentPattern)
{
    // The packet holds a note-on, a drum set of track 2 step 5, and a key set from step 4 to 0 on
    // row 48, which as a one-step note writes 255.
    const Bytes packet = {0x90, 0x3C, 0x64, 0xF0, 0x35, 0x73, 0x64, 2, 5, 1, 0, 0xF7, 0xF0, 0x35, 0x73, 0x6B, 4, 0, 48, 1, 0xF7};
    const auto globWithPattern = [](std::uint8_t pattern) {
        Bytes bytes(100, 0);
        // The pattern number sits at byte 29 of a 100-byte global image.
        bytes[29] = pattern;
        DovrelGlobData glob;
        glob.setData(bytes);
        return glob;
    };

    auto usr = loadedWith({}, 7);
    EXPECT_TRUE(handleSeqMidi(globWithPattern(9), *usr, packet)) << "pattern 9 is record 7";
    EXPECT_EQ(usr->presets[7].drums[2].steps[5].value, 127);
    EXPECT_EQ(usr->presets[7].keySteps[4].rows[48].value, 255);
    // Fields of record 7 carry absolute addresses: 7 × 18915 plus the record offset.
    EXPECT_EQ(usr->presets[7].drums[2].steps[5].addr, 7 * 18915 + drumStep(2, 5));

    auto unloaded = loadedWith({}, 7);
    const auto before = fieldsOf(*unloaded);
    // When the pattern's record is not loaded, no edit is made, the call returns false and no
    // field changes, not even the loaded flag.
    EXPECT_FALSE(handleSeqMidi(globWithPattern(3), *unloaded, packet)) << "record 3 was never read";
    EXPECT_EQ(fieldsOf(*unloaded), before);
    EXPECT_FALSE(unloaded->presets[3].loaded);

    // The result is true only when an update is applied: a packet with no update, or with only a
    // refused one (track 16), returns false.
    EXPECT_FALSE(handleSeqMidi(globWithPattern(7), *usr, {0x90, 0x3C, 0x64})) << "no update in the packet";
    EXPECT_FALSE(handleSeqMidi(globWithPattern(7), *usr, drumUpdate(16, 0, setOne))) << "an ignored update";
}
