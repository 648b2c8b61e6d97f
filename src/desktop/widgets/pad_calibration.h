#pragma once

#include "core/devices/pad_calibration_data.h"

#include <QCoroTask>
#include <optional>
#include <vector>

class QWidget;

namespace quirrel {

// What the pad calibration dialog asks of the page it is opened over: the page does the device's
// work, the dialog shows it.
class PadCalibrationPage {
public:
    // The levels of the profile's pads; none when they could not be read.
    virtual QCoro::Task<std::optional<std::vector<int>>> readCalibrationLevels() = 0;
    // Stores one pad's level on the device; true when that worked. The page says when it did not.
    virtual QCoro::Task<bool> writeCalibrationLevel(int pad, int level) = 0;

protected:
    ~PadCalibrationPage() = default;
};

// Opens the pad calibration dialog over the page and completes when it is closed (its close
// cross, or the page going away). The dialog asks the page for the profile's levels and shows one
// per pad; each choice asks the page to store that pad's level. A failed store is also kept in
// the dialog's status line ("Write failed") until one works; the chosen level stays.
// devicePage belongs to page (or is it) and is not used once page is gone.
QCoro::Task<void> showPadCalibration(QWidget* page, PadCalibrationPage& devicePage, PadCalibrationConfig profile);

} // namespace quirrel
