/*
 * Checks how OrlunEntry decodes an edit buffer and a names block. Each cell must report its own
 * address and a value clamped into its range. A name stops at a zero byte within its 17 bytes, and
 * the names block becomes 32 one-based labels. Rows plant bytes into a zeroed edit buffer that is
 * decoded once, so each row checks both where a cell reads and how it reads the bytes. The
 * equaliser block must also encode back to the 40 bytes it was decoded from.
 */
#include "core/devices/orlun/orlun_data.h"
#include "support/record_fields.h"

#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

// A row: a cell, its address, the bytes planted there and the value it must decode to.
struct Planted {
    // Field path as text, shown in the failure trace.
    const char* field;
    // Picks the cell to check out of a decoded entry.
    std::function<const AddrBaseData&(const OrlunEntry&)> cell;
    int addr;
    Bytes bytes;
    std::int64_t value;
};

// Expands to the first two members of a Planted row: the path as a string and an accessor that
// returns that cell, so each row names its field once.
#define AT(path) #path, [](const OrlunEntry& r) -> const AddrBaseData& { return r.path; }

// Rows are planted in order into one zeroed buffer; a later row at the same address would
// overwrite an earlier one.
Bytes bufferWith(const std::vector<Planted>& rows)
{
    Bytes buffer(orlun::editBufferSize, 0);
    for (const auto& row : rows)
        std::copy(row.bytes.begin(), row.bytes.end(), buffer.begin() + row.addr);
    return buffer;
}

void expectDecoded(const std::vector<Planted>& rows)
{
    OrlunEntry entry;
    // The buffer is decoded once, and every row's address and value are then checked against that
    // one entry.
    ASSERT_TRUE(entry.setData(bufferWith(rows)));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.field);
        EXPECT_EQ(row.cell(entry).addr, row.addr);
        EXPECT_EQ(row.cell(entry).value, row.value);
    }
}

// Zero-padded name field of nameSize bytes; text longer than that is cut to fit.
Bytes named(const char* text)
{
    Bytes out(orlun::nameSize, 0);
    std::copy(text, text + std::min<std::size_t>(std::strlen(text), out.size()), out.begin());
    return out;
}

} // namespace

TEST(OrlunModel, FreshEntry)
{
    const OrlunEntry entry;
    ASSERT_EQ(entry.names.size(), 32);
    EXPECT_EQ(entry.names.first(), "(1)UNKNOWN");
    EXPECT_EQ(entry.names.last(), "(32)UNKNOWN");
    // A fresh entry holds 17 zero name bytes and each peak Q starts at 5, while lcFreq has no
    // address until a buffer is decoded.
    EXPECT_EQ(entry.patchHead.nameBytes, Bytes(17, 0));
    for (const auto& q : entry.eqSet.peakQs)
        EXPECT_EQ(q.value, 5);
    EXPECT_EQ(entry.eqSet.lcFreq.value, 0);
    EXPECT_EQ(entry.eqSet.lcFreq.addr, 0);
}

