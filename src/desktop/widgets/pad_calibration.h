#pragma once

#include "core/bytes.h"

#include <QCoroTask>
#include <QString>
#include <optional>
#include <vector>

class QWidget;

namespace quirrel {

class UsbConnect;

// A model's pad calibration profile. The dialog reads the pad count, the columns, the order and
// the base address; the level scale is the dialog's own (8 levels, value = level * 100 + 50).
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

} // namespace pad_calibration

// Opens the pad calibration dialog over the page and completes when it is closed (its close
// cross, or the page going away). The dialog reads the profile's pads from the calibration area
// and shows one level per pad; each choice writes that pad's value and commits the area at once.
// A failed write or commit shows "Write failed"; the chosen level stays. A write in flight still
// gets its commit when the dialog has been closed meanwhile.
QCoro::Task<void> showPadCalibration(QWidget* page, UsbConnect& conn, PadCalibrationConfig profile);

// The models' profiles.
namespace pad_profiles {
extern const PadCalibrationConfig BRENK;
extern const PadCalibrationConfig BRENK_II;
extern const PadCalibrationConfig ZARN_PAD;
extern const PadCalibrationConfig BRK_PAD_POCKET;
extern const PadCalibrationConfig DOVREL;
} // namespace pad_profiles

} // namespace quirrel
