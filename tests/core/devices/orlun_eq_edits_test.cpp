/*
 * Checks the equaliser edit helpers of the Orlun device: parsing and formatting field texts,
 * committing a field into the OrlunEqSet model, the on/off switches, reset, the canvas move and
 * release pair, and band names and grid layout. Each commit returns EqWrites entries of address,
 * bytes and refresh kind. The tests check both that list and that the model's bytes now hold what
 * was written. Every test starts from decodedEntry, so each cell carries its edit-buffer address;
 * resetEq writes the 40-byte block at 7168.
 */
#include "core/devices/orlun/eq_edits.h"

#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::orlun;
using namespace quirrel::orlun_eq;

namespace {

// Every equaliser cell write carries this refresh kind, while the head's enable switch uses
// Refresh::head.
constexpr auto band2 = Refresh::eqBand;

// An edit buffer decoded, so every cell carries its real address; the equaliser block holds
// arbitrary values and the reserved byte 0xAB.
OrlunEntry decodedEntry()
{
    // Starts from an all-zero edit buffer and fills the equaliser block upward from 0x11, so every
    // cell has a distinct value before an edit.
    Bytes buffer(editBufferSize, 0);
    buffer[eqEnableOffset] = 1;
    for (int i = 0; i < eqSize; ++i)
        buffer[static_cast<std::size_t>(eqOffset + i)] = static_cast<std::uint8_t>(0x11 + i);
    // LC on and P1 off give the enable tests a known start, and the reserved byte 0xAB lets the
    // reset test show that this byte is kept.
    buffer[eqOffset + eq::enables + LC] = 1;
    buffer[eqOffset + eq::enables + P1] = 0;
    buffer[eqOffset + eq::reserved] = 0xAB;
    OrlunEntry entry;
    // setData decodes the buffer into the entry's models, eqSet and patchHead among them.
    entry.setData(buffer);
    return entry;
}

} // namespace

TEST(OrlunEqEdits, FieldTexts)
{
    // Hz texts parse as plain decimal integers with an optional sign and surrounding spaces,
    // clamped to 30..18000. Anything else keeps the current 440, including decimals, hex, grouping
    // commas, empty text and a value too large to parse.
    struct Hz {
        const char* text;
        int expected; // with a current value of 440
    };
    for (const Hz& row : {Hz{"100", 100}, Hz{" 64 ", 64}, Hz{"+250", 250}, Hz{"100.5", 440}, Hz{"abc", 440},
                          Hz{"", 440}, Hz{"1,000", 440}, Hz{"0x20", 440}, Hz{"10", 30}, Hz{"-5", 30},
                          Hz{"20000", 18000}, Hz{"99999999999999999999", 440}}) {
        EXPECT_EQ(hzFromText(row.text, 440), row.expected) << row.text;
    }

    // Gain and Q texts are decimals rounded to tenths: 3.25 gives 33, and 0.05 gives 1, so halves
    // round away from zero. Gain is clamped to -120..120 and Q to 1..160. Text that is no number
    // keeps the current value, while infinities, NaN and 1e999 give no value at all.
    struct Tenths {
        const char* text;
        std::optional<int> gain; // current -50
        std::optional<int> q;    // current 25
    };
    const Tenths rows[] = {
        {"3.25", 33, 33},       {"-3.25", -33, 1},    {" 1.5 ", 15, 15},  {"0.05", 1, 1},
        {"-0.05", -1, 1},       {"letters", -50, 25}, {"", -50, 25},      {"12.05", 120, 121},
        {"-99", -120, 1},       {"0", 0, 1},          {"20", 120, 160},   {"1e1", 100, 100},
        {"1e300", 120, 160},    {"inf", {}, {}},      {"-Infinity", {}, {}}, {"NaN", {}, {}},
        {"1e999", {}, {}},
    };
    for (const Tenths& row : rows) {
        EXPECT_EQ(gainFromText(row.text, -50), row.gain) << row.text;
        EXPECT_EQ(qFromText(row.text, 25), row.q) << row.text;
    }

    // tenthsText prints one decimal and keeps the minus sign even when the whole part is 0.
    const std::pair<int, const char*> shown[] = {{33, "3.3"}, {-33, "-3.3"}, {0, "0.0"}, {-5, "-0.5"}, {120, "12.0"}, {160, "16.0"}};
    for (const auto& [tenths, text] : shown)
        EXPECT_EQ(tenthsText(tenths), text) << tenths;
    EXPECT_EQ(hzText(18000), "18000");
}

