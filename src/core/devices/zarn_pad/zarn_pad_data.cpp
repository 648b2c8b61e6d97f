/*
 * Decodes the ZarnPad global block and each preset from device bytes, and lists each record's
 * fields for the field visitor. Both constructors decode zero bytes, so every cell starts at its
 * own address holding 0. Preset cells get absolute addresses because decodePreset adds the
 * preset's base to each layout offset.
 */
#include "core/devices/zarn_pad/zarn_pad_data.h"

namespace quirrel {

namespace {
using L = ZarnPadLayout;
} // namespace

ZarnPadGlobData::ZarnPadGlobData()
{
    setData(Bytes(L::globalSize, 0));
}

bool ZarnPadGlobData::setData(const Bytes& bytes)
{
    // The size test runs before any cell is written, so a refused block leaves every value as it
    // was.
    if (!blockFits<L>(bytes.size(), L::globalSize))
        return false;
    using G = L::Global;
    // Tempo is two bytes at offsets 0 and 1, which is why swing sits at 2.
    tempo = decode::u16(bytes, G::tempo);
    swing = decode::u8(bytes, G::swing);
    time = decode::u8(bytes, G::time);
    sync = decode::u8(bytes, G::sync);
    latch = decode::u8(bytes, G::latch);
    octave = decode::u8(bytes, G::octave);
    // Transpose is the only signed cell in the block.
    transpose = decode::s8(bytes, G::transpose);
    padCurve = decode::u8(bytes, G::padCurve);
    padAftertouch = decode::u8(bytes, G::padAftertouch);
    preset = decode::u8(bytes, G::preset);
    padBank = decode::u8(bytes, G::padBank);
    return true;
}

void decodePreset(ZarnPadUsrData& preset, const Bytes& bytes, int base)
{
    // Each offset is base + section + index * size. For example, button 1 is at base + 23, encoder
    // 0 at base + 115, and pad 0 at base + 211.
    for (int b = 0; b < L::buttonCount; ++b)
        decode::button(preset.buttons[static_cast<std::size_t>(b)], bytes, base + L::buttons + b * L::buttonSize);
    for (int e = 0; e < L::encoderCount; ++e)
        decode::knob(preset.encoders[static_cast<std::size_t>(e)], bytes, base + L::encoders + e * L::encoderSize);
    for (int n = 0; n < L::padCount; ++n)
        decode::pad(preset.pads[static_cast<std::size_t>(n)], bytes, base + L::pads + n * L::padSize);
}

ZarnPadUsrData::ZarnPadUsrData()
{
    // Decoding a zero preset at base 0 sets every cell to 0 at its first-preset address.
    decodePreset(*this, Bytes(L::presetSize, 0), 0);
}

void visitFields(const ZarnPadBtnData& r, const FieldVisitor& visit)
{
    visitEach(visit, r.type, r.channel, r.values, r.sys, r.ledMode);
}

void visitFields(const ZarnPadEncoderData& r, const FieldVisitor& visit)
{
    visitEach(visit, r.type, r.curve, r.channel, r.values);
}

void visitFields(const ZarnPadGlobData& r, const FieldVisitor& visit)
{
    // Fields are listed in the same order setData decodes them.
    visitEach(visit, r.tempo, r.swing, r.time, r.sync, r.latch, r.octave, r.transpose, r.padCurve, r.padAftertouch,
              r.preset, r.padBank);
}

void visitFields(const ZarnPadUsrData& r, const FieldVisitor& visit)
{
    visitEach(visit, r.buttons, r.encoders, r.pads);
}

} // namespace quirrel
