// A Dovrel pattern's drum, key and live parts to MIDI events and back.

#include "desktop/pages/dovrel/dovrel_pattern_exchange.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>
#include <memory>

using namespace quirrel;
using namespace quirrel::dovrel_pattern;

namespace {

// A fresh model whose drum tracks play notes 36.. on channel 9 and whose live part is empty.
std::unique_ptr<DovrelUsrData> freshModel()
{
    auto usr = std::make_unique<DovrelUsrData>();
    // Every test here works on presets[2], so the record set up below is the one each case fills,
    // exports and reads back.
    DovrelUsr& record = usr->presets[2];
    // Track t gets note 36 + t, so an imported note 36 lands on track 0 and note 37 on track 1;
    // channel 9 is the value drumPart leaves out.
    for (std::size_t t = 0; t < record.drums.size(); ++t) {
        record.drums[t].note.value = 36 + static_cast<int>(t);
        record.drums[t].channel.value = 9;
    }
    clearLive(record);
    return usr;
}

// Writes each event as "tick:status,data1,data2 " with a trailing space, so a case's expected
// string is its events in order; 153 is 0x99, a note-on on channel 9, and 137 is its note-off
// 0x89.
std::string describe(const std::vector<SmfWriter::Ev>& events)
{
    std::string text;
    for (const SmfWriter::Ev& e : events)
        text += std::to_string(e.tick) + ":" + std::to_string(e.status) + "," + std::to_string(e.data1) + ","
            + std::to_string(e.data2) + " ";
    return text;
}

// The cells of a part that hold something, as "where=value".
std::string drumPart(const DovrelUsr& record)
{
    std::string text;
    for (std::size_t t = 0; t < record.drums.size(); ++t) {
        for (std::size_t s = 0; s < record.drums[t].steps.size(); ++s)
            if (record.drums[t].steps[s].value != 0)
                text += "t" + std::to_string(t) + "s" + std::to_string(s) + "=" + std::to_string(record.drums[t].steps[s].value) + " ";
        // A track's channel is listed only when it is no longer freshModel's 9, so an import that
        // sets it, even to 0, shows up as tNch=.
        if (record.drums[t].channel.value != 9)
            text += "t" + std::to_string(t) + "ch=" + std::to_string(record.drums[t].channel.value) + " ";
    }
    return text;
}

// Lists every nonzero key cell as sSrR=value, S being the step and R the row.
std::string keyPart(const DovrelUsr& record)
{
    std::string text;
    for (std::size_t s = 0; s < record.keySteps.size(); ++s)
        for (std::size_t r = 0; r < record.keySteps[s].rows.size(); ++r)
            if (record.keySteps[s].rows[r].value != 0)
                text += "s" + std::to_string(s) + "r" + std::to_string(r) + "=" + std::to_string(record.keySteps[s].rows[r].value) + " ";
    return text;
}

std::string livePart(const DovrelUsr& record)
{
    std::string text;
    for (std::size_t s = 0; s < record.liveSteps.size(); ++s) {
        const DovrelSeqLive& step = record.liveSteps[s];
        for (std::size_t k = 0; k < step.onNotes.size(); ++k) {
            // An on slot counts as empty only with note 255 and velocity 0, the state the expected
            // strings assume after freshModel; an off slot counts as empty at 255.
            if (step.onNotes[k].value != 255 || step.velocities[k].value != 0)
                text += "s" + std::to_string(s) + "on" + std::to_string(k) + "=" + std::to_string(step.onNotes[k].value) + "/"
                    + std::to_string(step.velocities[k].value) + " ";
            if (step.offNotes[k].value != 255)
                text += "s" + std::to_string(s) + "off" + std::to_string(k) + "=" + std::to_string(step.offNotes[k].value) + " ";
        }
    }
    return text;
}

// The arguments run tick, duration, number, velocity, channel, but the braces fill SmfNoteOn as
// tick, duration, channel, number, velocity; velocity defaults to 100 and channel to 0.
SmfNoteOn note(std::int64_t tick, std::int64_t duration, int number, int velocity = 100, int channel = 0)
{
    return {tick, duration, channel, number, velocity};
}

} // namespace

