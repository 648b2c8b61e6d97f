/*
 * Checks the Trevan Plus model. It decodes a patterned image and verifies cells at each region
 * boundary. Random images must export back unchanged, and wrong sizes must leave the export as it
 * was. Each adv and mix record's encoding must be its own image slice at the address the layout
 * computes. Edits through references held before a decode must reach the export. A fuzz loop of
 * cut and bit-flipped images checks that input is either accepted whole or has no effect. Fixed
 * seeds keep the random images the same on every run.
 */
#include "core/devices/trevan_plus/trevan_plus_data.h"
#include "support/foot_image_walk.h"
#include "support/record_fields.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace quirrel;
using namespace quirrel::test;

namespace {

using L = TrevanPlusLayout;

const auto walkTrevanPlus = [](auto& model, auto visit) { visitTrevanPlusImage(model, visit); };

Bytes randomImage(std::mt19937& random)
{
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes image(L::imageSize);
    for (auto& b : image)
        b = static_cast<std::uint8_t>(byte(random));
    return image;
}

} // namespace

TEST(TrevanPlusModel, DecodesEveryRegionAtItsBoundaries)
{
    Bytes image = patterned(L::imageSize);
    // 200 is set explicitly so sendChannel's expected value differs from the pattern.
    image[2] = 200;
    auto model = std::make_unique<TrvpModel>();
    ASSERT_TRUE(model->setData(image));
    const auto at = [&image](int i) { return std::int64_t{image[static_cast<std::size_t>(i)]}; };
    // interfaceCodes are 16 five-byte rows at 13..92. advCustom records take 417 bytes each from
    // 93, with four keys per group, so [2][1] is record 9 at 93 + 9*417 = 3846 and [7][3] is
    // record 31 at 13020. mixKeys take 422 bytes each from 13509, so [5][3] is 13509 + 23*422 =
    // 23215.
    expectCells<TrvpModel>(*model, {
        {CELL(mode), 0, at(0)},
        {CELL(interfaceType), 1, at(1)},
        {CELL(sendChannel), 2, 200},
        {CELL(customControls[0][0]), 3, at(3)},
        {CELL(customControls[0][1]), 4, at(4)},
        {CELL(customControls[4][1]), 12, at(12)},
        {CELL(interfaceCodes[0].enable), 13, at(13)},
        {CELL(interfaceCodes[15].data2), 92, at(92)},
        {CELL(advCustom[0][0].workingMode), 93, at(93)},
        {CELL(advCustom[0][0].bankB[15].data2), 253, at(253)},
        {CELL(advCustom[0][1].workingMode), 510, at(510)},
        {CELL(advCustom[2][1].workingMode), 3846, at(3846)},
        {CELL(advCustom[7][3].workingMode), 13020, at(13020)},
        {CELL(customKeyboard[0][0][0]), 13437, at(13437)},
        {CELL(customKeyboard[5][3][2]), 13508, at(13508)},
        {CELL(mixKeys[0][0].function), 13509, at(13509)},
        {CELL(mixKeys[0][0].tunerKey), 13510, at(13510)},
        {CELL(mixKeys[0][0].combo[0]), 13511, at(13511)},
        {CELL(mixKeys[0][0].combo[2]), 13513, at(13513)},
        {CELL(mixKeys[0][0].midi.workingMode), 13514, at(13514)},
        {CELL(mixKeys[5][3].function), 23215, at(23215)},
        {CELL(maxGroups[0]), 23637, at(23637)},
        {CELL(maxGroups[2]), 23639, at(23639)},
        {CELL(advGroup), 23640, at(23640)},
        {CELL(hidPage), 23641, at(23641)},
        {CELL(polarity), 23642, at(23642)},
        {CELL(bankMidi), 23643, at(23643)},
        {CELL(pcDisplay), 23644, at(23644)},
        {CELL(mixGroup), 23645, at(23645)},
    });
    // Unlike the Trevan model, the SysEx buffers lie inside each adv record: 161 field bytes, then
    // sysExA at 254..381, then sysExB at 382..509.
    const AdvCustomStruct& first = model->advCustom[0][0];
    EXPECT_EQ(first.sysExA[0], at(254));
    EXPECT_EQ(first.sysExB[127], at(509));
    EXPECT_EQ(model->advCustom[7][3].sysExB[127], at(13436));
    EXPECT_EQ(model->mixKeys[5][3].midi.sysExB[127], at(23636));

    expectWalkMatchesImage(*model, walkTrevanPlus, image);
}

TEST(TrevanPlusModel, ExportReturnsEveryDecodedImage)
{
    auto model = std::make_unique<TrvpModel>();
    EXPECT_EQ(model->exportData(), Bytes(L::imageSize, 0));
    std::mt19937 random(20261215);
    // Random bytes round-trip exactly only if every byte of the image is held by some cell and
    // written back.
    for (int round = 0; round < 4; ++round) {
        const Bytes image = randomImage(random);
        ASSERT_TRUE(model->setData(image));
        ASSERT_EQ(model->exportData(), image) << "round " << round;
    }
    const Bytes last = model->exportData();
    // Decoding the exported bytes into a second model and walking it confirms that the export is a
    // valid image in its own right.
    auto copy = std::make_unique<TrvpModel>();
    ASSERT_TRUE(copy->setData(last));
    expectWalkMatchesImage(*copy, walkTrevanPlus, last);

    for (std::size_t size : {0, L::imageSize - 1, L::imageSize + 1}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(model->setData(Bytes(size, 0xEE)));
        EXPECT_EQ(model->exportData(), last);
    }
}

