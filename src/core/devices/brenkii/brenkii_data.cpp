#include "core/devices/brenkii/brenkii_data.h"

namespace quirrel {

namespace {
using L = BrenkIILayout;
} // namespace

void decodePreset(BrenkIIUsrData& preset, const Bytes& bytes, int base)
{
    decode::key(preset.key, bytes, base + L::key);
    for (int k = 0; k < L::knobCount; ++k)
        decode::knob(preset.knobs[static_cast<std::size_t>(k)], bytes, base + L::knobs + k * L::knobSize);
    for (int k = 0; k < L::padCount; ++k)
        decode::pad(preset.pads[static_cast<std::size_t>(k)], bytes, base + L::pads + k * L::padSize);
    decode::wheel<shape::Wheel>(preset.pitch, bytes, base + L::pitch);
    decode::wheel<shape::Wheel>(preset.mod, bytes, base + L::mod);
    decode::pedal(preset.pedal, bytes, base + L::pedal);
}

BrenkIIUsrData::BrenkIIUsrData()
{
    decodePreset(*this, Bytes(L::presetSize, 0), 0);
}

void visitFields(const BrenkIIPadData& r, const FieldVisitor& visit)
{
    visitEach(visit, r.type, r.channel, r.values, r.rgb, r.led, r.sys);
}

void visitFields(const BrenkIIUsrData& r, const FieldVisitor& visit)
{
    visitEach(visit, r.key, r.knobs, r.pads, r.pitch, r.mod, r.pedal);
}

} // namespace quirrel
