#pragma once

// Settings model of the ZarnPad: the 12-byte global block (area 4) and eight presets of five
// buttons, sixteen encoders and 128 pads (area 5), decoded into value cells that carry their
// absolute addresses. Blocks are decoded only at their exact size.

#include "core/devices/pad_shapes.h"

namespace quirrel {

struct ZarnPadLayout {
    static constexpr int globalSize = 12;
    static constexpr int presetSize = 3539;
    static constexpr int presetCount = 8;
    static constexpr int userSize = presetSize * presetCount;
    static constexpr bool exactSize = true;
    static constexpr int sysexCapacity = 16;

    struct Global {
        static constexpr int tempo = 0, swing = 2, time = 3, sync = 4, latch = 5, octave = 6, transpose = 7;
        static constexpr int padCurve = 8, padAftertouch = 9, preset = 10, padBank = 11;
    };

    // Offsets inside one preset, which starts at p * presetSize. Buttons: Left, Right, Play, Stop,
    // Record.
    static constexpr int buttons = 0, buttonCount = 5, buttonSize = shape::Button::ledFor(sysexCapacity) + 1;
    static constexpr int encoders = buttons + buttonCount * buttonSize, encoderCount = 16;
    static constexpr int encoderSize = shape::Knob::size;
    static constexpr int pads = encoders + encoderCount * encoderSize, padCount = 128;
    static constexpr int padSize = shape::Pad::sizeFor(sysexCapacity);
};
static_assert(ZarnPadLayout::buttonSize == 23 && ZarnPadLayout::encoders == 115 && ZarnPadLayout::pads == 211);
static_assert(ZarnPadLayout::pads + ZarnPadLayout::padCount * ZarnPadLayout::padSize == ZarnPadLayout::presetSize);

using ZarnPadSysData = SysexBuffer<ZarnPadLayout::sysexCapacity>;
using ZarnPadPadData = LitPadData<ZarnPadLayout::sysexCapacity>;

struct ZarnPadBtnData {
    AddrUnsigned8Data type, channel;
    CellValues values;
    ZarnPadSysData sys;
    AddrUnsigned8Data ledMode;
};

// The keyboards' knob shape, with the curve in the place of the speed.
struct ZarnPadEncoderData {
    AddrUnsigned8Data type, curve, channel;
    CellValues values;
};

struct ZarnPadGlobData {
    AddrUnsigned16Data tempo;
    AddrUnsigned8Data swing, time, sync, latch, octave;
    AddrSigned8Data transpose;
    AddrUnsigned8Data padCurve, padAftertouch, preset, padBank;

    // Every cell holds 0 at its own address, as after decoding an all-zero block.
    ZarnPadGlobData();

    // Replaces every cell from a block of exactly globalSize bytes; any other length changes
    // nothing and returns false.
    bool setData(const Bytes& bytes);

    // The current preset: the stored byte clamped to 0..7, for every use as an index, an address
    // factor or a text. The raw cell stays as stored, for comparing polls.
    int presetIndex() const { return clampedIndex(preset, ZarnPadLayout::presetCount - 1); }
};

struct ZarnPadUsrData {
    std::array<ZarnPadBtnData, ZarnPadLayout::buttonCount> buttons;
    std::array<ZarnPadEncoderData, ZarnPadLayout::encoderCount> encoders;
    std::array<ZarnPadPadData, ZarnPadLayout::padCount> pads;

    // All zero, addressed as the first preset.
    ZarnPadUsrData();
};

// setData takes exactly userSize bytes; presets[glob.presetIndex()] is the current preset.
using ZarnPadUsrListData = PresetList<ZarnPadLayout, ZarnPadUsrData>;

// Decodes one preset from the bytes at its absolute base address (the caller checks the size).
void decodePreset(ZarnPadUsrData& preset, const Bytes& bytes, int base);

void visitFields(const ZarnPadBtnData& record, const FieldVisitor& visit);
void visitFields(const ZarnPadEncoderData& record, const FieldVisitor& visit);
void visitFields(const ZarnPadGlobData& record, const FieldVisitor& visit);
void visitFields(const ZarnPadUsrData& record, const FieldVisitor& visit);

} // namespace quirrel
