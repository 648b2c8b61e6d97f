#pragma once

#include "core/bytes.h"
#include "desktop/filter_device_map.h"

#include <QString>
#include <optional>

namespace quirrel::test {

class EmulatedDevice;

// The emulated models are keyed by the editor page that serves them.
using KeyboardModel = EditorPlace;

// The emulated model whose editor serves a routing name or display name (any case: "BRENK",
// "brenkii", "BRENKMini", "Pellar", "ZARN-PAD", "zarn-pad pocket", "NIMBOPAD MINI", "ZARN-Mixer"...), or none when no emulated model serves it.
std::optional<EditorPlace> emulatedModelNamed(const QString& name);
// The same; kept under the name the keyboard tests use.
inline std::optional<EditorPlace> keyboardModelNamed(const QString& name) { return emulatedModelNamed(name); }

// Gives the device the model's memory: area 4 the global block, area 5 the user block, and on
// the models with pads area 3 for their calibration. The areas hold zeros, or, where an image is
// given, its bytes laid out as in a factory image (a short image fills what it covers); the
// committed copies match. False (and the device untouched) for a place no emulated model has.
bool configureEmulatedModel(EmulatedDevice& device, EditorPlace model, const Bytes& image = {});
// The same by name, for any emulated model; the foot controllers' names give them their settings
// image and the cabinet box's ("ORLUN") its memory map, the image being its stored presets; the Dovrel's
// names ("DOVREL PRO", "Kessen"...) its own memory.
bool configureEmulatedModel(EmulatedDevice& device, const QString& model, const Bytes& image = {});

} // namespace quirrel::test
