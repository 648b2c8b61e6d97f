#pragma once

// Settings model of the NimboPadMin: a 12-byte global block holding the pad bank of each preset
// (area 4) and four presets of 112 pads with 32-byte SysEx buffers and a pad map (area 5). Blocks
// are decoded only at their exact size.

#include "core/devices/pad_shapes.h"

namespace quirrel {

struct NimboPadMinLayout {
    static constexpr int sysexCapacity = 32;
    using Preset = small_pad::Preset<sysexCapacity>;
    using Global = small_pad::Global;

    static constexpr int globalSize = 12;
    static constexpr int presetSize = Preset::size;
    static constexpr int presetCount = small_pad::presetCount;
    static constexpr int userSize = presetSize * presetCount;
    static constexpr bool exactSize = true;
};
static_assert(NimboPadMinLayout::presetSize == 4723 && NimboPadMinLayout::Preset::map == 4704);

using NimboPadMinSysData = SysexBuffer<NimboPadMinLayout::sysexCapacity>;
using NimboPadMinPadData = LitPadData<NimboPadMinLayout::sysexCapacity>;

struct NimboPadMinGlobData {
    AddrUnsigned16Data tempo;
    AddrUnsigned8Data swing, time, sync, latch, preset;
    // The pad bank of presets 0..3; every use clamps it to 0..6.
    std::array<AddrUnsigned8Data, small_pad::presetCount> padBanks;

    // Every cell holds 0 at its own address, as after decoding an all-zero block.
    NimboPadMinGlobData();

    // Replaces every cell from a block of exactly globalSize bytes; any other length changes
    // nothing and returns false.
    bool setData(const Bytes& bytes);

    // The current preset: the stored byte clamped to 0..3.
    int presetIndex() const { return clampedIndex(preset, NimboPadMinLayout::presetCount - 1); }
    // The pad bank of the current preset, clamped to 0..6.
    int bankIndex() const
    {
        return clampedIndex(padBanks[static_cast<std::size_t>(presetIndex())], small_pad::bankCount - 1);
    }
};

// The byte after the map is not used: it is read with the preset and kept in no cell.
struct NimboPadMinUsrData {
    std::array<NimboPadMinPadData, small_pad::padCount> pads;
    // Per physical pad: 0 a playing pad, 1..8 a control key.
    std::array<AddrUnsigned8Data, small_pad::mapCount> map;
    AddrUnsigned8Data padCurve, padAftertouch;

    // All zero, addressed as the first preset.
    NimboPadMinUsrData();
};

using NimboPadMinUsrListData = PresetList<NimboPadMinLayout, NimboPadMinUsrData>;

// Decodes one preset from the bytes at its absolute base address (the caller checks the size).
void decodePreset(NimboPadMinUsrData& preset, const Bytes& bytes, int base);

void visitFields(const NimboPadMinGlobData& record, const FieldVisitor& visit);
void visitFields(const NimboPadMinUsrData& record, const FieldVisitor& visit);

} // namespace quirrel
