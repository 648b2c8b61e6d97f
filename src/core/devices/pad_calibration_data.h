#pragma once

// The pad calibration of the controllers with velocity pads: each pad's sensitivity level in the
// calibration area, and the models' profiles that say where the pads' records lie and how the
// dialog shows them.

#include "core/bytes.h"

#include <QString>
#include <optional>
#include <vector>

namespace quirrel {

// A model's pad calibration profile. The dialog reads the pad count, the columns, the order and
// the base address; the level scale is the same for every model (8 levels, value = level * 100 + 50).
struct PadCalibrationConfig {
    QString name;
    int padCount = 0;
    int rows = 0;
    int columns = 1;
    std::vector<int> order;  // the pad index shown at each grid position, in reading order
    int baseAddress = 0;     // in the calibration area: pad i's record is at base + 10 * i
};

namespace pad_calibration {

constexpr int levelCount = 8;
constexpr int levelOffset = 50;
constexpr int levelStep = 100;
constexpr int recordSize = 10; // bytes 0 and 1 hold the value, little-endian; the rest is left alone

// The level (0..7) a stored value stands for: (value - 50) / 100, cut towards zero, limited.
int levelOfValue(int value);
// The two bytes written for a level: its value, low byte first.
Bytes levelBytes(int level);
// The levels of padCount pads, or none when the read gave nothing or too few bytes.
std::optional<std::vector<int>> decodeLevels(const std::optional<Bytes>& read, int padCount);

// Where pad's record lies in the calibration area, and how many bytes the profile's pads hold.
long long padAddress(const PadCalibrationConfig& profile, int pad);
long long profileLength(const PadCalibrationConfig& profile);

} // namespace pad_calibration

// The models' profiles.
namespace pad_profiles {
extern const PadCalibrationConfig BRENK;
extern const PadCalibrationConfig BRENK_II;
extern const PadCalibrationConfig ZARN_PAD;
extern const PadCalibrationConfig BRK_PAD_POCKET;
extern const PadCalibrationConfig DOVREL;
} // namespace pad_profiles

} // namespace quirrel