TEST(OrlunModel, EveryCellAtItsAddress)
{
    // The equaliser block starts at 7168: 9 enables, 5 Qs, 5 peak gains, two shelf gains and a
    // reserved byte, then nine two-byte frequencies. Gains are signed, so 0xF6 is −10 and 0x88 is
    // −120. Frequencies are low byte first: 0xE8, 0x03 is 0x03E8 = 1000, and 0x50, 0x46 is 18000.
    expectDecoded({
        {AT(patchHead.irEnable), 17, {1}, 1},
        {AT(patchHead.eqEnable), 18, {1}, 1},
        {AT(patchHead.patchTag[0]), 19, {'p'}, 'p'},
        {AT(patchHead.patchTag[4]), 23, {'h'}, 'h'},
        {AT(cab.cabTag[0]), 24, {'C'}, 'C'},
        {AT(cab.cabTag[3]), 27, {0xEE}, 0xEE},
        {AT(cab.volume), 43, {100}, 100},
        {AT(eqSet.bandEnables[0]), 7168, {1}, 1},
        {AT(eqSet.bandEnables[8]), 7176, {1}, 1},
        {AT(eqSet.peakQs[0]), 7177, {7}, 7},
        {AT(eqSet.peakQs[4]), 7181, {160}, 160},
        {AT(eqSet.peakGains[0]), 7182, {0xF6}, -10},
        {AT(eqSet.peakGains[4]), 7186, {33}, 33},
        {AT(eqSet.lsGain), 7187, {0x88}, -120},
        {AT(eqSet.hsGain), 7188, {120}, 120},
        {AT(eqSet.reserved), 7189, {0xA5}, 0xA5},
        {AT(eqSet.peakFreqs[0]), 7190, {0xE8, 0x03}, 1000},
        {AT(eqSet.peakFreqs[4]), 7198, {0x50, 0x46}, 18000},
        {AT(eqSet.lsFreq), 7200, {80, 0}, 80},
        {AT(eqSet.hsFreq), 7202, {0xE0, 0x2E}, 12000},
        {AT(eqSet.lpFreq), 7204, {0x10, 0x27}, 10000},
        {AT(eqSet.lcFreq), 7206, {30, 0}, 30},
    });
}

TEST(OrlunModel, ValuesAreClampedIntoTheirRanges)
{
    // Enables clamp to 1, volume to 127, Qs to 1–160 and gains to −120–120 (0x80 reads −128, 0x7F
    // reads 127). Frequencies clamp to 30–18000 and read unsigned, so 0xFFFF is 65535 and becomes
    // 18000, not 30. The reserved byte keeps what was stored.
    expectDecoded({
        {AT(patchHead.irEnable), 17, {7}, 1},
        {AT(patchHead.eqEnable), 18, {0xFF}, 1},
        {AT(cab.volume), 43, {200}, 127},
        {AT(eqSet.bandEnables[3]), 7171, {2}, 1},
        {AT(eqSet.peakQs[0]), 7177, {0}, 1},
        {AT(eqSet.peakQs[1]), 7178, {200}, 160},
        {AT(eqSet.peakGains[0]), 7182, {0x80}, -120},
        {AT(eqSet.peakGains[1]), 7183, {0x7F}, 120},
        {AT(eqSet.reserved), 7189, {0xFF}, 0xFF},
        {AT(eqSet.peakFreqs[0]), 7190, {0, 0}, 30},
        {AT(eqSet.peakFreqs[1]), 7192, {0x20, 0x4E}, 18000},
        {AT(eqSet.lcFreq), 7206, {0xFF, 0xFF}, 18000},
    });
}

TEST(OrlunModel, NamesAndTheLengthOfTheBuffer)
{
    OrlunEntry entry;
    Bytes buffer(orlun::editBufferSize, 0);
    const Bytes full = named("ABCDEFGHIJKLMNOPQ");
    std::copy(full.begin(), full.end(), buffer.begin());
    buffer[17] = 'Z'; // the next field, not part of the name
    buffer[0] = 0xE9; // a byte above 127 is the character of that code point
    ASSERT_TRUE(entry.setData(buffer));
    // The name covers only the 17 bytes before the Z, and 0xE9 becomes é.
    EXPECT_EQ(entry.patchHead.name, QString::fromUtf8("\u00e9BCDEFGHIJKLMNOPQ"));
    // nameBytes keeps the 17 raw bytes, 0xE9 included, while name is the decoded text.
    EXPECT_EQ(entry.patchHead.nameBytes, Bytes(buffer.begin(), buffer.begin() + 17));

    // A buffer longer than the edit buffer is accepted and its tail ignored; a zero first byte
    // gives an empty name.
    Bytes longer = buffer;
    longer.resize(orlun::editBufferSize + 10, 0x33);
    longer[0] = 0;
    ASSERT_TRUE(entry.setData(longer));
    EXPECT_EQ(entry.patchHead.name, "");

    Bytes shortBuffer(orlun::editBufferSize - 1, 0x41);
    // One byte short is refused, and the entry keeps what the last accepted decode gave it.
    EXPECT_FALSE(entry.setData(shortBuffer));
    EXPECT_EQ(entry.patchHead.name, "") << "a short buffer changes nothing";
    EXPECT_EQ(entry.patchHead.nameBytes[0], 0);
    EXPECT_EQ(entry.cab.volume.value, 0);
}

