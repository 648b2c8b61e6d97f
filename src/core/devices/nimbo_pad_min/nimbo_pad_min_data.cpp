/*
 * Decodes the NimboPadMin global block and its presets. The shared small-pad decoders fill most
 * cells; this code adds one pad-bank byte per preset and fixes the SysEx capacity at 32.
 */
#include "core/devices/nimbo_pad_min/nimbo_pad_min_data.h"

namespace quirrel {

namespace {
using L = NimboPadMinLayout;
} // namespace

NimboPadMinGlobData::NimboPadMinGlobData()
{
    setData(Bytes(L::globalSize, 0));
}

bool NimboPadMinGlobData::setData(const Bytes& bytes)
{
    // exactSize lets only a 12-byte block pass, and on failure every cell keeps its value.
    if (!blockFits<L>(bytes.size(), L::globalSize))
        return false;
    small_pad::decodeGlobal(*this, bytes);
    for (int p = 0; p < small_pad::presetCount; ++p)
        padBanks[static_cast<std::size_t>(p)] = decode::u8(bytes, L::Global::padBanks + p);
    return true;
}

void decodePreset(NimboPadMinUsrData& preset, const Bytes& bytes, int base)
{
    small_pad::decodePreset<L::sysexCapacity>(preset, bytes, base);
}

NimboPadMinUsrData::NimboPadMinUsrData()
{
    // A zero block of one preset's size at base 0 gives the first preset's addresses.
    decodePreset(*this, Bytes(L::presetSize, 0), 0);
}

void visitFields(const NimboPadMinGlobData& r, const FieldVisitor& visit)
{
    visitEach(visit, r.tempo, r.swing, r.time, r.sync, r.latch, r.preset, r.padBanks);
}

void visitFields(const NimboPadMinUsrData& r, const FieldVisitor& visit)
{
    visitEach(visit, r.pads, r.map, r.padCurve, r.padAftertouch);
}

} // namespace quirrel
