#pragma once

// The settings that a factory reset of a 25-key keyboard, a pad controller or the mixer restores.
// They are our own choice of sensible defaults, not the maker's data; the images under assets/bin
// are generated from them by tools/assets/make_factory_images.

#include "core/devices/brenk/brenk_data.h"
#include "core/devices/brenkii/brenkii_data.h"
#include "core/devices/brenkmini/brenkmini_data.h"
#include "core/devices/zarn_mixer/zarn_mixer_data.h"
#include "core/devices/zarn_pad/zarn_pad_data.h"
#include "core/devices/zarn_pad_min/zarn_pad_min_data.h"

#include <QString>

namespace quirrel {

// File names under assets/bin, the resource folder every image is read from, and the sizes: the
// least size for the keyboards, the exact size for the pad controllers and the mixer.
inline constexpr const char* factoryImageFolder = ":/assets/bin/";
inline constexpr const char* brenkFactoryFile = "BRF.bin";
inline constexpr const char* brenkIIFactoryFile = "BIRF.bin";
inline constexpr const char* brenkMiniFactoryFile = "BMRF.bin";
inline constexpr int brenkFactorySize = BrenkLayout::userSize;
inline constexpr int brenkIIFactorySize = BrenkIILayout::userSize;
inline constexpr int brenkMiniFactorySize = BrenkMiniLayout::globalSize + BrenkMiniLayout::userSize;
inline constexpr const char* zarnPadFactoryFile = "ZPF.bin";
inline constexpr const char* zarnPadMinFactoryFile = "ZPPF.bin";
inline constexpr const char* zarnMixerFactoryFile = "ZRM.bin";
inline constexpr int zarnPadFactorySize = ZarnPadLayout::userSize;
inline constexpr int zarnPadMinFactorySize = ZarnPadMinLayout::userSize;
inline constexpr int zarnMixerFactorySize = ZarnMixerLayout::userSize;

// The resource path of an image under assets/bin.
inline QString factoryImagePath(const char* file)
{
    return QString::fromLatin1(factoryImageFolder) + QString::fromLatin1(file);
}

// The defaults as records, every cell at its own address.
BrenkUsrListData brenkFactoryPresets();
BrenkIIUsrListData brenkIIFactoryPresets();
BrenkMiniGlobData brenkMiniFactoryGlobal();
BrenkMiniUsrData brenkMiniFactoryUser();
ZarnPadGlobData zarnPadFactoryGlobal();
ZarnPadUsrListData zarnPadFactoryPresets();
ZarnPadMinGlobData zarnPadMinFactoryGlobal();
ZarnPadMinUsrListData zarnPadMinFactoryPresets();
ZarnMixerUsrListData zarnMixerFactoryModes();

// The global blocks that a factory reset of the two pad controllers writes to area 4 after the
// image (the mixer's mode byte is not written).
Bytes zarnPadFactoryGlobalBlock();
Bytes zarnPadMinFactoryGlobalBlock();

// The image files: the user block; on the BrenkMini its global block followed by its user block.
// Bytes that no cell holds are 0.
Bytes brenkFactoryImage();
Bytes brenkIIFactoryImage();
Bytes brenkMiniFactoryImage();
// The user block of each: all presets, or both of the mixer's modes (DAW Mode first).
Bytes zarnPadFactoryImage();
Bytes zarnPadMinFactoryImage();
Bytes zarnMixerFactoryImage();

} // namespace quirrel
