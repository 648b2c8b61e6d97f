/*
 * Decodes the Brenk's global block and presets into cells that carry their addresses, and lists
 * each record's fields in a fixed order for a field visitor. The default constructors decode
 * all-zero bytes, so every cell has its address before real data arrives.
 */
#include "core/devices/brenk/brenk_data.h"

namespace quirrel {

namespace {
using L = BrenkLayout;
} // namespace

void decodePreset(BrenkUsrData& preset, const Bytes& bytes, int base)
{
    decode::preset<L>(preset, bytes, base);
}

BrenkGlobData::BrenkGlobData()
{
    setData(Bytes(L::globalSize, 0));
}

bool BrenkGlobData::setData(const Bytes& bytes)
{
    // A short block leaves every cell as it was; the constructor's zero block is always long
    // enough.
    if (bytes.size() < static_cast<std::size_t>(L::globalSize))
        return false;
    using G = L::Global;
    preset = decode::u8(bytes, G::preset);
    padCurve = decode::u8(bytes, G::padCurve);
    keyCurve = decode::u8(bytes, G::keyCurve);
    pitchStep = decode::u8(bytes, G::pitchStep);
    padAftertouch = decode::u8(bytes, G::padAftertouch);
    decode::shift(shift, bytes, G::shift);
    decode::arp(arp, bytes, G::arp);
    port = decode::u8(bytes, G::port);
    return true;
}

BrenkUsrData::BrenkUsrData()
{
    decodePreset(*this, Bytes(L::presetSize, 0), 0);
}

void visitFields(const BrenkGlobData& r, const FieldVisitor& visit)
{
    visitEach(visit, r.preset, r.padCurve, r.keyCurve, r.pitchStep, r.padAftertouch, r.shift, r.arp, r.port);
}

void visitFields(const BrenkUsrData& r, const FieldVisitor& visit)
{
    visitEach(visit, r.key, r.buttons, r.knobs, r.pads, r.pitch, r.mod, r.pedal);
}

} // namespace quirrel