TEST(DovrelPatternExchange, ExportedEvents)
{
    struct Case {
        const char* name;
        PatternMode mode;
        std::function<void(DovrelUsr&)> fill;
        const char* events;
    };
    // Drum steps are 24 ticks, so step 2 starts at 48 and its note-off follows at 72. Masking
    // turns velocity 200 into 200 & 127 = 72 and channel 17 into 1, giving status 0x91 = 145. A
    // key row is the note minus 12 and a key step is 96 ticks, so row 48 on step 3 is note 60 from
    // 288 to 384, its velocity the low seven bits of 0x85.
    const Case cases[] = {
        {"a drum hit on its track's channel and note", PatternMode::drum,
         [](DovrelUsr& r) { r.drums[0].steps[2].value = 100; }, "48:153,36,100 72:137,36,0 "},
        {"a drum velocity above 127 and a channel above 15 are masked", PatternMode::drum,
         [](DovrelUsr& r) { r.drums[1].steps[0].value = 200; r.drums[1].channel.value = 17; },
         "0:145,37,72 24:129,37,0 "},
        {"a dim key byte is a note of one step with its velocity", PatternMode::key,
         [](DovrelUsr& r) { r.keySteps[3].rows[48].value = 0x85; }, "288:144,60,5 384:128,60,0 "},
        {"a key byte of 128 is only a note's end", PatternMode::key,
         [](DovrelUsr& r) { r.keySteps[3].rows[48].value = 128; }, ""},
        {"a live note ending in its own step", PatternMode::live,
         [](DovrelUsr& r) {
             // Live steps are 24 ticks and a note ends at the start of the step after its
             // note-off: on at step 5 is tick 120, and off in step 5 gives 144.
             r.liveSteps[5].onNotes[0].value = 60;
             r.liveSteps[5].velocities[0].value = 90;
             r.liveSteps[5].offNotes[3].value = 60;
         },
         "120:144,60,90 144:128,60,0 "},
        {"a live note ends at the first later step holding its note-off", PatternMode::live,
         [](DovrelUsr& r) {
             // The off in step 7 ends this note at 8 × 24 = 192 and the one in step 9 is ignored;
             // the note-off's slot need not match the note-on's slot.
             r.liveSteps[5].onNotes[2].value = 61;
             r.liveSteps[5].velocities[2].value = 1;
             r.liveSteps[7].offNotes[0].value = 61;
             r.liveSteps[9].offNotes[0].value = 61;
         },
         "120:144,61,1 192:128,61,0 "},
        {"a live note without a note-off, or without a velocity, is not exported", PatternMode::live,
         [](DovrelUsr& r) {
             r.liveSteps[5].onNotes[0].value = 60;
             r.liveSteps[5].velocities[0].value = 90;
             r.liveSteps[4].offNotes[0].value = 60; // before the note: not its end
             // Note 62 has both a note-on and a note-off, but its velocity stays 0, so it is not
             // exported.
             r.liveSteps[6].onNotes[1].value = 62;
             r.liveSteps[6].offNotes[1].value = 62;
         },
         ""},
    };
    // Each case starts from a fresh model, so no earlier case's cells leak into its events.
    for (const Case& c : cases) {
        auto usr = freshModel();
        c.fill(usr->presets[2]);
        SmfWriter writer;
        collectEvents(c.mode, usr->presets[2], writer);
        EXPECT_EQ(describe(writer.events), c.events) << c.name;
    }
}

