/*
 * Checks the Trevan model's decode and encode paths. A fixed-size image is decoded by setData into
 * addressed cells. Wrong-size input must be rejected without changing anything, and references
 * held into the model must see later decodes. Each record's BLE encoding must equal its slice of
 * the image. The file also checks the hex-text parser and printer for counted SysEx buffers. The
 * helpers re-encode the whole model through visitTrevanImage, and they confirm that the pedal
 * record's buffers, which the image never fills, stay zero.
 */
#include "core/devices/trevan/trevan_data.h"
#include "support/foot_image_walk.h"
#include "support/record_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace quirrel;
using namespace quirrel::test;

namespace {

using L = TrevanLayout;

// Wraps the visitor in a generic lambda so expectWalkMatchesImage can take it as a value, which a
// function template name alone cannot be.
const auto walkTrevan = [](auto& model, auto visit) { visitTrevanImage(model, visit); };

Bytes snapshot(const TrvModel& model)
{
    // The buffer starts zeroed, so any byte the encoder does not write compares as 0.
    Bytes out(L::imageSize, 0);
    visitTrevanImage(model, TrvImageEncoder{out});
    return out;
}

bool pedalBuffersZero(const TrvModel& model)
{
    const auto& pedal = model.customData[L::pedalRecord];
    // A value-initialized TrvSysEx is all zeros, so both buffers must be untouched.
    return pedal.sysExA == TrvSysEx{} && pedal.sysExB == TrvSysEx{};
}

} // namespace

TEST(TrevanModel, DecodesEveryRegionAtItsBoundaries)
{
    Bytes image = patterned(L::imageSize);
    image[0] = 12;
    image[1] = 200;
    auto model = std::make_unique<TrvModel>();
    ASSERT_TRUE(model->setData(image));
    const auto at = [&image](int i) { return std::int64_t{image[static_cast<std::size_t>(i)]}; };
    // Records are 161 bytes each from offset 13: a working mode, then bankA as 16 five-byte rows
    // (14..93), then bankB (94..173). Record 4 therefore starts at 13 + 4*161 = 657 and ends at
    // 817.
    expectCells<TrvModel>(*model, {
        {CELL(mode), 0, 12},
        {CELL(sendChannel), 1, 200},
        {CELL(customControls[0][0]), 2, at(2)},
        {CELL(customControls[0][1]), 3, at(3)},
        {CELL(customControls[4][1]), 11, at(11)},
        {CELL(interfaceType), 12, at(12)},
        {CELL(customData[0].workingMode), 13, at(13)},
        {CELL(customData[0].bankA[0].enable), 14, at(14)},
        {CELL(customData[0].bankA[15].data2), 93, at(93)},
        {CELL(customData[0].bankB[0].enable), 94, at(94)},
        {CELL(customData[0].bankB[15].data2), 173, at(173)},
        {CELL(customData[1].workingMode), 174, at(174)},
        {CELL(customData[4].workingMode), 657, at(657)},
        {CELL(customData[4].bankB[15].data2), 817, at(817)},
    });
    EXPECT_EQ(model->mode.maxVal, 12) << "decoding keeps the cells' limits";
    EXPECT_EQ(model->customData[0].workingMode.maxVal, 4);
    EXPECT_EQ(model->customData[0].bankA[0].channel.maxVal, 15);

    struct Element {
        const char* name;
        std::uint8_t value;
        int offset;
    };
    // The SysEx buffers sit outside their records, in two 128-byte-per-record blocks: A buffers
    // for records 0..3 at 818..1329, then B buffers at 1330..1841. The keyboard bytes follow from
    // 1842.
    const Element elements[] = {
        {"A buffer of switch A, count", model->customData[0].sysExA[0], 818},
        {"A buffer of switch D, last", model->customData[3].sysExA[127], 1329},
        {"B buffer of switch A, count", model->customData[0].sysExB[0], 1330},
        {"B buffer of switch D, last", model->customData[3].sysExB[127], 1841},
        {"first key code", model->customKeyboard[0], 1842},
        {"last kept key byte", model->customKeyboard[15], 1857},
    };
    for (const Element& e : elements)
        EXPECT_EQ(e.value, at(e.offset)) << e.name;
    EXPECT_TRUE(pedalBuffersZero(*model)) << "the pedal's buffers have no place in the image";

    expectWalkMatchesImage(*model, walkTrevan, image);
}

TEST(TrevanModel, OnlyAnExactImageDecodesAndHoldersSeeTheNewValues)
{
    auto model = std::make_unique<TrvModel>();
    // A fresh model encodes to all zeros.
    EXPECT_EQ(snapshot(*model), Bytes(L::imageSize, 0));
    const Bytes first = patterned(L::imageSize);
    ASSERT_TRUE(model->setData(first));

    // The sizes tested are empty, one byte short and one byte long. The 0xEE fill would show up in
    // the snapshot if any bytes were partly decoded.
    for (std::size_t size : {0, L::imageSize - 1, L::imageSize + 1}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(model->setData(Bytes(size, 0xEE)));
        EXPECT_EQ(snapshot(*model), first);
        EXPECT_TRUE(pedalBuffersZero(*model));
    }

    // These references are taken before the second decode. They pass only if setData writes into
    // the existing cells rather than replacing the objects.
    const TrvBank& heldBank = model->customData[2].bankA;
    const AddrUnsigned8Data& heldMode = model->mode;
    const TrvSysEx& heldBuffer = model->customData[1].sysExB;
    Bytes second(L::imageSize, 0x5A);
    // Byte 1 of record 2 is bankA row 0's enable, because workingMode takes byte 0.
    second[L::recordAt(2) + 1] = 1;
    ASSERT_TRUE(model->setData(second));
    EXPECT_EQ(heldMode.value, 0x5A);
    EXPECT_EQ(heldBank[0].enable.value, 1);
    EXPECT_EQ(heldBank[0].enable.addr, L::recordAt(2) + 1);
    // Record 1's B buffer lives in the separate B block, which the 0x5A fill also covers.
    EXPECT_EQ(heldBuffer[127], 0x5A);
    EXPECT_TRUE(pedalBuffersZero(*model));
}