TEST(OrlunModel, NamesBlockLabels)
{
    OrlunEntry entry;
    Bytes block;
    // Entries lie end to end, 17 bytes each; a 17-character name fills its entry with no zero and
    // still reads whole, and an empty name reads as UNKNOWN.
    for (const char* name : {"Clean", "ABCDEFGHIJKLMNOPQ", "", "Lead", "Amp (12) Lead", "Sixth"})
        for (std::uint8_t b : named(name))
            block.push_back(b);
    entry.setNameData(block);
    EXPECT_EQ(entry.names[0], "(1)Clean");
    EXPECT_EQ(entry.names[1], "(2)ABCDEFGHIJKLMNOPQ");
    EXPECT_EQ(entry.names[2], "(3)UNKNOWN");
    EXPECT_EQ(entry.names[5], "(6)Sixth");

    OrlunEntry partial;
    partial.setNameData(Bytes(block.begin(), block.begin() + 100)); // five whole entries
    EXPECT_EQ(partial.names[4], "(5)Amp (12) Lead");
    // The 15 bytes after the fifth entry do not make a sixth label, so it keeps UNKNOWN.
    EXPECT_EQ(partial.names[5], "(6)UNKNOWN");
    EXPECT_EQ(partial.names[31], "(32)UNKNOWN");

    // 33 entries are offered: the 33rd is dropped and the list stays at 32, the last holding 17
    // x's.
    Bytes tooMany(17 * 33, 'x');
    partial.setNameData(tooMany);
    EXPECT_EQ(partial.names.size(), 32);
    EXPECT_EQ(partial.names[31], "(32)xxxxxxxxxxxxxxxxx");
}

TEST(OrlunModel, ZeroTerminatedText)
{
    // Reading stops at the first zero; each byte above 127 becomes the character of that code
    // point, so 0xFF gives ÿ.
    EXPECT_EQ(OrlunEntry::_u8ArrToString({}), "");
    EXPECT_EQ(OrlunEntry::_u8ArrToString({'a', 'b', 0, 'c'}), "ab");
    EXPECT_EQ(OrlunEntry::_u8ArrToString({'a', 0xFF}), QString::fromUtf8("a\u00ff"));
}

TEST(OrlunModel, EqualiserBlockWritesBackAsRead)
{
    Bytes buffer(orlun::editBufferSize, 0);
    // Every value lies in its range, so decoding clamps nothing and encoding must give the same
    // bytes. The shelf gains 0x9C and 0x64 are −100 and 100, and the frequencies read 100, 400,
    // 1000, 2000 and 4000, then 80, 12000, 18000 and 30.
    const Bytes block{1, 0, 1, 0, 1, 0, 1, 0, 1,       // enables
                      5, 10, 20, 80, 160,              // Qs
                      0xF6, 0, 10, 0x88, 120,          // peak gains
                      0x9C, 0x64,                      // shelf gains
                      0xFF,                            // reserved
                      100, 0, 0x90, 0x01, 0xE8, 0x03, 0xD0, 0x07, 0xA0, 0x0F,
                      80, 0, 0xE0, 0x2E, 0x50, 0x46, 30, 0};
    ASSERT_EQ(block.size(), 40u);
    std::copy(block.begin(), block.end(), buffer.begin() + orlun::eqOffset);
    OrlunEntry entry;
    ASSERT_TRUE(entry.setData(buffer));
    EXPECT_EQ(entry.eqSet.toBytes(), block);
}
