// What the Dovrel's sequencer grids show and store, and the sequencer blocks as they are written.

#include "core/devices/dovrel/dovrel_pattern.h"

#include <gtest/gtest.h>

#include <memory>

using namespace quirrel;
using namespace quirrel::dovrel_pattern;

TEST(DovrelPattern, TapsAndShades)
{
    struct Case {
        int stored;
        int drumTap;
        bool drumLit;
        int keyTap;
        KeyShade keyShade;
    };
    // Drum cells are lit for any nonzero byte and take tap value 127 only when empty. Key cells
    // take tap value 255 only at 0 and 128, are dim for 1..127 and bright for 129..255. The rows
    // at 127, 128 and 129 sit on those borders.
    const Case cases[] = {
        {0, 127, false, 255, KeyShade::empty},
        {1, 0, true, 0, KeyShade::dim},
        {60, 0, true, 0, KeyShade::dim},
        {90, 0, true, 0, KeyShade::dim},
        {127, 0, true, 0, KeyShade::dim},
        {128, 0, true, 255, KeyShade::empty}, // only a note's end: an empty key cell
        {129, 0, true, 0, KeyShade::bright},
        {200, 0, true, 0, KeyShade::bright},
        {255, 0, true, 0, KeyShade::bright},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(drumTapValue(c.stored), c.drumTap);
        EXPECT_EQ(drumLit(c.stored), c.drumLit);
        EXPECT_EQ(keyTapValue(c.stored), c.keyTap);
        EXPECT_EQ(keyShade(c.stored), c.keyShade);
    }

    // Steps 1-4 light, 5-8 dark, 9-12 light (counted from 1).
    for (int step : {0, 3, 8, 11, 56})
        EXPECT_TRUE(lightBeat(step)) << step;
    // Every case fits a period of eight: a step whose index mod 8 is below 4 is light, so 56 (7 ×
    // 8) is light while 60 and 63 (mod 8 = 4 and 7) are dark.
    for (int step : {4, 7, 12, 60, 63})
        EXPECT_FALSE(lightBeat(step)) << step;

    // (width - 120) / 16 within 16..80.
    EXPECT_EQ(stepCellWidth(120 + 16 * 40), 40);
    // Integer division drops the remainder: 120 + 640 + 15 = 775 gives 655 / 16 = 40.
    EXPECT_EQ(stepCellWidth(120 + 16 * 40 + 15), 40);
    // 2000 gives 1880 / 16 = 117, held down to 80; 200 gives 80 / 16 = 5, raised to 16.
    EXPECT_EQ(stepCellWidth(2000), 80);
    EXPECT_EQ(stepCellWidth(200), 16);
}

TEST(DovrelPattern, NoteNamesAndRanges)
{
    // For the same number a key name is one octave below the drum name, so keyNoteName(n + 12)
    // matches drumNoteName(n).
    EXPECT_EQ(keyNoteName(60), QStringLiteral("C (3)"));
    EXPECT_EQ(drumNoteName(60), QStringLiteral("C (4)"));
    EXPECT_EQ(drumNoteName(0), QStringLiteral("C (-1)"));
    EXPECT_EQ(drumNoteName(127), QStringLiteral("G (9)"));
    // Numbers outside the names' range, 128 for drums and -1 for keys, give an empty string.
    EXPECT_EQ(drumNoteName(128), QString());
    EXPECT_EQ(keyNoteName(-1), QString());

    // The range chips' labels: the first and last note of each range.
    const char* const labels[] = {"C (-1)–C (1)", "C# (1)–C# (3)", "D (3)–D (5)", "D# (5)–D# (7)", "E (7)–C (8)"};
    // The ranges start at 0, 25, 50, 75 and 100 and end before 25, 50, 75, 100 and 109; range 1,
    // for instance, runs from keyNoteName(37) = "C# (1)" to keyNoteName(61) = "C# (3)".
    for (int k = 0; k < 5; ++k) {
        const KeyRange range = keyRange(k);
        EXPECT_EQ(keyNoteName(range.start + 12) + QStringLiteral("–") + keyNoteName(range.end - 1 + 12),
                  QString::fromUtf8(labels[k]));
    }
    EXPECT_EQ(keyRange(9).start, 100) << "a range number past the last shows the last";
    // -1 is held to the first range, as 9 is held to the last.
    EXPECT_EQ(keyRange(-1).start, 0);
}

