#pragma once

// Settings model of the Trevan foot controller: one 1858-byte image at address 0 of area 4,
// decoded into value cells that carry their image offsets. The message row, the SysEx buffer and
// the bank record defined here are shared with the TrevanPlus model.

#include "core/bytes.h"
#include "core/data/addr_data.h"

#include <QString>

#include <array>
#include <cstdint>
#include <span>

namespace quirrel {

inline constexpr int trvBankRowCount = 16;
inline constexpr int trvSysExSize = 128;
// Element 0 of a buffer counts the bytes that follow it.
inline constexpr int trvSysExMaxCount = trvSysExSize - 1;

// The count, then up to 127 SysEx bytes, zeros behind them once edited.
using TrvSysEx = std::array<std::uint8_t, trvSysExSize>;

// One MIDI message row: enable, channel, type, data1, data2.
struct TrvMidiCodeStruct {
    static constexpr int size = 5;

    AddrUnsigned8Data enable{0, 0, 0, 1};
    AddrUnsigned8Data channel{0, 0, 0, 15};
    AddrUnsigned8Data type, data1, data2;

    // The five values become 0; the addresses stay.
    void reset();
    // Takes the other row's five values; the addresses stay.
    void copyFrom(const TrvMidiCodeStruct& other);
};

using TrvBank = std::array<TrvMidiCodeStruct, trvBankRowCount>;

// What a programmable switch or key holds on either model: its working mode, two banks of rows
// and one SysEx buffer per bank.
struct TrvBankRecord {
    AddrUnsigned8Data workingMode;
    TrvBank bankA, bankB;
    TrvSysEx sysExA{}, sysExB{};

protected:
    explicit TrvBankRecord(int workingModeMax) : workingMode(0, 0, 0, workingModeMax) {}
};

// A foot switch or the external pedal: working mode and both banks. Its SysEx buffers lie
// elsewhere in the image (the pedal's nowhere).
struct TrvCustomDataStruct : TrvBankRecord {
    static constexpr int size = 1 + 2 * trvBankRowCount * TrvMidiCodeStruct::size;

    TrvCustomDataStruct() : TrvBankRecord(4) {}

    // The record's 161 bytes in image order, as held; the SysEx buffers are not among them.
    Bytes encodeForBle() const;
};

struct TrevanLayout {
    static constexpr int imageSize = 1858;

    static constexpr int mode = 0, sendChannel = 1, customControls = 2, interfaceType = 12;
    static constexpr int slotCount = 5, slotSize = 2;
    static constexpr int customData = 13, recordCount = 5, pedalRecord = 4;
    // Only the four foot switches have room for their SysEx buffers.
    static constexpr int bufferedRecords = 4;
    static constexpr int sysExA = 818, sysExB = 1330;
    static constexpr int customKeyboard = 1842, keyCount = 4, keySize = 4;
    static constexpr int customKeyboardSize = keyCount * keySize;

    static constexpr int slotAt(int s) { return customControls + slotSize * s; }
    static constexpr int recordAt(int i) { return customData + TrvCustomDataStruct::size * i; }
    static constexpr int sysExAAt(int i) { return sysExA + trvSysExSize * i; }
    static constexpr int sysExBAt(int i) { return sysExB + trvSysExSize * i; }
    // The key code is the key's first byte; the other three are kept but never written.
    static constexpr int keyCodeAt(int k) { return customKeyboard + keySize * k; }
};

class TrvModel {
public:
    AddrUnsigned8Data mode{0, 0, 0, 12};
    AddrUnsigned8Data sendChannel{0, 0, 0, 15};
    AddrUnsigned8Data interfaceType{0, 0, 0, 1};
    // [0] the CC selection, [1] the visual behaviour; slots A..D, then the pedal.
    std::array<std::array<AddrUnsigned8Data, 2>, TrevanLayout::slotCount> customControls;
    // Foot switches A..D, then the external pedal.
    std::array<TrvCustomDataStruct, TrevanLayout::recordCount> customData;
    std::array<std::uint8_t, TrevanLayout::customKeyboardSize> customKeyboard{};

