#pragma once

#include "core/bytes.h"

#include <QString>
#include <optional>

namespace quirrel::test {

class EmulatedDevice;

enum class KeyboardModel { Brenk, BrenkII, BrenkMini };

// The 25-key keyboard whose editor serves a routing name or display name (any case: "BRENK",
// "brenkii", "BRENKMini", "Pellar"...), or none.
std::optional<KeyboardModel> keyboardModelNamed(const QString& name);

// Gives the device the model's memory: area 4 the global block, area 5 the presets, and on the
// models with pads area 3 for their calibration. The areas hold zeros, or, where an image is
// given, its bytes laid out as in a factory image (a short image fills what it covers); the
// committed copies match.
void configureEmulatedModel(EmulatedDevice& device, KeyboardModel model, const Bytes& image = {});
// The same by name, and the Dovrel's memory for its names ("DOVREL PRO", "Kessen"...); false (and
// the device untouched) for a name that is neither.
bool configureEmulatedModel(EmulatedDevice& device, const QString& model, const Bytes& image = {});

} // namespace quirrel::test
