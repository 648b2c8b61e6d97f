#include "support/emulated_models.h"

#include "core/devices/brenk/brenk_data.h"
#include "core/devices/brenkii/brenkii_data.h"
#include "core/devices/brenkmini/brenkmini_data.h"
#include "core/usb/usb_connect.h"
#include "desktop/filter_device_map.h"
#include "support/emulated_device.h"
#include "support/emulated_dovrel.h"

#include <algorithm>

namespace quirrel::test {

namespace {

// Room for the calibration of 16 pads (8 bytes ahead of the pads, 10 per pad) and to spare.
constexpr std::size_t calibrationAreaSize = 256;

struct Memory {
    int globalSize;
    int userSize;
    bool calibration;
};

Memory memoryOf(KeyboardModel model)
{
    switch (model) {
    case KeyboardModel::Brenk:
        return {BrenkLayout::globalSize, BrenkLayout::userSize, true};
    case KeyboardModel::BrenkII:
        return {BrenkIILayout::globalSize, BrenkIILayout::userSize, true};
    case KeyboardModel::BrenkMini:
        return {BrenkMiniLayout::globalSize, BrenkMiniLayout::userSize, false};
    }
    return {};
}

// Bytes [from, from + size) of the image, zero where it ends early.
Bytes slice(const Bytes& image, std::size_t from, std::size_t size)
{
    Bytes out(size, 0);
    if (from < image.size())
        std::copy_n(image.begin() + static_cast<long long>(from), std::min(size, image.size() - from), out.begin());
    return out;
}

} // namespace

std::optional<KeyboardModel> keyboardModelNamed(const QString& name)
{
    const auto row = matchDesktopDevice(name.trimmed());
    if (!row)
        return std::nullopt;
    for (const auto& [place, model] : {std::pair{EditorPlace::Brenk, KeyboardModel::Brenk},
                                      std::pair{EditorPlace::BrenkII, KeyboardModel::BrenkII},
                                      std::pair{EditorPlace::BrenkMini, KeyboardModel::BrenkMini}}) {
        if (handles(place, *row))
            return model;
    }
    return std::nullopt;
}

void configureEmulatedModel(EmulatedDevice& device, KeyboardModel model, const Bytes& image)
{
    const Memory memory = memoryOf(model);
    const auto globalSize = static_cast<std::size_t>(memory.globalSize);
    const auto userSize = static_cast<std::size_t>(memory.userSize);
    if (model == KeyboardModel::BrenkMini) {
        device.addArea(memory_area::global, slice(image, 0, globalSize));
        device.addArea(memory_area::presets, slice(image, globalSize, userSize));
    } else {
        device.addArea(memory_area::global, globalSize);
        device.addArea(memory_area::presets, slice(image, 0, userSize));
    }
    if (memory.calibration)
        device.addArea(memory_area::calibration, calibrationAreaSize);
}

bool configureEmulatedModel(EmulatedDevice& device, const QString& model, const Bytes& image)
{
    const auto row = matchDesktopDevice(model.trimmed());
    if (row && handles(EditorPlace::Dovrel, *row)) {
        configureEmulatedDovrel(device);
        return true;
    }
    const auto known = keyboardModelNamed(model);
    if (known)
        configureEmulatedModel(device, *known, image);
    return known.has_value();
}

} // namespace quirrel::test
