#pragma once

// Settings model of the BrenkII: the Brenk's global block, and eight larger presets with 32 pads
// that carry an LED value and a SysEx message each (and no transport buttons).

#include "core/devices/brenk/brenk_data.h"

namespace quirrel {

struct BrenkIILayout {
    static constexpr int globalSize = BrenkLayout::globalSize;
    static constexpr int presetSize = 2504;
    static constexpr int presetCount = 8;
    static constexpr int userSize = presetSize * presetCount;

    using Global = BrenkLayout::Global;

    // Offsets inside one preset, which starts at p * presetSize. Knobs 0..7 and pads 0..15 form
    // bank 1, the rest bank 2.
    static constexpr int key = 0;
    static constexpr int knobs = 30, knobCount = 16, knobSize = shape::Knob::size;
    static constexpr int pads = 126, padCount = 32, padSize = shape::Pad::sizeWithSysex;
    static constexpr int pitch = 2494, mod = 2495, pedal = 2499;
};

using BrenkIIGlobData = BrenkGlobData;
using BrenkIIShift = BrenkShift;
using BrenkIIArp = BrenkArp;
using BrenkIISysData = BrenkSysData;
using BrenkIIKeyData = BrenkKeyData;
using BrenkIIKnobData = BrenkKnobData;
using BrenkIIPitchData = BrenkPitchData;
using BrenkIIModData = BrenkModData;
using BrenkIIPedalData = BrenkPedalData;

struct BrenkIIPadData {
    AddrUnsigned8Data type, channel;
    CellValues values;
    CellRgb rgb;
    AddrUnsigned8Data led;
    BrenkIISysData sys;
};

struct BrenkIIUsrData {
    BrenkIIKeyData key;
    std::array<BrenkIIKnobData, BrenkIILayout::knobCount> knobs;
    std::array<BrenkIIPadData, BrenkIILayout::padCount> pads;
    BrenkIIPitchData pitch;
    BrenkIIModData mod;
    BrenkIIPedalData pedal;

    // All zero, addressed as the first preset.
    BrenkIIUsrData();
};

using BrenkIIUsrListData = PresetList<BrenkIILayout, BrenkIIUsrData>;

// Decodes one preset from the bytes at its absolute base address (the caller checks the size).
void decodePreset(BrenkIIUsrData& preset, const Bytes& bytes, int base);

void visitFields(const BrenkIIPadData& record, const FieldVisitor& visit);
void visitFields(const BrenkIIUsrData& record, const FieldVisitor& visit);

} // namespace quirrel
