#pragma once

// The device side of the three 25-key keyboard pages: their settings records and the constants
// that configure the shared editor life cycle.

#include "core/devices/brenk/brenk_data.h"
#include "core/devices/brenkii/brenkii_data.h"
#include "core/devices/brenkmini/brenkmini_data.h"
#include "desktop/pages/preset_block_controller.h"

namespace quirrel {

EditorModel brenkModel();
EditorModel brenkIIModel();
EditorModel brenkMiniModel();

// Brenk and BrenkII: one global block and eight presets, the shown one named by the global block.
using BrenkPageController = ConfiguredController<PresetBlockController<BrenkGlobData, BrenkUsrListData>, &brenkModel>;
using BrenkIIPageController =
    ConfiguredController<PresetBlockController<BrenkIIGlobData, BrenkIIUsrListData>, &brenkIIModel>;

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
