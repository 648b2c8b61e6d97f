/*
 * Checks the Standard MIDI File writer and reader. SmfWriter collects events, sorts them in place
 * by tick with note-offs first, and writes one track whose delta times are variable-length
 * quantities. SmfReader turns header and track chunks into per-track lists of notes with
 * durations, scaled to 96 ticks per quarter note; when it fails, it reports an error and gives no
 * notes. Small helpers assemble hand-made files, while random events and damaged files test the
 * sort order and reading that stays within the data. SmfReading must give the same result when it
 * reads a few events at a time.
 */
#include "core/devices/dovrel/smf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <tuple>

using namespace quirrel;

namespace {

// Concatenates byte blocks in the order given.
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Four bytes, most significant first, as chunk lengths are stored.
Bytes u32(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v)};
}

Bytes tag(const char* t)
{
    return Bytes(t, t + 4);
}

// An MThd chunk with the given length field and a six-byte body: format 1, track count and
// division, each two bytes high first. The body stays six bytes whatever length says, so a caller
// announcing 8 must append the two extra bytes itself.
Bytes header(int tracks, int division = 96, std::uint32_t length = 6)
{
    Bytes out = cat({tag("MThd"), u32(length), {0x00, 0x01}});
    for (const int v : {tracks, division}) {
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

Bytes chunk(const char* name, const Bytes& body)
{
    return cat({tag(name), u32(static_cast<std::uint32_t>(body.size())), body});
}

Bytes track(const Bytes& events)
{
    return chunk("MTrk", events);
}

// Delta 0 and the four-byte end-of-track meta event that closes a track.
const Bytes endOfTrack{0x00, 0xFF, 0x2F, 0x00};
const Bytes middleC{0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00}; // tick 0, 96 long

// Arguments follow SmfNoteOn's member order: tick, duration, channel, number, velocity.
SmfNoteOn note(std::int64_t tick, std::int64_t duration, int channel, int number, int velocity)
{
    return {tick, duration, channel, number, velocity};
}

using Tracks = std::vector<std::vector<SmfNoteOn>>;

} // namespace

TEST(SmfWriter, GoldenFiles)
{
    SmfWriter example;
    // Events may be added out of order; write sorts the note-off at 96 after the note-on at 0
    // before the exact bytes are compared.
    example.add(96, 0x80, 60, 0);
    example.add(0, 0x90, 60, 100);
    EXPECT_EQ(example.write(),
              (Bytes{0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x00, 0x60,
                     0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x13, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1,
                     0x20, 0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}));

    // With no events the writer still gives a header and one track.
    EXPECT_EQ(SmfWriter().write(),
              (Bytes{0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x00, 0x60, 0x4D, 0x54,
                     0x72, 0x6B, 0x00, 0x00, 0x00, 0x0B, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F,
                     0x00}));
}

TEST(SmfWriter, DeltaTimesAsVariableLengthQuantities)
{
    struct Case {
        std::int64_t tick;
        Bytes delta;
    };
    // Seven bits per byte, high groups first, with the top bit set on all but the last. 200 = 1 ×
    // 128 + 72 gives 0x81, 0x48; 16384 = 128² gives 0x81, 0x80, 0x00. A negative tick is written
    // as delta 0, and the largest tick needs nine bytes for its 63 bits.
    const Case cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {200, {0x81, 0x48}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x81, 0x80, 0x00}},
        {0x1FFFFF, {0xFF, 0xFF, 0x7F}},
        {0x200000, {0x81, 0x80, 0x80, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
        {-5, {0x00}},
        {std::numeric_limits<std::int64_t>::max(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tick);
        SmfWriter writer;
        writer.add(c.tick, 0x90, 1, 2);
        const Bytes file = writer.write();
        // The header is 14 bytes and the track's tag and length 8 more; 7 bytes then precede the
        // added event, so it starts at 29 and is followed by the 4-byte end of track.
        const Bytes event(file.begin() + 29, file.end() - 4);
        EXPECT_EQ(event, cat({c.delta, {0x90, 0x01, 0x02}}));
        // The track length at bytes 18 to 21 counts those 7 bytes, the event and the end of track,
        // so it grows with the delta's length.
        EXPECT_EQ(Bytes(file.begin() + 18, file.begin() + 22), u32(static_cast<std::uint32_t>(7 + event.size() + 4)));
    }
}

TEST(SmfWriter, TheStepBetweenTheEndsOfTheTickRangeIsWrittenWhole)
{
    SmfWriter writer;
    // After sorting, the event at the lowest tick comes first with delta 0. The step to the
    // highest tick is 2^64 − 1, beyond int64_t, and the test expects it written whole: 0x81, then
    // nine groups of seven set bits.
    writer.add(std::numeric_limits<std::int64_t>::max(), 0x90, 1, 2);
    writer.add(std::numeric_limits<std::int64_t>::min(), 0x80, 1, 0);
    const Bytes file = writer.write();
    EXPECT_EQ(Bytes(file.begin() + 29, file.end() - 4),
              cat({{0x00, 0x80, 0x01, 0x00}, {0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, {0x90, 1, 2}}));
}

TEST(SmfWriter, NoteOffsComeBeforeNoteOnsOfTheSameTick)
{
    SmfWriter writer;
    // At tick 96 the note-off of key 60 must come before the note-on of key 62, though it was
    // added later; the deltas are 0, 96 (0x60), 0 and 96.
    writer.add(96, 0x91, 62, 90);
    writer.add(96, 0x81, 60, 0);
    writer.add(0, 0x91, 60, 100);
    writer.add(192, 0x81, 62, 0);
    const Bytes file = writer.write();
    EXPECT_EQ(Bytes(file.begin() + 29, file.end() - 4),
              (Bytes{0x00, 0x91, 60, 100, 0x60, 0x81, 60, 0, 0x00, 0x91, 62, 90, 0x60, 0x81, 62, 0}));
    EXPECT_EQ(writer.events.front().tick, 0) << "the events are sorted in place";
}

// The written order is the stable order by tick, note-offs first, that a comparison sort gives,
// and the file is the one written from events already in that order: for shuffled events over
// spans of ticks from a few steps to the whole 64-bit range, and for every way the events may come
// (forwards, backwards, a few places out of order either way, near enough for the insertion sort
// and too far for it to be cheap, a sorted run before a shuffled one, the last part first, one
// tick of alternating note-ons and note-offs), each with many equal events to keep in order.
TEST(SmfWriter, SortsAnyEventsStablyByTickAndKind)
{
    // The reference order: tick first, then the status's high nibble, so 0x8n note-offs precede
    // 0x9n note-ons; std::stable_sort keeps equal events in their given order.
    const auto byTickAndKind = [](const SmfWriter::Ev& a, const SmfWriter::Ev& b) {
        return a.tick != b.tick ? a.tick < b.tick : (a.status & 0xF0) < (b.status & 0xF0);
    };
    const auto sorted = [&](std::vector<SmfWriter::Ev> events) {
        std::stable_sort(events.begin(), events.end(), byTickAndKind);
        return events;
    };
    std::mt19937_64 random(29);
    // Notes of a pattern as it is collected: each note-on followed by its note-off, which lands
    // a few events later in time; ticks repeat, so equal events abound.
    const auto notes = [] {
        std::vector<SmfWriter::Ev> events;
        for (int i = 0; i < 2500; ++i) {
            // Four notes share each multiple of 12 ticks, and each note-off lands 6 to 35 ticks
            // after its note-on, so notes interleave and many events compare equal.
            events.push_back({12LL * (i / 4), 0x90 | (i % 16), i % 128, 1 + i % 100});
            events.push_back({12LL * (i / 4) + 6 + i % 30, 0x80 | (i % 16), i % 128, 0});
        }
        return events;
    };
    const auto reversed = [](std::vector<SmfWriter::Ev> events) {
        std::reverse(events.begin(), events.end());
        return events;
    };
    const auto lastEighthFirst = [](std::vector<SmfWriter::Ev> events) {
        // Moves the last eighth of the events to the front.
        std::rotate(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(events.size() * 7 / 8), events.end());
        return events;
    };
    // Every block of `length` events from `from` on reversed.
    const auto blocksReversed = [](std::size_t length, std::vector<SmfWriter::Ev> events, std::size_t from = 0) {
        for (std::size_t i = from; i + length <= events.size(); i += length)
            std::reverse(events.begin() + static_cast<std::ptrdiff_t>(i),
                         events.begin() + static_cast<std::ptrdiff_t>(i + length));
        return events;
    };
    const auto oneTickAlternating = [] {
        std::vector<SmfWriter::Ev> events;
        for (int i = 0; i < 5000; ++i)
            events.push_back({96, (i % 2 ? 0x80 : 0x90) | (i % 16), i % 128, i / 128 % 128});
        return events;
    };
    const auto shuffledTail = [&](std::vector<SmfWriter::Ev> events) {
        // Shuffles the last tenth with the shared seeded generator; the cases are built in list
        // order, so the draws repeat from run to run.
        std::shuffle(events.begin() + static_cast<std::ptrdiff_t>(events.size() * 9 / 10), events.end(), random);
        return events;
    };
    struct Case {
        std::string name;
        std::vector<SmfWriter::Ev> events;
    };
    std::vector<Case> cases{
        {"a few places out of order", notes()},
        {"sorted", sorted(notes())},
        {"backwards", reversed(sorted(notes()))},
        {"backwards, a few places out of order", reversed(notes())},
        {"sorted, then a shuffled tail", shuffledTail(sorted(notes()))},
        {"backwards, then a shuffled tail", shuffledTail(reversed(sorted(notes())))},
        {"the last eighth first", lastEighthFirst(notes())},
        {"backwards, the last eighth first", lastEighthFirst(reversed(notes()))},
        {"every block of 3 reversed", blocksReversed(3, sorted(notes()))},
        {"every block of 9 reversed", blocksReversed(9, sorted(notes()))},
        {"every block of 9 reversed, backwards", reversed(blocksReversed(9, sorted(notes())))},
        {"sorted, then every block of 9 reversed", blocksReversed(9, sorted(notes()), 1000)},
        {"one tick of alternating note-ons and note-offs", oneTickAlternating()},
    };
    // A span of 40 ticks gives many equal ticks, 2^30 gives few, and the whole range tests
    // comparisons and steps near the ends of int64_t.
    for (const std::int64_t span : {std::int64_t{40}, std::int64_t{1} << 30, std::numeric_limits<std::int64_t>::max()}) {
        Case shuffled{"shuffled over " + std::to_string(span) + " ticks", {}};
        for (int i = 0; i < 5000; ++i) {
            std::int64_t tick = static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(span));
            // For the full span, odd events are mirrored to −tick − 1, into the negative half.
            if (span == std::numeric_limits<std::int64_t>::max() && i % 2)
                tick = -tick - 1; // down to the lowest tick
            shuffled.events.push_back({tick, (i % 3 ? 0x90 : 0x80) | (i % 16), i % 128, i / 128 % 128});
        }
        cases.push_back(std::move(shuffled));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmfWriter writer;
        writer.events = c.events;
        // The writer must both write the same file as from the reference-sorted list and leave its
        // own events in exactly that order.
        const std::vector<SmfWriter::Ev> expected = sorted(c.events);
        const Bytes file = writer.write();
        SmfWriter inOrder;
        inOrder.events = expected;
        EXPECT_EQ(file, inOrder.write());
        ASSERT_EQ(writer.events.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const SmfWriter::Ev& got = writer.events[i];
            ASSERT_EQ(std::tie(got.tick, got.status, got.data1, got.data2),
                      std::tie(expected[i].tick, expected[i].status, expected[i].data1, expected[i].data2))
                << "at " << i;
        }
    }
}

TEST(SmfReader, Files)
{
    struct Case {
        const char* name;
        Bytes file;
        Tracks tracks;
        SmfReadError error = SmfReadError::None;
    };
    const Bytes c4 = cat({middleC, endOfTrack});
    const Bytes head = header(1);
    // Each case gives a file, the notes per track it must yield and its error. Running status
    // reads 0x10, 0x3C, 0x00 as a velocity-0 note-on 16 ticks later, so the note lasts 16. Notes
    // opened at 0 and 10 and closed at 20 and 30 last 20 each. A never-closed note gets duration
    // 0, and a note-off with nothing open is dropped.
    const Case cases[] = {
        {"13 bytes", Bytes(head.begin(), head.begin() + 13), {}},
        {"no MThd", cat({tag("RIFF"), u32(6), header(1), track(c4)}), {}},
        {"empty", {}, {}},
        {"one track", cat({header(1), track(c4)}), {{note(0, 96, 0, 60, 64)}}},
        {"header length 8", cat({header(1, 96, 8), {0xAA, 0xBB}, track(c4)}), {{note(0, 96, 0, 60, 64)}}},
        {"no track announced", cat({header(0), track(c4)}), {}},
        {"a foreign chunk ends the reading", cat({header(2), track(c4), chunk("XFIH", {1, 2}), track(c4)}),
         {{note(0, 96, 0, 60, 64)}}},
        {"a foreign first chunk", cat({header(1), chunk("MTrx", c4)}), {}},
        {"only the announced tracks", cat({header(1), track(c4), track(c4)}), {{note(0, 96, 0, 60, 64)}}},
        {"a track without notes", cat({header(2), track(endOfTrack), track(c4)}), {{}, {note(0, 96, 0, 60, 64)}}},
        {"running status and velocity 0 as note-off", cat({header(1), track({0x00, 0x90, 0x3C, 0x40, 0x10, 0x3C, 0x00})}),
         {{note(0, 16, 0, 60, 64)}}},
        {"the oldest open note closes first",
         cat({header(1), track({0x00, 0x91, 60, 10, 0x0A, 0x91, 60, 20, 0x0A, 0x81, 60, 0, 0x0A, 0x81, 60, 0})}),
         {{note(0, 20, 1, 60, 10), note(10, 20, 1, 60, 20)}}},
        {"a key opened again once its notes closed, twice over",
         cat({header(1), track({0x00, 0x91, 60, 10, 0x0A, 0x81, 60, 0, 0x00, 0x91, 60, 20, 0x00, 0x91, 60, 30, 0x0A, 0x81,
                                60, 0, 0x0A, 0x81, 60, 0})}),
         {{note(0, 10, 1, 60, 10), note(10, 10, 1, 60, 20), note(10, 20, 1, 60, 30)}}},
        {"an unclosed note and a stray note-off", cat({header(1), track({0x00, 0x92, 61, 5, 0x05, 0x80, 61, 0})}),
         {{note(0, 0, 2, 61, 5)}}},
        {"channels in one list, in note-on order",
         cat({header(1), track({0x00, 0x99, 36, 100, 0x00, 0x90, 60, 90, 0x18, 0x89, 36, 0, 0x18, 0x80, 60, 0})}),
         {{note(0, 24, 9, 36, 100), note(0, 48, 0, 60, 90)}}},
        {"running status after a meta event is meta",
         cat({header(1), track(cat({{0x00, 0xFF, 0x01, 0x00, 0x00, 0x3C, 0x01, 0x41}, middleC}))}),
         {{note(0, 96, 0, 60, 64)}}},
        {"system exclusive is skipped", cat({header(1), track(cat({{0x00, 0xF0, 0x03, 0x90, 0x3C, 0xF7}, middleC}))}),
         {{note(0, 96, 0, 60, 64)}}},
        {"other channel events are skipped",
         cat({header(1), track(cat({{0x00, 0xB0, 7, 100, 0x00, 0xC0, 5, 0x00, 0xE0, 0, 64, 0x00, 0xD0, 9}, middleC}))}),
         {{note(0, 96, 0, 60, 64)}}},
        {"data before any status is read as delta times", cat({header(1), track(cat({{0x05, 0x05}, middleC}))}),
         {{note(10, 96, 0, 60, 64)}}},
        {"a delta time stops after four bytes",
         cat({header(1), track({0xFF, 0xFF, 0xFF, 0xFF, 0x90, 0x3C, 0x40})}), {{note(0x0FFFFFFF, 0, 0, 60, 64)}}},
        {"a chunk longer than the data ends there", cat({header(1), tag("MTrk"), u32(0xFFFFFFF0), middleC}),
         {{note(0, 96, 0, 60, 64)}}},
        {"a skip past the end ends the track", cat({header(1), track(cat({middleC, {0x00, 0xFF, 0x01, 0x7F}}))}),
         {{note(0, 96, 0, 60, 64)}}},
        {"a huge header length", cat({header(1, 96, 0xFFFFFFFF), track(c4)}), {}},
        {"an event cut short", cat({header(1), track({0x00, 0x90, 0x3C})}), {}, SmfReadError::Truncated},
        {"an event cut by the data's end", cat({header(1), tag("MTrk"), u32(100), {0x00, 0x90, 0x3C, 0x40, 0x10, 0x80}}),
         {}, SmfReadError::Truncated},
        {"a delta time without its event", cat({header(1), track({0x00, 0x90, 0x3C, 0x40, 0x81})}), {},
         SmfReadError::Truncated},
        {"a meta event without its type", cat({header(1), track({0x00, 0xFF})}), {}, SmfReadError::Truncated},
        {"time-code division", cat({header(1, 0xE728), track(c4)}), {}, SmfReadError::TimeCodeDivision},
        {"zero division", cat({header(1, 0), track(c4)}), {}, SmfReadError::ZeroDivision},
    };
    // Both the error and every track are compared, so a refused file must also yield no notes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SmfReadResult result = SmfReader::read(c.file);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.data.tracks, c.tracks);
    }
}

// Ticks are scaled to 96 per quarter note, to the nearest tick, so a file at another division lands
// on the same pattern steps.
TEST(SmfReader, TicksAreScaledToTheGridsDivision)
{
    struct Case {
        int division;
        std::uint8_t onDelta, offDelta;
        std::int64_t tick, duration;
    };
    // Duration is the difference of the scaled ends, not the scaled length: at 480, ends at 2 and
    // 3 become 0 and 1, so 1, though a one-tick length alone would scale to 0.2. Division 1 turns
    // each tick into 96; division 96 leaves ticks as they are.
    const Case cases[] = {
        {480, 0x00, 0x00, 0, 0},
        {480, 0x05, 0x7F, 1, 25},   // 5 -> 1, 132 -> 26.4 -> 26
        {480, 0x02, 0x01, 0, 1},    // 2 -> 0.4 -> 0, 3 -> 0.6 -> 1
        {192, 0x30, 0x30, 24, 24},  // a sixteenth at 192 is one drum step
        {48, 0x0C, 0x0C, 24, 24},
        {1, 0x01, 0x01, 96, 96},
        {96, 0x7F, 0x01, 127, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.division);
        // The off delta counts from the note-on, so the note-off lands at onDelta + offDelta.
        const Bytes file = cat({header(1, c.division), track({c.onDelta, 0x90, 60, 100, c.offDelta, 0x80, 60, 0})});
        const auto result = SmfReader::read(file);
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result.data.firstNoteTrack(), (std::vector<SmfNoteOn>{note(c.tick, c.duration, 0, 60, 100)}));
    }
    // The time-code error has a non-empty text.
    EXPECT_STRNE(smfReadErrorText(SmfReadError::TimeCodeDivision), "");
}