TEST(OrlunEqEdits, FieldCommitsStoreAndWriteTheirCell)
{
    // Each row commits one text to one band's field on a fresh entry. It lists the single write
    // expected, or none when the band lacks that field or the text parses to no value.
    struct Row {
        const char* what;
        EqWrites (*commit)(OrlunEqSet&, int, const QString&);
        int band;
        const char* text;
        EqWrites expected;
    };
    // Frequencies are two bytes, low byte first: 1234 is 0x04D2, written as {0xD2, 0x04}; 5 clamps
    // to 30, and 18001 clamps to 18000, which is 0x4650. Gains are one two's-complement byte of
    // tenths: -3.25 gives -33, written as 0xDF, and 12.5 clamps to 120. A Q of 0 clamps to 1, and
    // 20 gives 160.
    const Row rows[] = {
        {"P3 Hz", commitHz, P3, "1234", {{7194, {0xD2, 0x04}, band2}}},
        {"LC Hz", commitHz, LC, "5", {{7206, {30, 0}, band2}}},
        {"LP Hz", commitHz, LP, "18001", {{7204, {0x50, 0x46}, band2}}},
        {"LS dB", commitGain, LS, "-3.25", {{7187, {0xDF}, band2}}},
        {"HS dB", commitGain, HS, "12.5", {{7188, {120}, band2}}},
        {"P5 dB", commitGain, P5, "-0.5", {{7186, {0xFB}, band2}}},
        {"P1 Q", commitQ, P1, "0", {{7177, {1}, band2}}},
        {"P4 Q", commitQ, P4, "20", {{7180, {160}, band2}}},
        {"LC dB", commitGain, LC, "3", {}},
        {"LP dB", commitGain, LP, "3", {}},
        {"LS Q", commitQ, LS, "3", {}},
        {"P2 dB inf", commitGain, P2, "inf", {}},
        {"P2 Q nan", commitQ, P2, "nan", {}},
    };
    for (const Row& row : rows) {
        OrlunEntry entry = decodedEntry();
        // Snapshot of the block, to prove that a refused commit leaves every byte as it was.
        const Bytes before = entry.eqSet.toBytes();
        const EqWrites writes = row.commit(entry.eqSet, row.band, row.text);
        EXPECT_EQ(writes, row.expected) << row.what;
        if (row.expected.empty()) {
            EXPECT_EQ(entry.eqSet.toBytes(), before) << row.what << ": nothing changes";
            continue;
        }
        // The model holds what is written.
        const Bytes after = entry.eqSet.toBytes();
        // Only the first write is compared, since every expected list here has one entry.
        const auto& w = writes[0];
        // The write's address minus eqOffset indexes the block, so the written bytes must equal
        // that slice of the model.
        EXPECT_EQ(Bytes(after.begin() + (w.address - eqOffset), after.begin() + (w.address - eqOffset) + static_cast<long long>(w.bytes.size())),
                  w.bytes)
            << row.what;
    }

    // Text that is not a number writes the unchanged value again.
    OrlunEntry entry = decodedEntry();
    // A gain text that is not a number still produces a write, carrying the low byte of the stored
    // gain, so the device receives the value the model already holds.
    const auto gain = entry.eqSet.peakGains[1].value;
    EXPECT_EQ(commitGain(entry.eqSet, P2, "loud"), (EqWrites{{7183, {static_cast<std::uint8_t>(gain & 0xFF)}, band2}}));
    // For Hz, 100.5 is refused as text, and P1's two stored frequency bytes are written unchanged.
    const auto hz = entry.eqSet.peakFreqs[0].getDataList();
    EXPECT_EQ(commitHz(entry.eqSet, P1, "100.5"), (EqWrites{{7190, hz, band2}}));
}

