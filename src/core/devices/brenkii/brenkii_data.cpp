/*
 * Decodes BrenkII presets with the shared layout-driven preset decoder and lists their fields,
 * pads included, for a field visitor; the default preset is an all-zero decode at base 0.
 */
#include "core/devices/brenkii/brenkii_data.h"

namespace quirrel {

namespace {
using L = BrenkIILayout;
} // namespace

void decodePreset(BrenkIIUsrData& preset, const Bytes& bytes, int base)
{
    decode::preset<L>(preset, bytes, base);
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
