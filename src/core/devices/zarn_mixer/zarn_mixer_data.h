#pragma once

// Settings model of the ZarnMixer: a one-byte global block holding the mode (area 4) and one
// configuration of 32 track buttons, 11 globe buttons, 8 knobs and 8 sliders per mode, DAW Mode
// first (area 5). The user block is decoded only at its exact size.

#include "core/devices/pad_shapes.h"

namespace quirrel {

struct ZarnMixerLayout {
    static constexpr int globalSize = 1;
    static constexpr int presetSize = 3141;
    static constexpr int presetCount = 2; // the modes: 0 DAW Mode, 1 CC Mode
    static constexpr int userSize = presetSize * presetCount;
    static constexpr bool exactSize = true;

    // Offsets inside one mode's configuration, which starts at m * presetSize. Track button
    // t * 4 + r is button r + 1 of track t + 1.
    static constexpr int buttonSize = shape::Button::ledFor(keyboardSysexCapacity) + 1;
    static constexpr int tracks = 0, trackCount = 32;
    static constexpr int globes = tracks + trackCount * buttonSize, globeCount = 11;
    static constexpr int knobs = globes + globeCount * buttonSize, knobCount = 8, knobSize = shape::Knob::size;
    static constexpr int sliders = knobs + knobCount * knobSize, sliderCount = 8, sliderSize = shape::Pedal::size;
};
static_assert(ZarnMixerLayout::buttonSize == 71 && ZarnMixerLayout::globes == 2272 && ZarnMixerLayout::knobs == 3053);
static_assert(ZarnMixerLayout::sliders + ZarnMixerLayout::sliderCount * ZarnMixerLayout::sliderSize
              == ZarnMixerLayout::presetSize);

using ZarnMixerSysData = KeyboardSysData;
using ZarnMixerKnobData = KeyboardKnobData;
using ZarnMixerSliderData = KeyboardPedalData;

struct ZarnMixerBtnData {
    AddrUnsigned8Data type, channel;
    CellValues values;
    ZarnMixerSysData sys;
    AddrUnsigned8Data led;
};

struct ZarnMixerGlobData {
    AddrUnsigned8Data mode;

    // Replaces the mode from the first byte of any block that is not empty; an empty block changes
    // nothing and returns false.
    bool setData(const Bytes& bytes);

    // The mode in use: the stored byte clamped to 0..1, so 2..255 act as CC Mode.
    int modeIndex() const { return clampedIndex(mode, ZarnMixerLayout::presetCount - 1); }
};

struct ZarnMixerUsrData {
    std::array<ZarnMixerBtnData, ZarnMixerLayout::trackCount> tracks;
    std::array<ZarnMixerBtnData, ZarnMixerLayout::globeCount> globes;
    std::array<ZarnMixerKnobData, ZarnMixerLayout::knobCount> knobs;
    std::array<ZarnMixerSliderData, ZarnMixerLayout::sliderCount> sliders;

    // All zero, addressed as the first mode's configuration.
    ZarnMixerUsrData();
};

// presets[m] is the configuration of mode m; presets[glob.modeIndex()] the one in use.
using ZarnMixerUsrListData = PresetList<ZarnMixerLayout, ZarnMixerUsrData>;

// Decodes one mode's configuration from the bytes at its absolute base address (the caller checks
// the size).
void decodePreset(ZarnMixerUsrData& preset, const Bytes& bytes, int base);

void visitFields(const ZarnMixerBtnData& record, const FieldVisitor& visit);
void visitFields(const ZarnMixerGlobData& record, const FieldVisitor& visit);
void visitFields(const ZarnMixerUsrData& record, const FieldVisitor& visit);

} // namespace quirrel
