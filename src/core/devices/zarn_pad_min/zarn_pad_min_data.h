#pragma once

// Settings model of the ZarnPadMin: an 8-byte global block (area 4) and four presets of 112 pads
// with 16-byte SysEx buffers, a pad map and the preset's own pad bank (area 5). Blocks are decoded
// only at their exact size.

#include "core/devices/pad_shapes.h"

namespace quirrel {

struct ZarnPadMinLayout {
    static constexpr int sysexCapacity = 16;
    using Preset = small_pad::Preset<sysexCapacity>;
    using Global = small_pad::Global;

    static constexpr int globalSize = 8;
    static constexpr int presetSize = Preset::size;
    static constexpr int presetCount = small_pad::presetCount;
    static constexpr int userSize = presetSize * presetCount;
    static constexpr bool exactSize = true;
};
static_assert(ZarnPadMinLayout::presetSize == 2931 && ZarnPadMinLayout::Preset::map == 2912);

using ZarnPadMinSysData = SysexBuffer<ZarnPadMinLayout::sysexCapacity>;
using ZarnPadMinPadData = LitPadData<ZarnPadMinLayout::sysexCapacity>;

struct ZarnPadMinGlobData {
    AddrUnsigned16Data tempo;
    AddrUnsigned8Data swing, time, sync, latch, preset;

    // Every cell holds 0 at its own address, as after decoding an all-zero block.
    ZarnPadMinGlobData();

    // Replaces every cell from a block of exactly globalSize bytes; any other length changes
    // nothing and returns false.
    bool setData(const Bytes& bytes);

    // The current preset: the stored byte clamped to 0..3.
    int presetIndex() const { return clampedIndex(preset, ZarnPadMinLayout::presetCount - 1); }
};

struct ZarnPadMinUsrData {
    std::array<ZarnPadMinPadData, small_pad::padCount> pads;
    // Per physical pad: 0 a playing pad, 1..8 a control key.
    std::array<AddrUnsigned8Data, small_pad::mapCount> map;
    // Holds the stored byte unconverted; every use clamps it to 0..6.
    AddrSigned8Data padBank;
    AddrUnsigned8Data padCurve, padAftertouch;

    // All zero, addressed as the first preset.
    ZarnPadMinUsrData();

    // This preset's pad bank, clamped to 0..6.
    int bankIndex() const { return clampedIndex(padBank, small_pad::bankCount - 1); }
};

using ZarnPadMinUsrListData = PresetList<ZarnPadMinLayout, ZarnPadMinUsrData>;

// Decodes one preset from the bytes at its absolute base address (the caller checks the size).
void decodePreset(ZarnPadMinUsrData& preset, const Bytes& bytes, int base);

void visitFields(const ZarnPadMinGlobData& record, const FieldVisitor& visit);
void visitFields(const ZarnPadMinUsrData& record, const FieldVisitor& visit);

} // namespace quirrel