TEST(DovrelPatternExchange, ImportRules)
{
    // In the key range case the dropped notes at tick 0 do not fix step 0: the first kept note, 12
    // at tick 96, takes step 0 and 120 at tick 192 takes step 1.
    struct Case {
        const char* name;
        PatternMode mode;
        // In the live lengths case, 36 ticks is 1.5 steps and rounds to 2, so note 61 from step 1
        // gets its note-off in step 2; 60 ticks rounds to 3, which puts 62's off in step 4 beside
        // 63's in the next slot.
        std::vector<SmfNoteOn> notes;
        // For key imports the row is the note minus 12 and the cell is 0x80 | velocity, so note 60
        // at velocity 5 is s0r48=133 and the default velocity 100 gives 228.
        const char* part;
    };
    // A drum note picks its track by number and its step by tick: 36 is 1 rest 12, so step 1; 37
    // is 1 rest 13, so step 2; 12 is step 0 and 13 is step 1. 1536 is step 64 and is dropped,
    // while 1524 is 63 rest 12 and is kept.
    const Case cases[] = {
        // Drum: a step is tick / 24, one later when the remainder exceeds 12.
        {"drum steps round to the nearer step, 12 down", PatternMode::drum,
         {note(36, 0, 36), note(37, 0, 37), note(12, 0, 38), note(13, 0, 39)},
         "t0s1=100 t0ch=0 t1s2=100 t1ch=0 t2s0=100 t2ch=0 t3s1=100 t3ch=0 "},
        {"drum notes past step 63 or of no track are dropped", PatternMode::drum,
         {note(1536, 0, 36), note(1524, 0, 37), note(0, 0, 20)}, "t1s63=100 t1ch=0 "},
        {"a later drum note on a step overwrites it; the channel is the last placed note's", PatternMode::drum,
         {note(0, 0, 36, 10, 3), note(0, 0, 36, 20, 4), note(48, 0, 36, 30, 5)}, "t0s0=20 t0s2=30 t0ch=5 "},
        {"a drum velocity above 127 is dropped, keeping the channel", PatternMode::drum,
         {note(0, 0, 37, 200, 2)}, ""},
        // Key: chords of notes within 5 ticks of the first; the first chord is step 0.
        {"key chords from the first note's tick", PatternMode::key,
         {note(500, 96, 60, 5), note(503, 96, 64, 6), note(700, 96, 67, 7)}, "s0r48=133 s0r52=134 s3r55=135 "},
        {"a lone key note lands on step 0", PatternMode::key, {note(100, 10, 60, 127)}, "s0r48=255 "},
        {"key notes outside 12..120 or velocities outside 1..127 are dropped", PatternMode::key,
         {note(0, 0, 11), note(0, 0, 121), note(0, 0, 60, 128), note(96, 0, 12, 1), note(192, 0, 120, 2)},
         "s0r0=129 s1r108=130 "},
        {"a key chord past step 63 is dropped and the next one counts from the last kept", PatternMode::key,
         {note(0, 0, 60), note(96 * 64, 0, 61), note(96, 0, 62)}, "s0r48=228 s1r50=228 "},
        {"a key chord only 6 ticks on still moves one step", PatternMode::key,
         {note(0, 0, 60), note(6, 0, 61)}, "s0r48=228 s1r49=228 "},
        // Live: the length in steps rounds, a part step below one step is one step.
        {"live lengths", PatternMode::live,
         {note(0, 12, 60), note(24, 36, 61), note(48, 60, 62), note(72, 48, 63)},
         "s0on0=60/100 s0off0=60 s1on0=61/100 s2on0=62/100 s2off0=61 s3on0=63/100 s4off0=62 s4off1=63 "},
        {"a live note of duration 0 or starting past step 255 is dropped; the end stops at 255", PatternMode::live,
         {note(0, 0, 60), note(24 * 256, 24, 61), note(24 * 254, 24 * 10, 62)}, "s254on0=62/100 s255off0=62 "},
        {"a live note or velocity above 127 is dropped", PatternMode::live,
         {note(0, 24, 255), note(0, 24, 60, 200)}, ""},
    };
    for (const Case& c : cases) {
        auto usr = freshModel();
        DovrelUsr& record = usr->presets[2];
        // Old contents go whatever the file holds.
        record.drums[5].steps[5].value = 1;
        record.keySteps[9].rows[9].value = 9;
        record.liveSteps[9].onNotes[0].value = 9;
        importPattern(c.mode, record, c.notes);
        // Only the imported mode's part is printed, so the seeded cells of the other two parts are
        // not checked here.
        const std::string part = c.mode == PatternMode::drum ? drumPart(record)
            : c.mode == PatternMode::key                     ? keyPart(record)
                                                             : livePart(record);
        EXPECT_EQ(part, c.part) << c.name;
    }

    // A track whose note byte is above 127 takes no note of that number: a file's note is a MIDI note.
    {
        auto usr = freshModel();
        usr->presets[2].drums[4].note.value = 200;
        importDrum(usr->presets[2], {note(0, 0, 200)});
        EXPECT_EQ(drumPart(usr->presets[2]), "");
    }

    // The eleventh note starting on a live step finds no free slot.
    std::vector<SmfNoteOn> eleven;
    for (int k = 0; k < 11; ++k)
        eleven.push_back(note(0, 24, 60 + k));
    auto usr = freshModel();
    importLive(usr->presets[2], eleven);
    // Ten slots fill with notes 60 to 69, the last at onNotes[9]; note 70, the eleventh, appears
    // nowhere in the live part.
    EXPECT_EQ(usr->presets[2].liveSteps[0].onNotes[9].value, 69);
    EXPECT_EQ(livePart(usr->presets[2]).find("=70"), std::string::npos);
}

