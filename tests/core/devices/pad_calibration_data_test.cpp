/*
 * Checks how stored pad calibration values map to levels 0 to 7, how a level is written back low
 * byte first, and how a read of records becomes levels or nothing.
 */
#include "core/devices/pad_calibration_data.h"

#include <algorithm>
#include <numeric>
#include <gtest/gtest.h>

using namespace quirrel;

namespace {

TEST(PadCalibrationLevels, StoredValuesToLevels)
{
    // Levels step every 100 from 150 up and stop at 7.
    const std::pair<int, int> cases[] = {{0, 0}, {49, 0}, {149, 0}, {150, 1}, {249, 1}, {750, 7}, {800, 7}, {65535, 7}};
    for (const auto& [value, level] : cases)
        EXPECT_EQ(pad_calibration::levelOfValue(value), level) << value;
    // Level 2 is written as 250 = 0x00FA and 7 as 750 = 0x02EE.
    EXPECT_EQ(pad_calibration::levelBytes(2), (Bytes{0xFA, 0x00}));
    EXPECT_EQ(pad_calibration::levelBytes(7), (Bytes{0xEE, 0x02}));
}

TEST(PadCalibrationLevels, DecodesLittleEndianRecordsOrNothing)
{
    // Records lie 10 bytes apart, each value in its first two bytes, low first.
    Bytes read(30, 0xAA);
    read[0] = 0x96; read[1] = 0x00;  // 150
    read[10] = 0x20; read[11] = 0x03; // 800
    read[20] = 0x00; read[21] = 0x00;
    EXPECT_EQ(pad_calibration::decodeLevels(read, 3), (std::vector<int>{1, 7, 0}));
    EXPECT_EQ(pad_calibration::decodeLevels(Bytes(29), 3), std::nullopt) << "a short read is no grid";
    EXPECT_EQ(pad_calibration::decodeLevels(std::nullopt, 3), std::nullopt);
}

} // namespace