TEST(TrevanPlusModel, RecordEncodingsAreTheirImageSlices)
{
    std::mt19937 random(7);
    const Bytes image = randomImage(random);
    auto model = std::make_unique<TrvpModel>();
    ASSERT_TRUE(model->setData(image));
    for (int g = 0; g < L::advGroups; ++g) {
        for (int k = 0; k < L::keysPerGroup; ++k) {
            SCOPED_TRACE(testing::Message() << "group " << g << " key " << k);
            const AdvCustomStruct& adv = model->advCustom[static_cast<std::size_t>(g)][static_cast<std::size_t>(k)];
            // The slice start comes from the record's own first cell, and the next line checks
            // that address against the layout formula.
            EXPECT_EQ(adv.encodeForBle(), sliceOf(image, adv.workingMode.addr, AdvCustomStruct::size));
            EXPECT_EQ(adv.workingMode.addr, L::advAt(g, k));
        }
    }
    for (int g = 0; g < L::mixGroups; ++g) {
        for (int k = 0; k < L::keysPerGroup; ++k) {
            SCOPED_TRACE(testing::Message() << "mix group " << g << " key " << k);
            const MixKeyStruct& mix = model->mixKeys[static_cast<std::size_t>(g)][static_cast<std::size_t>(k)];
            EXPECT_EQ(mix.encodeForBle(), sliceOf(image, mix.function.addr, MixKeyStruct::size));
            EXPECT_EQ(mix.function.addr, L::mixAt(g, k));
        }
    }
}

TEST(TrevanPlusModel, EditedRecordsEncodeWhereTheyAreRead)
{
    MixKeyStruct mix;
    EXPECT_EQ(mix.encodeForBle(), Bytes(422, 0));
    // In MixKeyStruct, combo follows function and tunerKey at offsets 2..4. midi starts at offset
    // 5, and its sysExA starts 161 bytes in, so the buffer appears at 166.
    mix.combo[0].value = 63;
    mix.combo[1].value = 64;
    mix.combo[2].value = 5;
    mix.midi.sysExA[0] = 2;
    mix.midi.sysExA[1] = 0xF0;
    mix.midi.sysExA[2] = 0xF7;
    const Bytes encoded = mix.encodeForBle();
    EXPECT_EQ(sliceOf(encoded, 2, 3), (Bytes{63, 64, 5}));
    EXPECT_EQ(sliceOf(mix.midi.encodeForBle(), 161, 3), (Bytes{2, 0xF0, 0xF7}));
    EXPECT_EQ(sliceOf(encoded, 5 + 161, 3), (Bytes{2, 0xF0, 0xF7}));

    // A held row sees a decode, and an edit through it reaches the export.
    auto model = std::make_unique<TrvpModel>();
    MidiCodeStruct& held = model->interfaceCodes[3];
    Bytes image(L::imageSize, 0);
    // Offset 2 of a MidiCodeStruct row is type, after enable and channel.
    image[L::interfaceCodeAt(3) + 2] = 74;
    ASSERT_TRUE(model->setData(image));
    EXPECT_EQ(held.type.value, 74);
    model->interfaceCodes[2].copyFrom(held);
    for (const AddrUnsigned8Data* cell : {&model->interfaceCodes[2].enable, &model->interfaceCodes[2].data2})
        EXPECT_LT(cell->addr, L::interfaceCodeAt(3)) << "copyFrom keeps the row's own addresses";
    // This edit goes through the held reference to row 3. Row 2 got a value copy earlier, so its
    // data2 stays 0.
    held.data2.value = 9;
    const Bytes exported = model->exportData();
    EXPECT_EQ(exported[L::interfaceCodeAt(2) + 2], 74);
    EXPECT_EQ(exported[L::interfaceCodeAt(2) + 4], 0) << "copyFrom takes the values, not the row";
    EXPECT_EQ(exported[L::interfaceCodeAt(3) + 4], 9);
}

// Files and devices hand the model any bytes: cut and flipped images either decode whole or change
// nothing, and never read outside what they were given.
TEST(TrevanPlusModel, CutAndFlippedImages)
{
    std::mt19937 random(1858);
    auto model = std::make_unique<TrvpModel>();
    const Bytes base = randomImage(random);
    ASSERT_TRUE(model->setData(base));
    Bytes held = base;
    // The same range gives the truncation length, and its maximum of imageSize - 1 keeps every cut
    // too short to decode.
    std::uniform_int_distribution<int> offset(0, L::imageSize - 1);
    std::uniform_int_distribution<int> bit(0, 7);
    for (int round = 0; round < 200; ++round) {
        Bytes input = held;
        if (round % 2 == 0) {
            input.resize(static_cast<std::size_t>(offset(random)));
        } else {
            // Eight random bit flips keep the size unchanged, so these inputs decode. A bit
            // flipped twice simply cancels out.
            for (int flips = 0; flips < 8; ++flips)
                input[static_cast<std::size_t>(offset(random))] ^= static_cast<std::uint8_t>(1 << bit(random));
        }
        const bool decoded = model->setData(input);
        ASSERT_EQ(decoded, input.size() == base.size()) << "round " << round;
        if (decoded)
            held = input;
        ASSERT_EQ(model->exportData(), held) << "round " << round;
    }
}
