#pragma once

// The record shapes that the 25-key keyboards share, their byte layouts, and one decoder per shape
// that takes the shape's absolute base address. The model files compose them.

#include "core/bytes.h"
#include "core/data/addr_data.h"

#include <array>
#include <cstdint>
#include <functional>

namespace quirrel {

// Number of SysEx bytes a button or pad can hold.
inline constexpr int keyboardSysexCapacity = 64;

// Byte offsets inside each shape, from the shape's first byte.
namespace shape {
struct Shift {
    static constexpr int scaleType = 0, scaleRoot = 1, chord = 2;
};
// Seven one-byte settings, one byte the program leaves alone, then the tempo (little-endian).
struct Arp {
    static constexpr int mode = 0, octave = 1, gate = 2, swing = 3, latch = 4, time = 5, sync = 6, tempo = 8;
};
// The per-key list exists on the larger models only.
struct Key {
    static constexpr int channel = 0, octave = 1, transpose = 2, minVelocity = 3, maxVelocity = 4, keys = 5;
    static constexpr int keyCount = 25;
    static constexpr int size = keys + keyCount;
};
// The count byte, then the buffer.
struct Sys {
    static constexpr int length = 0, bytes = 1;
    static constexpr int size = bytes + keyboardSysexCapacity;
};
struct Button {
    static constexpr int type = 0, channel = 1, values = 2, sys = 5;
    static constexpr int size = sys + Sys::size;
};
// The smallest model keeps no speed; its byte is skipped there.
struct Knob {
    static constexpr int type = 0, speed = 1, channel = 2, values = 3;
    static constexpr int size = 6;
};
// The LED and SysEx bytes follow on the models whose pads have them.
struct Pad {
    static constexpr int type = 0, channel = 1, values = 2, rgb = 5, led = 8, sys = 9;
    static constexpr int size = 8;
    static constexpr int sizeWithSysex = sys + Sys::size;
};
struct Wheel {
    static constexpr int channel = 0, values = 1;
};
struct SpeedWheel {
    static constexpr int channel = 0, speed = 1, values = 2;
};
struct Pedal {
    static constexpr int type = 0, channel = 1, values = 2;
    static constexpr int size = 5;
};
} // namespace shape

// Three related numbers of a control (CC, low, high; or note, min, max; ...).
using CellValues = std::array<AddrUnsigned8Data, 3>;
// Red, green, blue.
using CellRgb = std::array<AddrUnsigned8Data, 3>;

struct KeyboardShift {
    AddrUnsigned8Data scaleType, scaleRoot, chord;
};

struct KeyboardArp {
    AddrUnsigned8Data mode, octave, gate, swing, latch, time, sync;
    AddrUnsigned16Data tempo;
};

struct KeyboardSysData {
    AddrUnsigned8Data length;
    std::array<std::uint8_t, keyboardSysexCapacity> bytes{};
};

struct KeyboardKeyData {
    AddrUnsigned8Data channel;
    AddrSigned8Data octave, transpose;
    AddrUnsigned8Data minVelocity, maxVelocity;
    // Bit 7: MCP for this key; bits 0..6: its note.
    std::array<AddrUnsigned8Data, shape::Key::keyCount> keys;
};

struct KeyboardBtnData {
    AddrUnsigned8Data type, channel;
    CellValues values;
    KeyboardSysData sys;
};

struct KeyboardKnobData {
    AddrUnsigned8Data type, speed, channel;
    CellValues values;
};

struct KeyboardPadData {
    AddrUnsigned8Data type, channel;
    CellValues values;
    CellRgb rgb;
};

struct KeyboardPitchData {
    AddrUnsigned8Data channel;
};

struct KeyboardModData {
    AddrUnsigned8Data channel;
    CellValues values;
};

struct KeyboardPedalData {
    AddrUnsigned8Data type, channel;
    CellValues values;
};

// Cells decoded from the byte at an absolute address. Callers check the block's size first.
namespace decode {
AddrUnsigned8Data u8(const Bytes& bytes, int at);
AddrSigned8Data s8(const Bytes& bytes, int at);
AddrUnsigned16Data u16(const Bytes& bytes, int at);
CellValues triple(const Bytes& bytes, int at);

void shift(KeyboardShift& record, const Bytes& bytes, int base);
void arp(KeyboardArp& record, const Bytes& bytes, int base);
void sys(KeyboardSysData& record, const Bytes& bytes, int base);
void button(KeyboardBtnData& record, const Bytes& bytes, int base);
void pedal(KeyboardPedalData& record, const Bytes& bytes, int base);

// The five keyboard cells, and the per-key list where the record has one.
template <typename Key>
void key(Key& record, const Bytes& bytes, int base)
{
    using L = shape::Key;
    record.channel = u8(bytes, base + L::channel);
    record.octave = s8(bytes, base + L::octave);
    record.transpose = s8(bytes, base + L::transpose);
    record.minVelocity = u8(bytes, base + L::minVelocity);
    record.maxVelocity = u8(bytes, base + L::maxVelocity);
    if constexpr (requires { record.keys; }) {
        for (int k = 0; k < L::keyCount; ++k)
            record.keys[static_cast<std::size_t>(k)] = u8(bytes, base + L::keys + k);
    }
}

template <typename Knob>
void knob(Knob& record, const Bytes& bytes, int base)
{
    using L = shape::Knob;
    record.type = u8(bytes, base + L::type);
    if constexpr (requires { record.speed; })
        record.speed = u8(bytes, base + L::speed);
    record.channel = u8(bytes, base + L::channel);
    record.values = triple(bytes, base + L::values);
}

template <typename Pad>
void pad(Pad& record, const Bytes& bytes, int base)
{
    using L = shape::Pad;
    record.type = u8(bytes, base + L::type);
    record.channel = u8(bytes, base + L::channel);
    record.values = triple(bytes, base + L::values);
    record.rgb = triple(bytes, base + L::rgb);
    if constexpr (requires { record.led; }) {
        record.led = u8(bytes, base + L::led);
        sys(record.sys, bytes, base + L::sys);
    }
}

// Shape is shape::Wheel or shape::SpeedWheel; only the fields the record has are decoded.
template <typename Shape, typename Wheel>
void wheel(Wheel& record, const Bytes& bytes, int base)
{
    record.channel = u8(bytes, base + Shape::channel);
    if constexpr (requires { record.speed; })
        record.speed = u8(bytes, base + Shape::speed);
    if constexpr (requires { record.values; })
        record.values = triple(bytes, base + Shape::values);
}
// One preset of a model from the bytes at its absolute base address: the keyboard, the transport
// buttons where the model has them, the knobs, the pads, the wheels and the pedal, at the offsets
// of the model's layout. The caller checks the block's size.
template <typename Layout, typename Preset>
void preset(Preset& record, const Bytes& bytes, int base)
{
    key(record.key, bytes, base + Layout::key);
    if constexpr (requires { record.buttons; }) {
        for (int b = 0; b < Layout::buttonCount; ++b)
            button(record.buttons[static_cast<std::size_t>(b)], bytes, base + Layout::buttons + b * Layout::buttonSize);
    }
    for (int k = 0; k < Layout::knobCount; ++k)
        knob(record.knobs[static_cast<std::size_t>(k)], bytes, base + Layout::knobs + k * Layout::knobSize);
    for (int k = 0; k < Layout::padCount; ++k)
        pad(record.pads[static_cast<std::size_t>(k)], bytes, base + Layout::pads + k * Layout::padSize);
    wheel<shape::Wheel>(record.pitch, bytes, base + Layout::pitch);
    wheel<shape::Wheel>(record.mod, bytes, base + Layout::mod);
    pedal(record.pedal, bytes, base + Layout::pedal);
}
} // namespace decode

// The presets of a model with several, decoded together from the whole user block. Each model
// provides decodePreset(Preset&, bytes, base) for one preset at its absolute base address.
template <typename Layout, typename Preset>
class KeyboardPresetList {
public:
    std::array<Preset, Layout::presetCount> presets;

