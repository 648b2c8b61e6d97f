/*
 * Decodes the BrenkMini's global block and its single user block into cells that carry their
 * addresses, and lists each record's fields for a field visitor. The user block is decoded section
 * by section, and setKeyData can refresh the key section alone. Each setter checks the length
 * first and changes nothing when the bytes fall short.
 */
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
    // Decoding a zero block gives every cell its address; the returned flag is ignored because
    // this size always passes the check.
    setData(Bytes(L::userSize, 0));
}

bool BrenkMiniUsrData::setData(const Bytes& bytes)
{
    if (bytes.size() < static_cast<std::size_t>(L::userSize))
        return false;
    decode::key(key, bytes, L::key);
    decode::button(button, bytes, L::button);
    decode::knob(knob, bytes, L::knob);
    // The pitch and mod wheels are both decoded with the speed-wheel shape.
    decode::wheel<shape::SpeedWheel>(pitch, bytes, L::pitch);
    decode::wheel<shape::SpeedWheel>(mod, bytes, L::mod);
    decode::pedal(pedal, bytes, L::pedal);
    return true;
}

bool BrenkMiniUsrData::setKeyData(const Bytes& bytes)
{
    // Checks only against keySize, so bytes shorter than the whole user block can still refresh
    // the key cells.
    if (bytes.size() < static_cast<std::size_t>(L::keySize))
        return false;
    decode::key(key, bytes, L::key);
    return true;
}

void visitFields(const BrenkMiniKeyData& r, const FieldVisitor& visit)
{
    visitEach(visit, r.channel, r.octave, r.transpose, r.minVelocity, r.maxVelocity);
}

void visitFields(const BrenkMiniKnobData& r, const FieldVisitor& visit)
{
    visitEach(visit, r.type, r.channel, r.values);
}

void visitFields(const BrenkMiniPitchData& r, const FieldVisitor& visit)
{
    visitEach(visit, r.channel, r.speed);
}

void visitFields(const BrenkMiniModData& r, const FieldVisitor& visit)
{
    visitEach(visit, r.channel, r.speed, r.values);
}

void visitFields(const BrenkMiniGlobData& r, const FieldVisitor& visit)
{
    visitEach(visit, r.keyCurve, r.shift, r.arp, r.port);
}

void visitFields(const BrenkMiniUsrData& r, const FieldVisitor& visit)
{
    visitEach(visit, r.key, r.button, r.knob, r.pitch, r.mod, r.pedal);
}

} // namespace quirrel
