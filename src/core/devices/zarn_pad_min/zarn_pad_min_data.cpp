/*
 * Decodes the ZarnPadMin global block and its presets by handing them to the small_pad helpers,
 * and lists their fields for the field visitor.
 */
#include "core/devices/zarn_pad_min/zarn_pad_min_data.h"

namespace quirrel {

namespace {
using L = ZarnPadMinLayout;
} // namespace

ZarnPadMinGlobData::ZarnPadMinGlobData()
{
    setData(Bytes(L::globalSize, 0));
}

bool ZarnPadMinGlobData::setData(const Bytes& bytes)
{
    // A refused size returns before small_pad writes any cell, so the old values stay.
    if (!blockFits<L>(bytes.size(), L::globalSize))
        return false;
    small_pad::decodeGlobal(*this, bytes);
    return true;
}

void decodePreset(ZarnPadMinUsrData& preset, const Bytes& bytes, int base)
{
    // The sysex capacity from the layout selects the pad shape small_pad decodes.
    small_pad::decodePreset<L::sysexCapacity>(preset, bytes, base);
}

ZarnPadMinUsrData::ZarnPadMinUsrData()
{
    // Decoding a zero preset at base 0 sets each cell to 0 at its first-preset address.
    decodePreset(*this, Bytes(L::presetSize, 0), 0);
}

void visitFields(const ZarnPadMinGlobData& r, const FieldVisitor& visit)
{
    visitEach(visit, r.tempo, r.swing, r.time, r.sync, r.latch, r.preset);
}

void visitFields(const ZarnPadMinUsrData& r, const FieldVisitor& visit)
{
    visitEach(visit, r.pads, r.map, r.padBank, r.padCurve, r.padAftertouch);
}

} // namespace quirrel