// What an import stores comes back unchanged from an export and a second import.
TEST(DovrelPatternExchange, ExportThenImportChangesNothing)
{
    auto usr = freshModel();
    DovrelUsr& record = usr->presets[2];
    // Hits with values 1 to 127 on a spread of steps per track, so every drum byte is one a MIDI
    // velocity can carry back.
    for (int t = 0; t < 16; ++t)
        for (int s = t % 3; s < 64; s += 1 + t % 5)
            record.drums[static_cast<std::size_t>(t)].steps[static_cast<std::size_t>(s)].value = 1 + (t * 64 + s) % 127;
    record.drums[15].channel.value = 4; // a track with hits: the file carries its channel
    record.drums[7].channel.value = 11;
    for (int s = 0; s < 64; ++s) // an empty track keeps its channel
        record.drums[7].steps[static_cast<std::size_t>(s)].value = 0;
    // Every key cell has the top bit set and a velocity of 1 to 127, the form an import writes,
    // and step 0 holds a cell, so the re-import does not shift the part.
    for (int s = 0; s < 64; s += 2)
        for (int r = s % 7; r < 109; r += 11)
            record.keySteps[static_cast<std::size_t>(s)].rows[static_cast<std::size_t>(r)].value = 0x80 | (1 + (s + r) % 127);
    std::vector<SmfNoteOn> live;
    // Notes of one number never overlap: a number comes back every 12 steps, a note lasts 9 at most.
    for (int s = 0; s < 256; s += 3)
        for (int k = 0; k < 1 + s % 4; ++k)
            live.push_back(note(24 * s, 24 * (1 + (s + k) % 9), 30 + (s / 3 % 4) * 10 + k, 1 + s % 127));
    // The live part is filled by an import, so it already holds what importLive stores, and one
    // more round should change nothing.
    importLive(record, live);

    // For each mode, the block's address and bytes and the bytes of a second export must survive
    // export, SMF read and import.
    for (PatternMode mode : {PatternMode::drum, PatternMode::key, PatternMode::live}) {
        SCOPED_TRACE(modeName(mode).toStdString());
        const PatternBlock before = patternBlock(mode, record);
        const Bytes file = exportPattern(mode, record);
        const SmfReadResult read = SmfReader::read(file);
        ASSERT_TRUE(read.ok());
        ASSERT_FALSE(read.data.firstNoteTrack().empty());
        importPattern(mode, record, read.data.firstNoteTrack());
        const PatternBlock after = patternBlock(mode, record);
        EXPECT_EQ(after.addr, before.addr);
        EXPECT_EQ(after.bytes, before.bytes);
        EXPECT_EQ(exportPattern(mode, record), file);
    }
    // Track 7 had no hits, so no note carried its channel and the import left 11 in place.
    EXPECT_EQ(record.drums[7].channel.value, 11);

    // A key part comes back shifted to step 0, every note bright.
    auto other = freshModel();
    // 0x05 lacks the top bit and 0xC0 has it; after the round trip both carry it, so 0x05 returns
    // as 133 = 0x80 | 5. Steps 5 and 9 move to 0 and 4, keeping their four-step gap.
    other->presets[2].keySteps[5].rows[0].value = 0x05;
    other->presets[2].keySteps[9].rows[1].value = 0xC0;
    const SmfReadResult read = SmfReader::read(exportPattern(PatternMode::key, other->presets[2]));
    importKey(other->presets[2], read.data.firstNoteTrack());
    EXPECT_EQ(keyPart(other->presets[2]), "s0r0=133 s4r1=192 ");
}