TEST(DovrelPattern, DataDotsAndLiveSteps)
{
    auto usr = std::make_unique<DovrelUsrData>();
    DovrelUsr& record = usr->presets[0];
    // With four pages of 16 steps, drum step 17 lies on page 1 and key step 63 on page 3; key row
    // 100 falls in the last note range, 100..108.
    record.drums[9].steps[17].value = 1;
    record.keySteps[63].rows[100].value = 128; // any nonzero byte counts
    // clearLive fills every live step with the cleared pattern checked in the last test, so only
    // step 200 counts as used below.
    clearLive(record);
    record.liveSteps[200].onNotes[9].value = 64;

    const bool drumPages[] = {false, true, false, false};
    const bool keyPages[] = {false, false, false, true};
    for (int page = 0; page < stepPageCount; ++page) {
        EXPECT_EQ(drumPageHasData(record, page), drumPages[page]) << page;
        EXPECT_EQ(keyStepPageHasData(record, page), keyPages[page]) << page;
    }
    for (int range = 0; range < 5; ++range)
        EXPECT_EQ(keyNotePageHasData(record, range), range == 4) << range;

    EXPECT_TRUE(liveStepUsed(record.liveSteps[200])) << "slot 9 alone makes a step used";
    EXPECT_EQ(liveStepsUsed(record), 1);
    record.liveSteps[0].offNotes[0].value = 60;
    EXPECT_EQ(liveStepsUsed(record), 1) << "a note's end alone does not";
}

TEST(DovrelPattern, BlocksAreTheRecordsBytesInOrder)
{
    auto usr = std::make_unique<DovrelUsrData>();
    Bytes bytes(DovrelLayout::presetSize);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    // The fill i * 7 + i / 256 shifts each 256-byte run by one, so a block read from the wrong
    // offset, even one off by a multiple of 256, would not match.
    ASSERT_TRUE(usr->setData(6, bytes));
    const DovrelUsr& record = usr->presets[6];
    const int base = 6 * DovrelLayout::presetSize;

    struct Case {
        PatternBlock block;
        int offset, length;
    };
    // The three blocks follow each other and end the record: 2691 + 1056 = 3747, 3747 + 6976 =
    // 10723 and 10723 + 8192 = 18915, where 1056 is 16 tracks of 66 bytes and 6976 is 64 steps of
    // 109 rows.
    const Case cases[] = {
        {drumBlock(record), 2691, 1056},
        {keyBlock(record), 3747, 6976},
        {liveBlock(record), 10723, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(c.block.addr, base + c.offset);
        EXPECT_EQ(c.block.bytes, Bytes(bytes.begin() + c.offset, bytes.begin() + c.offset + c.length));
    }

    // Clear empties the live part in the model; its block then says so byte for byte.
    usr->presets[6].liveSteps[3].reserved2.value = 9;
    // reserved2 is set first to show that clearing rewrites the reserved bytes too, not only the
    // note slots.
    clearLive(usr->presets[6]);
    Bytes cleared;
    // Each cleared live step is 20 bytes of 255 followed by 12 zero bytes, 32 in all, so 256 steps
    // fill the 8192-byte block.
    for (int step = 0; step < DovrelLayout::liveStepCount; ++step) {
        cleared.insert(cleared.end(), 20, 255);
        cleared.insert(cleared.end(), 12, 0);
    }
    EXPECT_EQ(liveBlock(usr->presets[6]).bytes, cleared);
}
