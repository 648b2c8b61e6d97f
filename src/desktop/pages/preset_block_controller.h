#pragma once

#include "core/devices/keyboard_shapes.h"
#include "desktop/pages/block_editor_controller.h"

#include <algorithm>
#include <iterator>

namespace quirrel {

// A page over a global block and a list of presets, the shown one named by the global block's
// preset byte (clamped into the list). The poll's preset-change re-read follows the raw byte.
template <typename Glob, typename List>
class PresetBlockController : public BlockEditorController {
public:
    PresetBlockController(EditorModel model, MidiPortService& ports, MidiPort port, DesktopFilterDevice row,
                          QObject* parent = nullptr)
        : BlockEditorController(std::move(model), ports, std::move(port), std::move(row), parent)
    {
    }

    Glob glob;
    List usr;

    // The device's current preset, as every reader sees it: never outside the presets.
    int presetIndex() const
    {
        const auto last = static_cast<std::int64_t>(std::size(usr.presets)) - 1;
        return static_cast<int>(std::clamp<std::int64_t>(glob.preset.value, 0, last));
    }
    auto& preset() { return usr.presets[static_cast<std::size_t>(presetIndex())]; }
    int currentIndex() const override { return presetIndex(); }

    // The whole colour of a pad in one write: red, green, blue.
    void wColor(const CellRgb& rgb)
    {
        startWriteShowingFailure(memory_area::presets, rgb[0].addr, {rgb[0].byte(), rgb[1].byte(), rgb[2].byte()});
    }

protected:
    void decodeGlobal(const Bytes& bytes) override { glob.setData(bytes); }
    void decodeUser(const Bytes& bytes) override { usr.setData(bytes); }
    std::int64_t presetValue() const override { return glob.preset.value; }
};

// A page's controller that is its base configured by the model's constants, with nothing added.
template <typename Base, EditorModel (*makeModel)()>
class ConfiguredController : public Base {
public:
    ConfiguredController(MidiPortService& ports, MidiPort port, DesktopFilterDevice row, QObject* parent = nullptr)
        : Base(makeModel(), ports, std::move(port), std::move(row), parent)
    {
    }
};

} // namespace quirrel
