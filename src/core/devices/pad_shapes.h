#pragma once

// The record shapes that the three pad controllers share: the lit pad with its SysEx buffer, and
// the global block and preset of the two small pad controllers, which differ only in the buffer's
// size and in where the pad bank is kept.

#include "core/devices/keyboard_shapes.h"

#include <algorithm>

namespace quirrel {

// A pad with a colour, a soft LED value and a SysEx message: the keyboards' lit pad shape.
template <int Capacity>
struct LitPadData {
    AddrUnsigned8Data type, channel;
    CellValues values;
    CellRgb rgb;
    AddrUnsigned8Data softLed;
    SysexBuffer<Capacity> sys;
};

template <int Capacity>
void visitFields(const LitPadData<Capacity>& r, const FieldVisitor& visit)
{
    visitEach(visit, r.type, r.channel, r.values, r.rgb, r.softLed, r.sys);
}

// A stored index used clamped into 0..last, so a byte the device reports out of range never
// reaches past a list.
inline int clampedIndex(const AddrBaseData& cell, int last)
{
    return static_cast<int>(std::clamp<std::int64_t>(cell.value, 0, last));
}

// The small pad controllers: 16 physical pads, seven banks of 16 pad records, four presets.
namespace small_pad {

inline constexpr int presetCount = 4;
inline constexpr int bankCount = 7;
inline constexpr int padCount = 112;
inline constexpr int mapCount = 16;
inline constexpr int controlCount = 8;

// The pad record a playing physical pad (0..15) plays in a bank (used clamped to 0..6).
inline int padRecordOf(int bank, int physicalPad)
{
    return std::clamp(std::clamp(bank, 0, bankCount - 1) * mapCount + physicalPad, 0, padCount - 1);
}

// What a map entry makes its physical pad: -1 a playing pad, else the control function 0..7
// (Note Repeat, Rate +, Rate -, Swing +, Swing -, Pad Bank +, Pad Bank -, Latch); entries above 8
// act as the last.
inline int controlFunctionOf(const AddrBaseData& entry)
{
    return entry.value <= 0 ? -1 : static_cast<int>(std::min<std::int64_t>(entry.value, controlCount)) - 1;
}

// Global block offsets; byte 6 is read with the block and left alone.
struct Global {
    static constexpr int tempo = 0, swing = 2, time = 3, sync = 4, latch = 5, preset = 7, padBanks = 8;
};

// Offsets inside one preset for a pad buffer of the given size: the pads, the map of physical pads
// to control keys, one bank byte, the pad curve and the pad aftertouch.
template <int Capacity>
struct Preset {
    static constexpr int pads = 0, padSize = shape::Pad::sizeFor(Capacity);
    static constexpr int map = pads + padCount * padSize;
    static constexpr int bank = map + mapCount, padCurve = bank + 1, padAftertouch = bank + 2;
    static constexpr int size = padAftertouch + 1;
};

// The cells both global blocks have; the caller checks the block's size.
template <typename Glob>
void decodeGlobal(Glob& record, const Bytes& bytes)
{
    record.tempo = decode::u16(bytes, Global::tempo);
    record.swing = decode::u8(bytes, Global::swing);
    record.time = decode::u8(bytes, Global::time);
    record.sync = decode::u8(bytes, Global::sync);
    record.latch = decode::u8(bytes, Global::latch);
    record.preset = decode::u8(bytes, Global::preset);
}

// One preset at its absolute base address. The bank byte becomes a cell only where the preset
// keeps its bank (the cell takes the stored byte as it is, 200 stays 200); elsewhere it is unused.
template <int Capacity, typename Preset>
void decodePreset(Preset& record, const Bytes& bytes, int base)
{
    using L = small_pad::Preset<Capacity>;
    for (int n = 0; n < padCount; ++n)
        decode::pad(record.pads[static_cast<std::size_t>(n)], bytes, base + L::pads + n * L::padSize);
    for (int i = 0; i < mapCount; ++i)
        record.map[static_cast<std::size_t>(i)] = decode::u8(bytes, base + L::map + i);
    if constexpr (requires { record.padBank; })
        record.padBank = AddrSigned8Data(bytes.at(static_cast<std::size_t>(base + L::bank)), base + L::bank);
    record.padCurve = decode::u8(bytes, base + L::padCurve);
    record.padAftertouch = decode::u8(bytes, base + L::padAftertouch);
}

} // namespace small_pad

} // namespace quirrel