    // Every cell holds 0 at its own address, as after decoding an all-zero block.
    KeyboardPresetList() { setData(Bytes(Layout::userSize, 0)); }

    // Decodes every preset from the first userSize bytes; with fewer bytes changes nothing and
    // returns false.
    bool setData(const Bytes& bytes)
    {
        if (bytes.size() < static_cast<std::size_t>(Layout::userSize))
            return false;
        for (int p = 0; p < Layout::presetCount; ++p)
            _setPreset(p, bytes);
        return true;
    }

private:
    void _setPreset(int p, const Bytes& bytes)
    {
        decodePreset(presets[static_cast<std::size_t>(p)], bytes, p * Layout::presetSize);
    }
};

// Every stored value of a record with its absolute address and width in bytes: each cell (a 16-bit
// cell once, width 2) and each SysEx buffer byte (width 1), in declaration order. Images are built
// and layouts checked through it.
using FieldVisitor = std::function<void(int addr, int width, std::int64_t value)>;

void visitFields(const AddrBaseData& cell, const FieldVisitor& visit);
void visitFields(const AddrUnsigned16Data& cell, const FieldVisitor& visit);
void visitFields(const KeyboardShift& record, const FieldVisitor& visit);
void visitFields(const KeyboardArp& record, const FieldVisitor& visit);
void visitFields(const KeyboardSysData& record, const FieldVisitor& visit);
void visitFields(const KeyboardKeyData& record, const FieldVisitor& visit);
void visitFields(const KeyboardBtnData& record, const FieldVisitor& visit);
void visitFields(const KeyboardKnobData& record, const FieldVisitor& visit);
void visitFields(const KeyboardPadData& record, const FieldVisitor& visit);
void visitFields(const KeyboardPitchData& record, const FieldVisitor& visit);
void visitFields(const KeyboardModData& record, const FieldVisitor& visit);
void visitFields(const KeyboardPedalData& record, const FieldVisitor& visit);

// Visits each of the fields in turn: the body of every record's visitFields.
template <typename... Fields>
void visitEach(const FieldVisitor& visit, const Fields&... fields)
{
    (visitFields(fields, visit), ...);
}

template <typename Item, std::size_t N>
void visitFields(const std::array<Item, N>& items, const FieldVisitor& visit)
{
    for (const Item& item : items)
        visitFields(item, visit);
}

template <typename Layout, typename Preset>
void visitFields(const KeyboardPresetList<Layout, Preset>& list, const FieldVisitor& visit)
{
    visitFields(list.presets, visit);
}

} // namespace quirrel
