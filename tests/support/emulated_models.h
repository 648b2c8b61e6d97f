#pragma once

#include "core/bytes.h"

#include <QString>
#include <optional>

namespace quirrel::test {

class EmulatedDevice;

// The models whose memory the emulator knows: the 25-key keyboards, the pad controllers and the
// mixer.
enum class KeyboardModel { Brenk, BrenkII, BrenkMini, ZarnPad, ZarnPadMin, NimboPadMin, ZarnMixer };

// The model whose editor serves a routing name or display name (any case: "BRENK", "brenkii",
// "BRENKMini", "Pellar", "ZARN-PAD", "zarn-pad pocket", "NIMBOPAD MINI", "ZARN-Mixer"...), or none.
std::optional<KeyboardModel> keyboardModelNamed(const QString& name);

// Gives the device the model's memory: area 4 the global block, area 5 the presets (the mixer's
// two modes), and on the models with calibrated pads area 3 for their calibration. The areas hold zeros, or, where an image is
// given, its bytes laid out as in a factory image (a short image fills what it covers); the
// committed copies match.
void configureEmulatedModel(EmulatedDevice& device, KeyboardModel model, const Bytes& image = {});
// The same by name, for any emulated model; false (and the device untouched) for a name of no
// such model. The cabinet box's names ("ORLUN") give it the cabinet box's memory map, the image
// being its stored presets.
bool configureEmulatedModel(EmulatedDevice& device, const QString& model, const Bytes& image = {});

} // namespace quirrel::test
