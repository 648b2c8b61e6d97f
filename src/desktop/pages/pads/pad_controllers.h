#pragma once

// The device side of the three pad controller pages and the mixer page: their settings records
// and the constants that configure the shared editor life cycle.

#include "core/devices/nimbo_pad_min/nimbo_pad_min_data.h"
#include "core/devices/zarn_mixer/zarn_mixer_data.h"
#include "core/devices/zarn_pad/zarn_pad_data.h"
#include "core/devices/zarn_pad_min/zarn_pad_min_data.h"
#include "desktop/pages/block_editor_controller.h"

namespace quirrel {

EditorModel zarnPadModel();
EditorModel zarnPadMinModel();
EditorModel nimboPadMinModel();
EditorModel zarnMixerModel();

// A global block and a list of presets, the shown one named (clamped) by the global block. The
// poll re-reads the presets when the raw preset byte changed.
template <typename Glob, typename List>
class PresetPadController : public BlockEditorController {
public:
    PresetPadController(EditorModel model, MidiPortService& ports, MidiPort port, DesktopFilterDevice row,
                        QObject* parent = nullptr)
        : BlockEditorController(std::move(model), ports, std::move(port), std::move(row), parent)
    {
    }

    Glob glob;
    List usr;

    // The device's current preset, as every reader sees it: never outside the presets.
    int presetIndex() const { return glob.presetIndex(); }
    auto& preset() { return usr.presets[static_cast<std::size_t>(presetIndex())]; }
    int currentIndex() const override { return presetIndex(); }

    // The whole colour of a pad in one write: red, green, blue.
    void wColor(const CellRgb& rgb)
    {
        write(memory_area::presets, rgb[0].addr, {rgb[0].byte(), rgb[1].byte(), rgb[2].byte()});
    }

protected:
    void decodeGlobal(const Bytes& bytes) override { glob.setData(bytes); }
    void decodeUser(const Bytes& bytes) override { usr.setData(bytes); }
    std::int64_t presetValue() const override { return glob.preset.value; }
};

class ZarnPadPageController : public PresetPadController<ZarnPadGlobData, ZarnPadUsrListData> {
public:
    ZarnPadPageController(MidiPortService& ports, MidiPort port, DesktopFilterDevice row, QObject* parent = nullptr);
};

class ZarnPadMinPageController : public PresetPadController<ZarnPadMinGlobData, ZarnPadMinUsrListData> {
public:
    ZarnPadMinPageController(MidiPortService& ports, MidiPort port, DesktopFilterDevice row, QObject* parent = nullptr);
};

class NimboPadMinPageController : public PresetPadController<NimboPadMinGlobData, NimboPadMinUsrListData> {
public:
    NimboPadMinPageController(MidiPortService& ports, MidiPort port, DesktopFilterDevice row, QObject* parent = nullptr);
};

// The mixer: a mode byte and both modes' configurations, read once; the poll follows the mode only.
class ZarnMixerPageController : public BlockEditorController {
public:
    ZarnMixerPageController(MidiPortService& ports, MidiPort port, DesktopFilterDevice row, QObject* parent = nullptr);

    ZarnMixerGlobData glob;
    ZarnMixerUsrListData usr;

    int modeIndex() const { return glob.modeIndex(); }
    ZarnMixerUsrData& mode() { return usr.presets[static_cast<std::size_t>(modeIndex())]; }
    int currentIndex() const override { return modeIndex(); }

protected:
    void decodeGlobal(const Bytes& bytes) override { glob.setData(bytes); }
    void decodeUser(const Bytes& bytes) override { usr.setData(bytes); }
};

} // namespace quirrel
