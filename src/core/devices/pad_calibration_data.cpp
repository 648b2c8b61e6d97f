/*
 * Converts between the stored pad values in the calibration area and the dialog's sensitivity
 * levels, and defines each model's profile. decodeLevels turns bytes read from a profile's area,
 * at least profileLength long, into levels through levelOfValue; levelBytes gives the two bytes to
 * write back at padAddress.
 */
#include "core/devices/pad_calibration_data.h"

#include <algorithm>
#include <numeric>

namespace quirrel {

namespace pad_calibration {

int levelOfValue(int value)
{
    // Integer division cuts towards zero, so 30 gives 0 and 249 gives 1, while 1000 gives 9,
    // limited to 7.
    return std::clamp((value - levelOffset) / levelStep, 0, levelCount - 1);
}

Bytes levelBytes(int level)
{
    const int value = level * levelStep + levelOffset;
    // Level 3 gives 350, written as 0x5E then 0x01.
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF)};
}

std::optional<std::vector<int>> decodeLevels(const std::optional<Bytes>& read, int padCount)
{
    // A negative pad count also gives none; the size check keeps each read of at + 1 inside the
    // bytes.
    if (!read || padCount < 0 || read->size() < static_cast<std::size_t>(padCount) * recordSize)
        return std::nullopt;
    std::vector<int> levels;
    for (int i = 0; i < padCount; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * recordSize;
        levels.push_back(levelOfValue((*read)[at] + (*read)[at + 1] * 256));
    }
    return levels;
}

long long padAddress(const PadCalibrationConfig& profile, int pad)
{
    // For BRENK, pad 2 lies at 8 + 20 = 28.
    return profile.baseAddress + static_cast<long long>(recordSize) * pad;
}

long long profileLength(const PadCalibrationConfig& profile)
{
    return static_cast<long long>(profile.padCount) * recordSize;
}

} // namespace pad_calibration

namespace pad_profiles {

namespace {

std::vector<int> inOrder(int count)
{
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    return order;
}

// Pad 1 sits bottom left on these controllers, so the grid shows the top row first.
const std::vector<int> bottomUpFourByFour = {12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3};

} // namespace

// Name, pad count, rows, columns, display order, base address.
const PadCalibrationConfig BRENK{"BRENK", 8, 2, 4, inOrder(8), 8};
const PadCalibrationConfig BRENK_II{"BRENK_II", 16, 2, 8, inOrder(16), 8};
const PadCalibrationConfig ZARN_PAD{"ZARN_PAD", 16, 4, 4, bottomUpFourByFour, 0};
const PadCalibrationConfig BRK_PAD_POCKET{"BRK_PAD_POCKET", 16, 4, 4, bottomUpFourByFour, 0};
const PadCalibrationConfig DOVREL{"DOVREL", 16, 2, 8, inOrder(16), 8};

} // namespace pad_profiles

} // namespace quirrel
