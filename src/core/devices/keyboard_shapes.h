#pragma once

// The record shapes that the 25-key keyboards share (and the pad and mixer controllers reuse where
// their layout is the same), their byte layouts, and one decoder per shape that takes the shape's
// absolute base address. The model files compose them.

#include "core/bytes.h"
#include "core/data/addr_data.h"

#include <array>
#include <cstdint>
#include <functional>
#include <type_traits>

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
    static constexpr int sizeFor(int capacity) { return bytes + capacity; }
    static constexpr int size = bytes + keyboardSysexCapacity;
};
// The pad and mixer controllers keep an LED byte right after the buffer.
struct Button {
    static constexpr int type = 0, channel = 1, values = 2, sys = 5;
    static constexpr int size = sys + Sys::size;
    static constexpr int ledFor(int capacity) { return sys + Sys::sizeFor(capacity); }
};
// The smallest model keeps no speed; its byte is skipped there. The pad controller's encoders call
// it the curve.
struct Knob {
    static constexpr int type = 0, speed = 1, channel = 2, values = 3;
    static constexpr int size = 6;
};
// The LED and SysEx bytes follow on the models whose pads have them.
struct Pad {
    static constexpr int type = 0, channel = 1, values = 2, rgb = 5, led = 8, sys = 9;
    static constexpr int size = 8;
    static constexpr int sizeFor(int capacity) { return sys + Sys::sizeFor(capacity); }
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

// A SysEx message of up to Capacity bytes: the count as a cell, the buffer as plain bytes.
template <int Capacity>
struct SysexBuffer {
    static constexpr int capacity = Capacity;
    AddrUnsigned8Data length;
    std::array<std::uint8_t, Capacity> bytes{};
};

using KeyboardSysData = SysexBuffer<keyboardSysexCapacity>;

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
void pedal(KeyboardPedalData& record, const Bytes& bytes, int base);

// The buffer is overwritten in place; bytes past the count keep what the device stored.
template <int Capacity>
void sys(SysexBuffer<Capacity>& record, const Bytes& bytes, int base)
{
    record.length = u8(bytes, base + shape::Sys::length);
    for (int j = 0; j < Capacity; ++j)
        record.bytes[static_cast<std::size_t>(j)] = bytes.at(static_cast<std::size_t>(base + shape::Sys::bytes + j));
}

// The LED byte after the buffer is named led on the mixer and ledMode on the pad controller.
template <typename Button>
void button(Button& record, const Bytes& bytes, int base)
{
    using L = shape::Button;
    record.type = u8(bytes, base + L::type);
    record.channel = u8(bytes, base + L::channel);
    record.values = triple(bytes, base + L::values);
    sys(record.sys, bytes, base + L::sys);
    constexpr int led = L::ledFor(std::remove_cvref_t<decltype(record.sys)>::capacity);
    if constexpr (requires { record.led; })
        record.led = u8(bytes, base + led);
    if constexpr (requires { record.ledMode; })
        record.ledMode = u8(bytes, base + led);
}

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
    if constexpr (requires { record.curve; })
        record.curve = u8(bytes, base + L::speed);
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
    // The pad controllers call the LED byte softLed.
    if constexpr (requires { record.led; })
        record.led = u8(bytes, base + L::led);
    if constexpr (requires { record.softLed; })
        record.softLed = u8(bytes, base + L::led);
    if constexpr (requires { record.sys; })
        sys(record.sys, bytes, base + L::sys);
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

// Whether a block of this many bytes may be decoded: the 25-key models take a longer block and
// decode its start, the models whose layout sets exactSize take only their exact size.
template <typename Layout>
bool blockFits(std::size_t size, int blockSize)
{
    const auto need = static_cast<std::size_t>(blockSize);
    if constexpr (requires { requires Layout::exactSize; })
        return size == need;
    else
        return size >= need;
}

// The presets (or the mixer's modes) of a model with several, decoded together from the whole user
// block. Each model provides decodePreset(Preset&, bytes, base) for one preset at its absolute base
// address.
template <typename Layout, typename Preset>
class PresetList {
public:
    std::array<Preset, Layout::presetCount> presets;

    // Every cell holds 0 at its own address, as after decoding an all-zero block.
    PresetList() { setData(Bytes(Layout::userSize, 0)); }

    // Decodes every preset from the user block; with a block the layout does not take (see
    // blockFits) changes nothing and returns false.
    bool setData(const Bytes& bytes)
    {
        if (!blockFits<Layout>(bytes.size(), Layout::userSize))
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
void visitFields(const KeyboardKeyData& record, const FieldVisitor& visit);
void visitFields(const KeyboardBtnData& record, const FieldVisitor& visit);
void visitFields(const KeyboardKnobData& record, const FieldVisitor& visit);
void visitFields(const KeyboardPadData& record, const FieldVisitor& visit);
void visitFields(const KeyboardPitchData& record, const FieldVisitor& visit);
void visitFields(const KeyboardModData& record, const FieldVisitor& visit);
void visitFields(const KeyboardPedalData& record, const FieldVisitor& visit);

template <int Capacity>
void visitFields(const SysexBuffer<Capacity>& record, const FieldVisitor& visit)
{
    visitFields(record.length, visit);
    const int first = record.length.addr + shape::Sys::bytes;
    for (int j = 0; j < Capacity; ++j)
        visit(first + j, 1, record.bytes[static_cast<std::size_t>(j)]);
}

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
void visitFields(const PresetList<Layout, Preset>& list, const FieldVisitor& visit)
{
    visitFields(list.presets, visit);
}

} // namespace quirrel