// Notes of a damaged or hostile file never reach past the record and never store a non-MIDI byte.
TEST(DovrelPatternExchange, HostileNotesStayInsideThePattern)
{
    // A fixed seed makes the 200 rounds the same on every run.
    std::mt19937 random(1234);
    // Ticks below zero, on and around step boundaries, past the last step and near the int64
    // limit; each is used as a start, offset by 0 to 29, and also as a duration.
    const std::int64_t ticks[] = {-100, -1, 0, 11, 12, 13, 24 * 63 + 12, 24 * 255 + 13, 96 * 64, std::int64_t{1} << 40,
                                  std::numeric_limits<std::int64_t>::max() / 256};
    const auto pick = [&random](auto& list) { return list[random() % std::size(list)]; };
    auto usr = freshModel();
    DovrelUsr& record = usr->presets[2];
    for (int round = 0; round < 200; ++round) {
        std::vector<SmfNoteOn> notes;
        for (int i = 0; i < 40; ++i)
            notes.push_back({pick(ticks) + static_cast<int>(random() % 30), pick(ticks), static_cast<int>(random() % 16),
                             static_cast<int>(random() % 300) - 20, static_cast<int>(random() % 300) - 20});
        // All three modes import into one record round after round, so each import starts from
        // whatever the previous one left.
        for (PatternMode mode : {PatternMode::drum, PatternMode::key, PatternMode::live})
            importPattern(mode, record, notes);
    }
    // Only the drum steps and the live slots are checked: a drum step must be a velocity up to
    // 127, and a live note a MIDI note or the 255 of an empty slot.
    for (const DovrelSeqDrum& track : record.drums)
        for (const AddrUnsigned8Data& step : track.steps)
            EXPECT_LE(step.value, 127);
    for (const DovrelSeqLive& step : record.liveSteps)
        for (std::size_t k = 0; k < step.onNotes.size(); ++k) {
            EXPECT_TRUE(step.onNotes[k].value <= 127 || step.onNotes[k].value == 255);
            EXPECT_LE(step.velocities[k].value, 127);
        }
}

// An import a few notes at a time ends where the import in one piece does, whatever the steps cut
// apart: key chords spanning a step boundary, live slots filled across steps.
TEST(DovrelPatternExchange, AnImportInStepsEndsWhereTheWholeImportDoes)
{
    std::mt19937 random(99);
    std::vector<SmfNoteOn> notes;
    for (int i = 0; i < 600; ++i) {
        // Three notes share each 24-tick group with a jitter of 0 to 7 ticks, so key chords, which
        // gather notes within 5 ticks of their first, can be cut apart where a batch ends.
        const std::int64_t tick = 24 * (i / 3) + static_cast<int>(random() % 8);
        notes.push_back(note(tick, 1 + static_cast<int>(random() % 200), 30 + static_cast<int>(random() % 40),
                             1 + static_cast<int>(random() % 127)));
    }
    for (PatternMode mode : {PatternMode::drum, PatternMode::key, PatternMode::live}) {
        auto whole = freshModel();
        importPattern(mode, whole->presets[2], notes);
        const PatternBlock expected = patternBlock(mode, whole->presets[2]);
        // Each batch size runs a fresh model through PatternImport until done() reports the end.
        for (const std::size_t perStep : {1, 2, 7, 64}) {
            SCOPED_TRACE(modeName(mode).toStdString() + " in steps of " + std::to_string(perStep));
            auto stepped = freshModel();
            PatternImport import(mode, stepped->presets[2], notes);
            std::size_t steps = 0;
            for (; !import.done(); ++steps)
                import.step(perStep);
            // The number of step calls is 600 divided by the batch size, rounded up: 600 for 1,
            // 300 for 2, 86 for 7 and 10 for 64.
            EXPECT_EQ(steps, (notes.size() + perStep - 1) / perStep);
            EXPECT_EQ(patternBlock(mode, stepped->presets[2]).bytes, expected.bytes);
        }
    }
}

TEST(DovrelPatternExchange, Texts)
{
    // Index 5 is past the last mode and yields live; -1 yields drum.
    EXPECT_EQ(patternModeFrom(5), PatternMode::live);
    EXPECT_EQ(patternModeFrom(-1), PatternMode::drum);
    EXPECT_EQ(exportDialogTitle(PatternMode::drum), QStringLiteral("Export Drum pattern"));
    EXPECT_EQ(exportFileName(PatternMode::key), QStringLiteral("dovrel-key.mid"));
    EXPECT_EQ(exportFileName(PatternMode::live), QStringLiteral("dovrel-live.mid"));
    EXPECT_EQ(importDialogTitle(PatternMode::live), QStringLiteral("Import .mid into Live pattern"));
    EXPECT_EQ(exportedNotice(PatternMode::key), QStringLiteral("Exported Key pattern"));
    EXPECT_EQ(importedNotice(40), QStringLiteral("Imported 40 notes"));
}
