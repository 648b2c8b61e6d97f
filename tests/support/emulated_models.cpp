/*
 * Describes the memory of the keyboard and pad models in one table and builds an emulated device's
 * areas from it, splitting an optional factory image into the global and user blocks. Configuring
 * by name first tries the models with their own layouts (foot controllers, Orlun, Dovrel) and only
 * then the table; configuring by place uses the table alone. Bytes missing from a short image
 * become zeros.
 */
#include "support/emulated_models.h"

#include "core/devices/brenk/brenk_data.h"
#include "core/devices/brenkii/brenkii_data.h"
#include "core/devices/brenkmini/brenkmini_data.h"
#include "core/devices/nimbo_pad_min/nimbo_pad_min_data.h"
#include "core/devices/zarn_mixer/zarn_mixer_data.h"
#include "core/devices/zarn_pad/zarn_pad_data.h"
#include "core/devices/zarn_pad_min/zarn_pad_min_data.h"
#include "core/usb/usb_connect.h"
#include "support/emulated_device.h"
#include "support/emulated_foot_controllers.h"
#include "support/orlun_memory.h"
#include "support/emulated_dovrel.h"

#include <algorithm>

namespace quirrel::test {

namespace {

// Where a factory image of the model starts: with the user block, or with the global block
// followed by the user block.
enum class ImageLayout { UserOnly, GlobalThenUser };

// One row per emulated model; an area of size 0 does not exist on it.
struct Memory {
    EditorPlace place;
    int calibrationSize; // 8 bytes ahead of the pads, 10 per pad
    int globalSize;
    int userSize;
    ImageLayout image;
};

// Table order matters: emulatedModelNamed returns the first row whose editor handles the matched
// device.
constexpr Memory memories[] = {
    {EditorPlace::Brenk, 8 + 10 * 8, BrenkLayout::globalSize, BrenkLayout::userSize, ImageLayout::UserOnly},
    {EditorPlace::BrenkII, 8 + 10 * 16, BrenkIILayout::globalSize, BrenkIILayout::userSize, ImageLayout::UserOnly},
    {EditorPlace::BrenkMini, 0, BrenkMiniLayout::globalSize, BrenkMiniLayout::userSize, ImageLayout::GlobalThenUser},
    {EditorPlace::ZarnPad, 8 + 10 * 16, ZarnPadLayout::globalSize, ZarnPadLayout::userSize, ImageLayout::UserOnly},
    {EditorPlace::ZarnPadMin, 8 + 10 * 16, ZarnPadMinLayout::globalSize, ZarnPadMinLayout::userSize, ImageLayout::UserOnly},
    {EditorPlace::NimboPadMin, 8 + 10 * 16, NimboPadMinLayout::globalSize, NimboPadMinLayout::userSize, ImageLayout::UserOnly},
    {EditorPlace::ZarnMixer, 0, ZarnMixerLayout::globalSize, ZarnMixerLayout::userSize, ImageLayout::UserOnly},
};

const Memory* memoryOf(EditorPlace place)
{
    const auto it = std::find_if(std::begin(memories), std::end(memories),
                                 [place](const Memory& m) { return m.place == place; });
    // Places without a row, such as Orlun and Dovrel, give nullptr and are configured elsewhere.
    return it == std::end(memories) ? nullptr : it;
}

// Bytes [from, from + size) of the image, zero where it ends early.
Bytes slice(const Bytes& image, std::size_t from, std::size_t size)
{
    Bytes out(size, 0);
    // A start at or past the end yields all zeros. Example: a 10-byte image with slice(image, 6,
    // 8) gives bytes 6..9 followed by four zeros.
    if (from < image.size())
        std::copy_n(image.begin() + static_cast<long long>(from), std::min(size, image.size() - from), out.begin());
    return out;
}

} // namespace

std::optional<EditorPlace> emulatedModelNamed(const QString& name)
{
    const auto row = matchDesktopDevice(name.trimmed());
    if (!row)
        return std::nullopt;
    for (const Memory& memory : memories)
        if (handles(memory.place, *row))
            return memory.place;
    return std::nullopt;
}

bool configureEmulatedModel(EmulatedDevice& device, EditorPlace model, const Bytes& image)
{
    const Memory* memory = memoryOf(model);
    if (!memory)
        return false;
    const auto globalSize = static_cast<std::size_t>(memory->globalSize);
    const auto userSize = static_cast<std::size_t>(memory->userSize);
    // For GlobalThenUser images the user block starts right after the global block; for UserOnly
    // images it starts at 0, and the global area is zeros whatever the image holds.
    const std::size_t userStart = memory->image == ImageLayout::GlobalThenUser ? globalSize : 0;
    device.addArea(memory_area::global,
                   memory->image == ImageLayout::GlobalThenUser ? slice(image, 0, globalSize) : Bytes(globalSize, 0));
    device.addArea(memory_area::presets, slice(image, userStart, userSize));
    // A calibration size of 0 means no area 3; when present, the calibration area always starts as
    // zeros.
    if (memory->calibrationSize > 0)
        device.addArea(memory_area::calibration, static_cast<std::size_t>(memory->calibrationSize));
    return true;
}

bool configureEmulatedModel(EmulatedDevice& device, const QString& model, const Bytes& image)
{
    // The foot controllers and the cabinet box lay out their memory in their own way.
    if (configureEmulatedFootController(device, model, image))
        return true;
    const auto row = matchDesktopDevice(model.trimmed());
    if (row && handles(EditorPlace::Orlun, *row)) {
        configureOrlun(device, image);
        return true;
    }
    if (row && handles(EditorPlace::Dovrel, *row)) {
        configureEmulatedDovrel(device);
        return true;
    }
    const auto known = emulatedModelNamed(model);
    // Returns false when no table row serves the name.
    return known && configureEmulatedModel(device, *known, image);
}

} // namespace quirrel::test
