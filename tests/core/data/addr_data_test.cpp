/*
 * Checks how address-tagged cells decode and encode: two-byte cells read the low byte first, and
 * one-byte cells keep any value but emit only its low eight bits.
 */
#include "core/data/addr_data.h"

#include <gtest/gtest.h>

using namespace quirrel;

TEST(AddrData, SixteenBitCellsDecodeAndClamp)
{
    // 0x2C + 0x01 × 256 = 300.
    AddrUnsigned16Data tempo({0x2C, 0x01}, 16);
    EXPECT_EQ(tempo.value, 300);
    EXPECT_EQ(tempo.addr, 16);
    EXPECT_EQ(tempo.getDataList(), (Bytes{0x2C, 0x01}));
    EXPECT_EQ(AddrUnsigned16Data({0xFF, 0xFF}, 0).value, 65535);
    // Three bytes are expected to give the 16-bit maximum.
    EXPECT_EQ(AddrUnsigned16Data({0x00, 0x00, 0x01}, 0).value, 65535);
    EXPECT_EQ(AddrUnsigned16Data().value, 0);
}

TEST(AddrData, OneByteCellsKeepValuesAndWriteTheLowBits)
{
    EXPECT_EQ(AddrSigned8Data(-1, 0).byte(), 0xFF);
    EXPECT_EQ(AddrSigned8Data(127, 0).byte(), 0x7F);
    AddrUnsigned8Data big(300, 7);
    EXPECT_EQ(big.value, 300);
    // 300 is 0x12C, so the byte written is 0x2C.
    EXPECT_EQ(big.byte(), 0x2C);
    EXPECT_EQ(AddrSigned8Data::fromByte(0xFD), -3);
    EXPECT_EQ(AddrSigned8Data::fromByte(0x80), -128);
    EXPECT_EQ(AddrSigned8Data::fromByte(0x7F), 127);
    EXPECT_EQ(AddrUnsigned8Data(1, 2, 3, 9).maxVal, 9);
    EXPECT_EQ(AddrSigned8Data().minVal, -128);
}
