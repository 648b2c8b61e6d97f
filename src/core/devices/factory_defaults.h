#pragma once

// The settings that a factory reset of a 25-key keyboard restores. They are our own choice of
// sensible defaults, not the maker's data; the images under assets/bin are generated from them by
// tools/assets/make_factory_images.

#include "core/devices/brenk/brenk_data.h"
#include "core/devices/brenkii/brenkii_data.h"
#include "core/devices/brenkmini/brenkmini_data.h"

namespace quirrel {

// File names under assets/bin, the resource folder every image is read from, and the least sizes.
inline constexpr const char* factoryImageFolder = ":/assets/bin/";
inline constexpr const char* brenkFactoryFile = "BRF.bin";
inline constexpr const char* brenkIIFactoryFile = "BIRF.bin";
inline constexpr const char* brenkMiniFactoryFile = "BMRF.bin";
inline constexpr int brenkFactorySize = BrenkLayout::userSize;
inline constexpr int brenkIIFactorySize = BrenkIILayout::userSize;
inline constexpr int brenkMiniFactorySize = BrenkMiniLayout::globalSize + BrenkMiniLayout::userSize;

// The defaults as records, every cell at its own address.
BrenkUsrListData brenkFactoryPresets();
BrenkIIUsrListData brenkIIFactoryPresets();
BrenkMiniGlobData brenkMiniFactoryGlobal();
BrenkMiniUsrData brenkMiniFactoryUser();

// The image files: the user block; on the BrenkMini its global block followed by its user block.
// Bytes that no cell holds are 0.
Bytes brenkFactoryImage();
Bytes brenkIIFactoryImage();
Bytes brenkMiniFactoryImage();

} // namespace quirrel