TEST(TrevanModel, RecordEncodingIsItsImageSlice)
{
    const Bytes image = patterned(L::imageSize);
    auto model = std::make_unique<TrvModel>();
    ASSERT_TRUE(model->setData(image));
    for (int i = 0; i < L::recordCount; ++i) {
        SCOPED_TRACE(i);
        // The 161-byte slice covers only the working mode and the two banks, so the record's
        // encoding leaves out its SysEx buffers.
        EXPECT_EQ(model->customData[static_cast<std::size_t>(i)].encodeForBle(),
                  sliceOf(image, L::recordAt(i), TrvCustomDataStruct::size));
    }

    TrvCustomDataStruct record;
    EXPECT_EQ(record.encodeForBle(), Bytes(161, 0));
    TrvMidiCodeStruct& row = record.bankB[0];
    row.enable.value = 1;
    row.channel.value = 3;
    row.type.value = 1;
    row.data1.value = 7;
    row.data2.value = 100;
    const Bytes encoded = record.encodeForBle();
    // bankB row 0 starts at 1 + 16*5 = 81, with fields in the order enable, channel, type, data1,
    // data2.
    EXPECT_EQ(sliceOf(encoded, 81, 5), (Bytes{1, 3, 1, 7, 100}));
    // 161 bytes minus the 5 non-zero ones leaves 156 zeros.
    EXPECT_EQ(std::count(encoded.begin(), encoded.end(), 0), 156);

    // copyFrom copies values into the target and leaves the source row as it was. reset then
    // zeroes the source.
    record.bankA[3].copyFrom(row);
    EXPECT_EQ(record.bankA[3].data2.value, 100);
    EXPECT_EQ(row.data2.value, 100);
    row.reset();
    EXPECT_EQ(sliceOf(record.encodeForBle(), 81, 5), Bytes(5, 0));
}

TEST(TrevanModel, HexTextAndSysExBuffers)
{
    struct Parse {
        QString text;
        Bytes counted; // the count, then the bytes
    };
    // Digits are paired regardless of spaces or newlines. Non-hex characters, including the x of
    // "0x", are skipped, and a trailing odd digit is dropped. So "1 2 3" gives one byte, 0x12, and
    // "0x12" gives one byte, 0x01.
    const Parse parses[] = {
        {"f0 7e 7f 06 01 f7", {6, 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}},
        {"1 2 3", {1, 0x12}},
        {"F0 7", {1, 0xF0}},
        {"0x12", {1, 0x01}},
        {"F0\n7E", {2, 0xF0, 0x7E}},
        {"", {0}},
        {"zz ; -", {0}},
    };
    for (const Parse& p : parses) {
        SCOPED_TRACE(p.text.toStdString());
        TrvSysEx expected{};
        std::copy(p.counted.begin(), p.counted.end(), expected.begin());
        EXPECT_EQ(trvHexToBytes(p.text), expected);
    }

    QString longText;
    // 150 two-digit numbers make 300 digits. Only 254 of them fit, as 127 bytes after the count
    // byte, so the last stored byte is 126.
    for (int i = 0; i < 150; ++i)
        longText += QStringLiteral("%1").arg(i, 2, 16, QLatin1Char('0'));
    const TrvSysEx longBuffer = trvHexToBytes(longText);
    EXPECT_EQ(longBuffer[0], 127);
    EXPECT_EQ(longBuffer[1], 0);
    EXPECT_EQ(longBuffer[127], 126) << "the first 254 digits, read in pairs";

    struct Show {
        Bytes buffer;
        QString text;
    };
    // The first byte is the count of bytes to print, in uppercase pairs separated by spaces. Bytes
    // past the count are ignored, and a count past the buffer's end stops at the end.
    const Show shows[] = {
        {{3, 0x00, 0x20, 0x7F, 0x11}, "00 20 7F"},
        {{2, 0x0A, 0xFF, 0x55}, "0A FF"},
        {{5, 0x01, 0x02}, "01 02"},
        {{0, 0x01}, ""},
        {{}, ""},
    };
    for (const Show& s : shows)
        EXPECT_EQ(trvBytesToHex(s.buffer), s.text);
    EXPECT_EQ(trvBytesToHex(trvHexToBytes("f0 7e 7f 06 01 f7")), "F0 7E 7F 06 01 F7");
    EXPECT_EQ(trvBytesToHex(trvHexToBytes("no digits")), "");
}