    // All zero, every cell at its own offset.
    TrvModel();

    // Decodes an image of exactly imageSize bytes into the same cells, records and buffers, so
    // whoever holds one of them sees the new values. Any other length changes nothing and gives
    // false.
    bool setData(const Bytes& bytes);
};

// Calls visit(base + j, items[j]) for each element of a run of consecutive bytes.
template <typename Items, typename Visit>
void visitRun(Items& items, int base, Visit&& visit)
{
    int at = base;
    for (auto& item : items)
        visit(at++, item);
}

template <typename Row, typename Visit>
void visitRow(Row& row, int base, Visit&& visit)
{
    visit(base, row.enable);
    visit(base + 1, row.channel);
    visit(base + 2, row.type);
    visit(base + 3, row.data1);
    visit(base + 4, row.data2);
}

template <typename Rows, typename Visit>
void visitRows(Rows& rows, int base, Visit&& visit)
{
    for (std::size_t r = 0; r < rows.size(); ++r)
        visitRow(rows[r], base + TrvMidiCodeStruct::size * static_cast<int>(r), visit);
}

// Calls visit(base + offset, slot) for the record's working mode and its two banks of rows.
template <typename Record, typename Visit>
void visitTrevanRecord(Record& record, int base, Visit&& visit)
{
    visit(base, record.workingMode);
    visitRows(record.bankA, base + 1, visit);
    visitRows(record.bankB, base + 1 + trvBankRowCount * TrvMidiCodeStruct::size, visit);
}

// Calls visit(offset, slot) for every byte of the image in image order; slot is the cell or the
// buffer element that holds it. Decoding and encoding are this one walk, so they cannot drift.
template <typename Model, typename Visit>
void visitTrevanImage(Model& model, Visit&& visit)
{
    using L = TrevanLayout;
    visit(L::mode, model.mode);
    visit(L::sendChannel, model.sendChannel);
    for (int s = 0; s < L::slotCount; ++s)
        visitRun(model.customControls[static_cast<std::size_t>(s)], L::slotAt(s), visit);
    visit(L::interfaceType, model.interfaceType);
    for (int i = 0; i < L::recordCount; ++i)
        visitTrevanRecord(model.customData[static_cast<std::size_t>(i)], L::recordAt(i), visit);
    for (int i = 0; i < L::bufferedRecords; ++i)
        visitRun(model.customData[static_cast<std::size_t>(i)].sysExA, L::sysExAAt(i), visit);
    for (int i = 0; i < L::bufferedRecords; ++i)
        visitRun(model.customData[static_cast<std::size_t>(i)].sysExB, L::sysExBAt(i), visit);
    visitRun(model.customKeyboard, L::customKeyboard, visit);
}

// The two visits of an image walk: one writes each slot from the image's byte at its offset (a
// cell takes the offset as its address too), the other writes each slot's byte into a list that
// starts at base.
struct TrvImageDecoder {
    const Bytes& bytes;
    void operator()(int at, AddrUnsigned8Data& cell) const
    {
        cell.value = bytes.at(static_cast<std::size_t>(at));
        cell.addr = at;
    }
    void operator()(int at, std::uint8_t& element) const { element = bytes.at(static_cast<std::size_t>(at)); }
};

struct TrvImageEncoder {
    Bytes& out;
    int base = 0;
    void operator()(int at, const AddrUnsigned8Data& cell) const { out.at(index(at)) = cell.byte(); }
    void operator()(int at, std::uint8_t element) const { out.at(index(at)) = element; }
    std::size_t index(int at) const { return static_cast<std::size_t>(at - base); }
};

// A SysEx buffer from hex text: every character but 0-9, A-F and a-f is dropped, digits are read
// in pairs up to 127 bytes, and a single digit left at the end is dropped.
TrvSysEx trvHexToBytes(const QString& text);

// The buffer's counted bytes as upper-case two-digit hex separated by single spaces; a count past
// the buffer's end is cut there. Empty for an empty buffer or a count of 0.
QString trvBytesToHex(std::span<const std::uint8_t> buffer);

} // namespace quirrel
