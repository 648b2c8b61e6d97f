#pragma once

#include "core/bytes.h"

#include <QString>
#include <optional>

namespace quirrel::test {

class EmulatedDevice;

enum class FootControllerModel { Trevan, TrevanPlus };

// The foot controller whose editor serves a routing name or display name (any case: "TREVAN",
// "trevanplus", "Tobril"...), or none.
std::optional<FootControllerModel> footControllerModelNamed(const QString& name);

// The size of the model's settings image.
int imageSizeOf(FootControllerModel model);

// Gives the device the model's memory: area 4 holds the settings image, zeros or the given
// image's bytes (a short image fills what it covers); the committed copy matches.
void configureEmulatedModel(EmulatedDevice& device, FootControllerModel model, const Bytes& image = {});
// The same by name; false (and the device untouched) for a name that is no foot controller.
bool configureEmulatedFootController(EmulatedDevice& device, const QString& model, const Bytes& image = {});

} // namespace quirrel::test