TEST(SmfReader, ReadsWhatTheWriterWrote)
{
    SmfWriter writer;
    for (int j = 0; j < 64; ++j) {
        // Each drum note ends where the next begins, on a different key (36 + j % 5), so no note
        // closes another's; status 0x99 puts them on channel 9.
        writer.add(24 * j, 0x99, 36 + j % 5, 1 + j);
        writer.add(24 * j + 24, 0x89, 36 + j % 5, 0);
    }
    const auto result = SmfReader::read(writer.write());
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(result.data.tracks.size(), 1u);
    const auto notes = result.data.firstNoteTrack();
    ASSERT_EQ(notes.size(), 64u);
    for (int j = 0; j < 64; ++j)
        EXPECT_EQ(notes[static_cast<std::size_t>(j)], note(24 * j, 24, 9, 36 + j % 5, 1 + j)) << j;
    // An SmfData with no tracks gives an empty first note track.
    EXPECT_TRUE(SmfData{}.firstNoteTrack().empty());
}

// A read in steps of a few events gives what the whole read gives, for files of one track or
// several, and for files it refuses; each step reads no more events than it was given.
TEST(SmfReader, AReadInStepsGivesTheWholeReadAPartAtATime)
{
    SmfWriter writer;
    for (int j = 0; j < 300; ++j) {
        writer.add(5 * j, 0x90 | (j % 16), j % 128, 1 + j % 127);
        writer.add(5 * j + 40, 0x80 | (j % 16), j % 128, 0);
    }
    const Bytes written = writer.write();
    const Bytes twoTracks = cat({header(2, 480), track(cat({middleC, middleC, endOfTrack})), track(cat({middleC, endOfTrack}))});
    // The written file cut 40 bytes short; whatever the whole read gives for it, the stepwise read
    // must give the same.
    const Bytes truncated(written.begin(), written.end() - 40);
    for (const Bytes& file : {written, twoTracks, truncated}) {
        const SmfReadResult whole = SmfReader::read(file);
        for (const std::size_t events : {std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
            SCOPED_TRACE(events);
            SmfReading reading(file);
            std::size_t steps = 0;
            // step is called until done reports true, and take is called once afterwards for the
            // result.
            while (!reading.done()) {
                reading.step(events);
                ++steps;
            }
            const SmfReadResult result = reading.take();
            EXPECT_EQ(result.error, whole.error);
            EXPECT_EQ(result.data.tracks, whole.data.tracks);
            if (file == written) {
                // Each step may read at most the given number of events, so steps times that
                // number must reach the file's event count.
                EXPECT_GE(steps * events, writer.events.size()) << "a step read more than it was given";
            }
        }
    }
}

// Truncations and bit flips of real files, fixed seed: under the sanitizers, any read outside the
// data fails the run; every result is either an error or notes that the data could hold.
TEST(SmfReader, SurvivesDamagedFiles)
{
    SmfWriter writer;
    for (int j = 0; j < 200; ++j) {
        writer.add(7 * j, 0x90 | (j % 16), j % 128, 1 + j % 127);
        writer.add(7 * j + 30, 0x80 | (j % 16), j % 128, 0);
    }
    const Bytes written = writer.write();
    // Three announced tracks holding system exclusive, a meta event, two other channel events with
    // a two-byte delta, and a foreign chunk between tracks, so damage reaches each parsing path.
    const Bytes varied = cat({header(3, 480), track(cat({{0x00, 0xF0, 0x03, 1, 2, 0xF7, 0x00, 0xFF, 0x03, 0x02, 'a', 'b'},
                                                         middleC, {0x00, 0xB0, 7, 100, 0x83, 0x60, 0xC0, 5}, endOfTrack})),
                              chunk("XFIH", {1, 2, 3}), track(cat({middleC, middleC, endOfTrack}))});
    std::mt19937 random(20261215);
    for (const Bytes& original : {written, varied}) {
        for (int round = 0; round < 3000; ++round) {
            Bytes file = original;
            // Each round cuts the file to a random length, possibly zero, then flips up to six
            // random bits.
            std::uniform_int_distribution<std::size_t> length(0, file.size());
            file.resize(length(random));
            std::uniform_int_distribution<int> flips(0, 6);
            for (int f = flips(random); f > 0 && !file.empty(); --f) {
                std::uniform_int_distribution<std::size_t> at(0, file.size() - 1);
                file[at(random)] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            }
            const SmfReadResult result = SmfReader::read(file);
            std::size_t count = 0;
            for (const auto& notes : result.data.tracks) {
                for (const SmfNoteOn& n : notes) {
                    // Any note read must lie in range: channel 0 to 15, velocity 1 to 255, tick
                    // and duration not negative.
                    ASSERT_TRUE(n.channel >= 0 && n.channel <= 15);
                    ASSERT_TRUE(n.velocity >= 1 && n.velocity <= 255);
                    ASSERT_GE(n.duration, 0);
                    ASSERT_GE(n.tick, 0);
                }
                count += notes.size();
            }
            // Each note is taken to need at least two bytes of its own, so the notes never
            // outnumber half the file's bytes.
            ASSERT_LE(2 * count, file.size()) << "every note needs bytes of its own";
            // A failed read must carry no notes.
            if (!result.ok()) {
                ASSERT_TRUE(result.data.tracks.empty());
            }
        }
    }
}
