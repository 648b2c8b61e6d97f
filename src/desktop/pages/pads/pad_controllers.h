#pragma once

// The device side of the three pad controller pages and the mixer page: their settings records
// and the constants that configure the shared editor life cycle.

#include "core/devices/nimbo_pad_min/nimbo_pad_min_data.h"
#include "core/devices/zarn_mixer/zarn_mixer_data.h"
#include "core/devices/zarn_pad/zarn_pad_data.h"
#include "core/devices/zarn_pad_min/zarn_pad_min_data.h"
#include "desktop/pages/preset_block_controller.h"

namespace quirrel {

EditorModel zarnPadModel();
EditorModel zarnPadMinModel();
EditorModel nimboPadMinModel();
EditorModel zarnMixerModel();

using ZarnPadPageController =
    ConfiguredController<PresetBlockController<ZarnPadGlobData, ZarnPadUsrListData>, &zarnPadModel>;
using ZarnPadMinPageController =
    ConfiguredController<PresetBlockController<ZarnPadMinGlobData, ZarnPadMinUsrListData>, &zarnPadMinModel>;
using NimboPadMinPageController =
    ConfiguredController<PresetBlockController<NimboPadMinGlobData, NimboPadMinUsrListData>, &nimboPadMinModel>;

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
