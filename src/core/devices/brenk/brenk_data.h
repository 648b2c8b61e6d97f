#pragma once

// Settings model of the Brenk: the global block (area 4) and eight presets (area 5), decoded into
// value cells that carry their absolute addresses.

#include "core/devices/keyboard_shapes.h"

namespace quirrel {

// Where everything lives in the Brenk's memory. The global block is the same on the BrenkII.
struct BrenkLayout {
    static constexpr int globalSize = 19;
    static constexpr int presetSize = 474;
    static constexpr int presetCount = 8;
    static constexpr int userSize = presetSize * presetCount;

    // Global block; byte 15 is left alone.
    struct Global {
        static constexpr int preset = 0, padCurve = 1, keyCurve = 2, pitchStep = 3, padAftertouch = 4;
        static constexpr int shift = 5, arp = 8, port = 18;
    };

    // Offsets inside one preset, which starts at p * presetSize.
    static constexpr int key = 0;
    static constexpr int buttons = 30, buttonCount = 3, buttonSize = shape::Button::size;
    static constexpr int knobs = 240, knobCount = 16, knobSize = shape::Knob::size;
    static constexpr int pads = 336, padCount = 16, padSize = shape::Pad::size;
    static constexpr int pitch = 464, mod = 465, pedal = 469;
};

using BrenkShift = KeyboardShift;
using BrenkArp = KeyboardArp;
using BrenkSysData = KeyboardSysData;
using BrenkKeyData = KeyboardKeyData;
using BrenkBtnData = KeyboardBtnData;
using BrenkKnobData = KeyboardKnobData;
using BrenkPadData = KeyboardPadData;
using BrenkPitchData = KeyboardPitchData;
using BrenkModData = KeyboardModData;
using BrenkPedalData = KeyboardPedalData;

struct BrenkGlobData {
    AddrUnsigned8Data preset, padCurve, keyCurve, pitchStep, padAftertouch;
    BrenkShift shift;
    BrenkArp arp;
    AddrUnsigned8Data port;

    // Every cell holds 0 at its own address, as after decoding an all-zero block.
    BrenkGlobData();

    // Replaces every cell from the first globalSize bytes; with fewer bytes changes nothing and
    // returns false.
    bool setData(const Bytes& bytes);
};

struct BrenkUsrData {
    BrenkKeyData key;
    std::array<BrenkBtnData, BrenkLayout::buttonCount> buttons;
    std::array<BrenkKnobData, BrenkLayout::knobCount> knobs;
    std::array<BrenkPadData, BrenkLayout::padCount> pads;
    BrenkPitchData pitch;
    BrenkModData mod;
    BrenkPedalData pedal;

    // All zero, addressed as the first preset.
    BrenkUsrData();
};

using BrenkUsrListData = PresetList<BrenkLayout, BrenkUsrData>;

// Decodes one preset from the bytes at its absolute base address (the caller checks the size).
void decodePreset(BrenkUsrData& preset, const Bytes& bytes, int base);

void visitFields(const BrenkGlobData& record, const FieldVisitor& visit);
void visitFields(const BrenkUsrData& record, const FieldVisitor& visit);

} // namespace quirrel