TEST(OrlunEqEdits, SwitchesAndReset)
{
    OrlunEntry entry = decodedEntry();
    // The head switch writes one byte at 18 with the head refresh and also updates eqEnable in the
    // model.
    EXPECT_EQ(setEqOn(entry.patchHead, false), (EqWrites{{18, {0}, Refresh::head}}));
    EXPECT_EQ(entry.patchHead.eqEnable.value, 0);
    EXPECT_EQ(setEqOn(entry.patchHead, true), (EqWrites{{18, {1}, Refresh::head}}));

    // enableBand writes the enable byte at 7168 plus the band's index, so HS with index 7 goes to
    // 7175 and LC with index 0 to 7168.
    EXPECT_EQ(enableBand(entry.eqSet, HS, true), (EqWrites{{7175, {1}, band2}}));
    EXPECT_EQ(enableBand(entry.eqSet, LC, false), (EqWrites{{7168, {0}, band2}}));
    EXPECT_EQ(entry.eqSet.bandEnables[HS].value, 1);
    EXPECT_EQ(entry.eqSet.bandEnables[LC].value, 0);

    // Reset with the equaliser off: the block is reset and written whole, the switch stays off.
    setEqOn(entry.patchHead, false);
    const Bytes expected{
        0, 0, 0, 0, 0, 0, 0, 0, 0,                // enables
        5, 5, 5, 5, 5,                            // Q 0.5
        0, 0, 0, 0, 0, 0, 0,                      // peak, low and high shelf gains
        0xAB,                                     // reserved, as read
        100, 0, 0x90, 0x01, 0xE8, 0x03, 0xD0, 0x07, 0xA0, 0x0F, // P1..P5
        80, 0, 0xE0, 0x2E, 0x50, 0x46, 30, 0,     // LS, HS, LP, LC
    };
    // A single write covers the whole block, and afterwards the model matches it byte for byte.
    EXPECT_EQ(resetEq(entry.eqSet), (EqWrites{{7168, expected, band2}}));
    EXPECT_EQ(entry.eqSet.toBytes(), expected);
    EXPECT_EQ(entry.patchHead.eqEnable.value, 0);
}

TEST(OrlunEqEdits, TheCanvasWritesOnceWhenThePointerIsReleased)
{
    OrlunEntry entry = decodedEntry();
    OrlunEqSet& eq = entry.eqSet;

    // A move stores and switches the band on; the release writes frequency, gain, enable.
    moveBand(eq, P1, 500, 60);
    // moveBand changes only the model: it stores frequency and gain as given and turns the band
    // on.
    EXPECT_EQ(eq.peakFreqs[0].value, 500);
    EXPECT_EQ(eq.peakGains[0].value, 60);
    EXPECT_EQ(eq.bandEnables[P1].value, 1);
    // releaseBand stores the final point and returns three writes in order. The frequency 2000 is
    // written as {0xD0, 0x07}, the gain -150 clamps to -120 and is written as 0x88, and the enable
    // byte comes last.
    EXPECT_EQ(releaseBand(eq, P1, 2000, -150),
              (EqWrites{{7190, {0xD0, 0x07}, band2}, {7182, {0x88}, band2}, {7170, {1}, band2}}));
    EXPECT_EQ(eq.peakGains[0].value, -120) << "clamped, not refused";

    // The cuts have no gain: only the frequency and the enable byte.
    const auto lsGain = eq.lsGain.value;
    // LC's 10 Hz clamps to 30, and LP's 24000 clamps to 18000. Neither band has a gain, so the
    // stored LS gain stays as it was.
    EXPECT_EQ(releaseBand(eq, LC, 10, 100), (EqWrites{{7206, {30, 0}, band2}, {7168, {1}, band2}}));
    EXPECT_EQ(releaseBand(eq, LP, 24000, 0), (EqWrites{{7204, {0x50, 0x46}, band2}, {7176, {1}, band2}}));
    EXPECT_EQ(eq.lsGain.value, lsGain);

    // A band switched off writes no enable byte.
    enableBand(eq, HS, false);
    // bandWrites gives a band's frequency and gain writes, and adds the enable byte only while the
    // band is on.
    EXPECT_EQ(bandWrites(eq, HS), (EqWrites{{7202, eq.hsFreq.getDataList(), band2}, {7188, {eq.hsGain.byte()}, band2}}));
}

TEST(OrlunEqEdits, BandsAndGridColumns)
{
    QStringList names;
    // Bands with a Q get a q suffix, so the list shows that only the five peaks have one.
    for (int b = 0; b < eq::bandCount; ++b)
        names << bandName(b) + (bandHasQ(b) ? "q" : "");
    EXPECT_EQ(names, (QStringList{"LC", "LS", "P1q", "P2q", "P3q", "P4q", "P5q", "HS", "LP"}));

    // A width of 643 puts all nine bands in one column, while 644 splits them into columns of five
    // and four.
    EXPECT_EQ(gridColumns(643), (std::vector<std::vector<int>>{{0, 1, 2, 3, 4, 5, 6, 7, 8}}));
    EXPECT_EQ(gridColumns(644), (std::vector<std::vector<int>>{{0, 1, 2, 3, 4}, {5, 6, 7, 8}}));
}
