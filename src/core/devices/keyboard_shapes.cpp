/*
 * Decodes the shared keyboard records from a device byte block and lists their cells back out.
 * Each decoder reads at an absolute address (the base plus a shape offset), so every cell keeps
 * the address it came from. The visitFields overloads report each cell with that address and its
 * width. Record overloads pass their fields in declaration order to visitEach, which calls these
 * overloads again, so arrays and SysEx buffers expand one element at a time.
 */
#include "core/devices/keyboard_shapes.h"

namespace quirrel {

namespace decode {

AddrUnsigned8Data u8(const Bytes& bytes, int at)
{
    // The cell keeps at as its own address, and visitFields later reports that address.
    return AddrUnsigned8Data(bytes.at(static_cast<std::size_t>(at)), at);
}

AddrSigned8Data s8(const Bytes& bytes, int at)
{
    return AddrSigned8Data(AddrSigned8Data::fromByte(bytes.at(static_cast<std::size_t>(at))), at);
}

AddrUnsigned16Data u16(const Bytes& bytes, int at)
{
    const auto low = static_cast<std::size_t>(at);
    // Takes the byte at at and the next one, in stored order, and addresses the cell by the first:
    // at 108 it reads bytes 108 and 109.
    return AddrUnsigned16Data(Bytes{bytes.at(low), bytes.at(low + 1)}, at);
}

CellValues triple(const Bytes& bytes, int at)
{
    // Three one-byte cells in a row; at 40 they are the cells 40, 41 and 42.
    return {u8(bytes, at), u8(bytes, at + 1), u8(bytes, at + 2)};
}

void shift(KeyboardShift& record, const Bytes& bytes, int base)
{
    using L = shape::Shift;
    record.scaleType = u8(bytes, base + L::scaleType);
    record.scaleRoot = u8(bytes, base + L::scaleRoot);
    record.chord = u8(bytes, base + L::chord);
}

void arp(KeyboardArp& record, const Bytes& bytes, int base)
{
    using L = shape::Arp;
    record.mode = u8(bytes, base + L::mode);
    record.octave = u8(bytes, base + L::octave);
    record.gate = u8(bytes, base + L::gate);
    record.swing = u8(bytes, base + L::swing);
    record.latch = u8(bytes, base + L::latch);
    record.time = u8(bytes, base + L::time);
    record.sync = u8(bytes, base + L::sync);
    // Offset 8, not 7: with base 100 the seven settings sit at 100..106, byte 107 is skipped, and
    // the tempo reads 108 and 109.
    record.tempo = u16(bytes, base + L::tempo);
}

void pedal(KeyboardPedalData& record, const Bytes& bytes, int base)
{
    using L = shape::Pedal;
    record.type = u8(bytes, base + L::type);
    record.channel = u8(bytes, base + L::channel);
    record.values = triple(bytes, base + L::values);
}

} // namespace decode

void visitFields(const AddrBaseData& cell, const FieldVisitor& visit)
{
    // Each one-byte cell is one stored byte, so it is reported with width 1.
    visit(cell.addr, 1, cell.value);
}

void visitFields(const AddrUnsigned16Data& cell, const FieldVisitor& visit)
{
    visit(cell.addr, 2, cell.value);
}

void visitFields(const KeyboardShift& r, const FieldVisitor& visit)
{
    visitEach(visit, r.scaleType, r.scaleRoot, r.chord);
}

void visitFields(const KeyboardArp& r, const FieldVisitor& visit)
{
    visitEach(visit, r.mode, r.octave, r.gate, r.swing, r.latch, r.time, r.sync, r.tempo);
}

void visitFields(const KeyboardKeyData& r, const FieldVisitor& visit)
{
    visitEach(visit, r.channel, r.octave, r.transpose, r.minVelocity, r.maxVelocity, r.keys);
}

void visitFields(const KeyboardBtnData& r, const FieldVisitor& visit)
{
    // sys expands into its count cell and then one entry for each buffer byte.
    visitEach(visit, r.type, r.channel, r.values, r.sys);
}

void visitFields(const KeyboardKnobData& r, const FieldVisitor& visit)
{
    visitEach(visit, r.type, r.speed, r.channel, r.values);
}

void visitFields(const KeyboardPadData& r, const FieldVisitor& visit)
{
    visitEach(visit, r.type, r.channel, r.values, r.rgb);
}

void visitFields(const KeyboardPitchData& r, const FieldVisitor& visit)
{
    visitEach(visit, r.channel);
}

void visitFields(const KeyboardModData& r, const FieldVisitor& visit)
{
    visitEach(visit, r.channel, r.values);
}

void visitFields(const KeyboardPedalData& r, const FieldVisitor& visit)
{
    visitEach(visit, r.type, r.channel, r.values);
}

} // namespace quirrel
