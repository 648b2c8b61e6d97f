#pragma once

// The device side of the three 25-key keyboard pages: their settings records and the constants
// that configure the shared editor life cycle.

#include "core/devices/brenk/brenk_data.h"
#include "core/devices/brenkii/brenkii_data.h"
#include "core/devices/brenkmini/brenkmini_data.h"
#include "desktop/pages/block_editor_controller.h"

#include <algorithm>

namespace quirrel {

EditorModel brenkModel();
EditorModel brenkIIModel();
EditorModel brenkMiniModel();

// Brenk and BrenkII: one global block and eight presets, the shown one named by the global block.
template <typename Glob, typename List>
class PresetKeyboardController : public BlockEditorController {
public:
    PresetKeyboardController(EditorModel model, MidiPortService& ports, MidiPort port, DesktopFilterDevice row,
                             QObject* parent = nullptr)
        : BlockEditorController(std::move(model), ports, std::move(port), std::move(row), parent)
    {
    }

    Glob glob;
    List usr;

    // The device's current preset, as every reader sees it.
    int presetIndex() const { return static_cast<int>(std::clamp<std::int64_t>(glob.preset.value, 0, 7)); }
    auto& preset() { return usr.presets[static_cast<std::size_t>(presetIndex())]; }

    int currentIndex() const override { return presetIndex(); }

protected:
    void decodeGlobal(const Bytes& bytes) override { glob.setData(bytes); }
    void decodeUser(const Bytes& bytes) override { usr.setData(bytes); }
    std::int64_t presetValue() const override { return glob.preset.value; }
};

class BrenkPageController : public PresetKeyboardController<BrenkGlobData, BrenkUsrListData> {
public:
    BrenkPageController(MidiPortService& ports, MidiPort port, DesktopFilterDevice row, QObject* parent = nullptr);
};

class BrenkIIPageController : public PresetKeyboardController<BrenkIIGlobData, BrenkIIUsrListData> {
public:
    BrenkIIPageController(MidiPortService& ports, MidiPort port, DesktopFilterDevice row, QObject* parent = nullptr);
};

// BrenkMini: one global block and one user record; the poll also follows the keyboard bytes.
class BrenkMiniPageController : public BlockEditorController {
public:
    BrenkMiniPageController(MidiPortService& ports, MidiPort port, DesktopFilterDevice row, QObject* parent = nullptr);

    BrenkMiniGlobData glob;
    BrenkMiniUsrData usr;

    // The pedal as a sustain pedal: type Switch, channel 1, CC 64, up 0, down 127, in one write.
    void setSustainDefault();

protected:
    void decodeGlobal(const Bytes& bytes) override { glob.setData(bytes); }
    void decodeUser(const Bytes& bytes) override { usr.setData(bytes); }
    void decodeKeyBytes(const Bytes& bytes) override { usr.setKeyData(bytes); }
};

} // namespace quirrel
