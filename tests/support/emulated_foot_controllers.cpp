/*
 * Maps device names to the two foot controller models and gives an emulated device one global area
 * of the model's settings image size. Names go through the desktop device table, so any name that
 * table matches to either editor resolves.
 */
#include "support/emulated_foot_controllers.h"

#include "core/devices/trevan/trevan_data.h"
#include "core/devices/trevan_plus/trevan_plus_data.h"
#include "core/usb/usb_connect.h"
#include "desktop/filter_device_map.h"
#include "support/emulated_device.h"

namespace quirrel::test {

std::optional<FootControllerModel> footControllerModelNamed(const QString& name)
{
    const auto row = matchDesktopDevice(name.trimmed());
    if (!row)
        return std::nullopt;
    // Trevan is checked first, so a row both editors handle counts as Trevan.
    if (handles(EditorPlace::Trevan, *row))
        return FootControllerModel::Trevan;
    if (handles(EditorPlace::TrevanPlus, *row))
        return FootControllerModel::TrevanPlus;
    return std::nullopt;
}

int imageSizeOf(FootControllerModel model)
{
    return model == FootControllerModel::Trevan ? TrevanLayout::imageSize : TrevanPlusLayout::imageSize;
}

void configureEmulatedModel(EmulatedDevice& device, FootControllerModel model, const Bytes& image)
{
    Bytes memory = image;
    // Pads a short image with zeros and cuts a long one.
    memory.resize(static_cast<std::size_t>(imageSizeOf(model)), 0);
    device.addArea(memory_area::global, std::move(memory));
}

bool configureEmulatedFootController(EmulatedDevice& device, const QString& model, const Bytes& image)
{
    const auto known = footControllerModelNamed(model);
    if (known)
        configureEmulatedModel(device, *known, image);
    // An unknown name returns false with no area added.
    return known.has_value();
}

} // namespace quirrel::test
