#include "core/devices/brenkmini/brenkmini_data.h"

namespace quirrel {

namespace {
using L = BrenkMiniLayout;
} // namespace

BrenkMiniGlobData::BrenkMiniGlobData()
{
    setData(Bytes(L::globalSize, 0));
}

bool BrenkMiniGlobData::setData(const Bytes& bytes)
{
    if (bytes.size() < static_cast<std::size_t>(L::globalSize))
        return false;
    using G = L::Global;
    keyCurve = decode::u8(bytes, G::keyCurve);
    decode::shift(shift, bytes, G::shift);
    decode::arp(arp, bytes, G::arp);
    port = decode::u8(bytes, G::port);
    return true;
}

BrenkMiniUsrData::BrenkMiniUsrData()
{
    setData(Bytes(L::userSize, 0));
}

bool BrenkMiniUsrData::setData(const Bytes& bytes)
{
    if (bytes.size() < static_cast<std::size_t>(L::userSize))
        return false;
    decode::key(key, bytes, L::key);
    decode::button(button, bytes, L::button);
    decode::knob(knob, bytes, L::knob);
    decode::wheel<shape::SpeedWheel>(pitch, bytes, L::pitch);
    decode::wheel<shape::SpeedWheel>(mod, bytes, L::mod);
    decode::pedal(pedal, bytes, L::pedal);
    return true;
}

bool BrenkMiniUsrData::setKeyData(const Bytes& bytes)
{
    if (bytes.size() < static_cast<std::size_t>(L::keySize))
        return false;
    decode::key(key, bytes, L::key);
    return true;
}

void visitFields(const BrenkMiniKeyData& r, const FieldVisitor& visit)
{
    visitFields(r.channel, visit);
    visitFields(r.octave, visit);
    visitFields(r.transpose, visit);
    visitFields(r.minVelocity, visit);
    visitFields(r.maxVelocity, visit);
}

void visitFields(const BrenkMiniKnobData& r, const FieldVisitor& visit)
{
    visitFields(r.type, visit);
    visitFields(r.channel, visit);
    visitFields(r.values, visit);
}

void visitFields(const BrenkMiniPitchData& r, const FieldVisitor& visit)
{
    visitFields(r.channel, visit);
    visitFields(r.speed, visit);
}

void visitFields(const BrenkMiniModData& r, const FieldVisitor& visit)
{
    visitFields(r.channel, visit);
    visitFields(r.speed, visit);
    visitFields(r.values, visit);
}

void visitFields(const BrenkMiniGlobData& r, const FieldVisitor& visit)
{
    visitFields(r.keyCurve, visit);
    visitFields(r.shift, visit);
    visitFields(r.arp, visit);
    visitFields(r.port, visit);
}

void visitFields(const BrenkMiniUsrData& r, const FieldVisitor& visit)
{
    visitFields(r.key, visit);
    visitFields(r.button, visit);
    visitFields(r.knob, visit);
    visitFields(r.pitch, visit);
    visitFields(r.mod, visit);
    visitFields(r.pedal, visit);
}

} // namespace quirrel
