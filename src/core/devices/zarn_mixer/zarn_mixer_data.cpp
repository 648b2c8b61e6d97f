/*
 * Decodes the ZarnMixer mode byte and each mode's configuration from device bytes, and lists each
 * record's fields for the shared field visitor. decodePreset walks tracks, globes, knobs and
 * sliders at their layout offsets from an absolute base, so every cell carries its absolute
 * address.
 */
#include "core/devices/zarn_mixer/zarn_mixer_data.h"

namespace quirrel {

namespace {
using L = ZarnMixerLayout;

template <std::size_t N>
void decodeButtons(std::array<ZarnMixerBtnData, N>& buttons, const Bytes& bytes, int first)
{
    // Button i starts at first + i * 71; for example, track button 2 starts at first + 142.
    for (std::size_t i = 0; i < N; ++i)
        decode::button(buttons[i], bytes, first + static_cast<int>(i) * L::buttonSize);
}
} // namespace

bool ZarnMixerGlobData::setData(const Bytes& bytes)
{
    // Only emptiness is checked, and any bytes after the first are ignored.
    if (bytes.empty())
        return false;
    mode = decode::u8(bytes, 0);
    return true;
}

void decodePreset(ZarnMixerUsrData& preset, const Bytes& bytes, int base)
{
    decodeButtons(preset.tracks, bytes, base + L::tracks);
    decodeButtons(preset.globes, bytes, base + L::globes);
    for (int n = 0; n < L::knobCount; ++n)
        decode::knob(preset.knobs[static_cast<std::size_t>(n)], bytes, base + L::knobs + n * L::knobSize);
    for (int s = 0; s < L::sliderCount; ++s)
        decode::pedal(preset.sliders[static_cast<std::size_t>(s)], bytes, base + L::sliders + s * L::sliderSize);
}

ZarnMixerUsrData::ZarnMixerUsrData()
{
    // Decoding an all-zero block at base 0 gives every cell the value 0 at its first-mode address.
    decodePreset(*this, Bytes(L::presetSize, 0), 0);
}

void visitFields(const ZarnMixerBtnData& r, const FieldVisitor& visit)
{
    visitEach(visit, r.type, r.channel, r.values, r.sys, r.led);
}

void visitFields(const ZarnMixerGlobData& r, const FieldVisitor& visit)
{
    visitEach(visit, r.mode);
}

void visitFields(const ZarnMixerUsrData& r, const FieldVisitor& visit)
{
    // The sections are listed in the same order decodePreset decodes them.
    visitEach(visit, r.tracks, r.globes, r.knobs, r.sliders);
}

} // namespace quirrel
