#pragma once

// Settings model of the TrevanPlus foot controller: one 23646-byte image at address 0 of area 4,
// decoded into value cells that carry their image offsets, and exported back byte for byte.

#include "core/devices/trevan/trevan_data.h"

namespace quirrel {

// The row of the small model, with the same layout.
using MidiCodeStruct = TrvMidiCodeStruct;

// A modifier 1, modifier 2, key combination (modifier n is stored as 62 + n, none as 0).
using TrvpCombo = std::array<AddrUnsigned8Data, 3>;

// An advanced custom key: working mode, both banks, then both SysEx buffers, all in its bytes.
struct AdvCustomStruct : TrvBankRecord {
    static constexpr int size = TrvCustomDataStruct::size + 2 * trvSysExSize;

    AdvCustomStruct() : TrvBankRecord(255) {}

    // The record's 417 bytes in image order, as held.
    Bytes encodeForBle() const;
};

// A mixed key: its function (custom MIDI, custom keyboard, tuner), tuner key, combination and the
// MIDI record used by "Custom Midi".
struct MixKeyStruct {
    static constexpr int size = 5 + AdvCustomStruct::size;
    static constexpr int customMidi = 0, customKeyboard = 1, tuner = 2;

    AddrUnsigned8Data function, tunerKey;
    TrvpCombo combo;
    AdvCustomStruct midi;

    // The record's 422 bytes in image order, as held.
    Bytes encodeForBle() const;
};

struct TrevanPlusLayout {
    static constexpr int imageSize = 23646;

    static constexpr int mode = 0, interfaceType = 1, sendChannel = 2;
    // A slot is the visual behaviour, then the CC selection.
    static constexpr int customControls = 3, slotCount = 5, slotSize = 2;
    static constexpr int interfaceCodes = 13;
    static constexpr int interfaceCodesSize = trvBankRowCount * MidiCodeStruct::size;
    static constexpr int advCustom = 93, advGroups = 8, keysPerGroup = 4;
    static constexpr int customKeyboard = 13437, hidPages = 6, comboSize = 3;
    static constexpr int mixKeys = 13509, mixGroups = 6;
    static constexpr int maxGroups = 23637, maxGroupCount = 3;
    static constexpr int advGroup = 23640, hidPage = 23641, polarity = 23642, bankMidi = 23643;
    static constexpr int pcDisplay = 23644, mixGroup = 23645;

    static constexpr int slotAt(int s) { return customControls + slotSize * s; }
    static constexpr int interfaceCodeAt(int r) { return interfaceCodes + MidiCodeStruct::size * r; }
    static constexpr int advAt(int g, int k) { return advCustom + AdvCustomStruct::size * (keysPerGroup * g + k); }
    static constexpr int comboAt(int p, int k) { return customKeyboard + comboSize * (keysPerGroup * p + k); }
    static constexpr int mixAt(int g, int k) { return mixKeys + MixKeyStruct::size * (keysPerGroup * g + k); }
};

class TrvpModel {
    using L = TrevanPlusLayout;

public:
    AddrUnsigned8Data mode{0, 0, 0, 12};
    AddrUnsigned8Data interfaceType{0, 0, 0, 1};
    AddrUnsigned8Data sendChannel{0, 0, 0, 15};
    // [0] the visual behaviour, [1] the CC selection; keys A..D, then the pedal.
    std::array<std::array<AddrUnsigned8Data, 2>, L::slotCount> customControls;
    std::array<MidiCodeStruct, trvBankRowCount> interfaceCodes;
    std::array<std::array<AdvCustomStruct, L::keysPerGroup>, L::advGroups> advCustom;
    std::array<std::array<TrvpCombo, L::keysPerGroup>, L::hidPages> customKeyboard;
    std::array<std::array<MixKeyStruct, L::keysPerGroup>, L::mixGroups> mixKeys;
    // "Max Group Count" of program switch A, of program switch B, of the advanced custom mode.
    std::array<AddrUnsigned8Data, L::maxGroupCount> maxGroups;
    AddrUnsigned8Data advGroup, hidPage, polarity, bankMidi, pcDisplay, mixGroup;

    // All zero, every cell at its own offset.
    TrvpModel();

    // Decodes an image of exactly imageSize bytes into the same cells, records and buffers, so
    // whoever holds one of them sees the new values. Any other length changes nothing and gives
    // false.
    bool setData(const Bytes& bytes);

    // The whole model in image order, as held: setData of it reproduces the model.
    Bytes exportData() const;
};

// Calls visit(base + offset, slot) for each of the record's 417 bytes in image order.
template <typename Record, typename Visit>
void visitAdvCustom(Record& record, int base, Visit&& visit)
{
    visitTrevanRecord(record, base, visit);
    visitRun(record.sysExA, base + TrvCustomDataStruct::size, visit);
    visitRun(record.sysExB, base + TrvCustomDataStruct::size + trvSysExSize, visit);
}

// Calls visit(base + offset, slot) for each of the record's 422 bytes in image order.
template <typename Record, typename Visit>
void visitMixKey(Record& record, int base, Visit&& visit)
{
    visit(base, record.function);
    visit(base + 1, record.tunerKey);
    visitRun(record.combo, base + 2, visit);
    visitAdvCustom(record.midi, base + 2 + TrevanPlusLayout::comboSize, visit);
}

// Calls visit(offset, slot) for every byte of the image in image order; slot is the cell or the
// buffer element that holds it. Decoding and export are this one walk, so they cannot drift.
template <typename Model, typename Visit>
void visitTrevanPlusImage(Model& model, Visit&& visit)
{
    using L = TrevanPlusLayout;
    const auto at = [](auto i) { return static_cast<std::size_t>(i); };
    visit(L::mode, model.mode);
    visit(L::interfaceType, model.interfaceType);
    visit(L::sendChannel, model.sendChannel);
    for (int s = 0; s < L::slotCount; ++s)
        visitRun(model.customControls[at(s)], L::slotAt(s), visit);
    visitRows(model.interfaceCodes, L::interfaceCodes, visit);
    for (int g = 0; g < L::advGroups; ++g)
        for (int k = 0; k < L::keysPerGroup; ++k)
            visitAdvCustom(model.advCustom[at(g)][at(k)], L::advAt(g, k), visit);
    for (int p = 0; p < L::hidPages; ++p)
        for (int k = 0; k < L::keysPerGroup; ++k)
            visitRun(model.customKeyboard[at(p)][at(k)], L::comboAt(p, k), visit);
    for (int g = 0; g < L::mixGroups; ++g)
        for (int k = 0; k < L::keysPerGroup; ++k)
            visitMixKey(model.mixKeys[at(g)][at(k)], L::mixAt(g, k), visit);
    visitRun(model.maxGroups, L::maxGroups, visit);
    visit(L::advGroup, model.advGroup);
    visit(L::hidPage, model.hidPage);
    visit(L::polarity, model.polarity);
    visit(L::bankMidi, model.bankMidi);
    visit(L::pcDisplay, model.pcDisplay);
    visit(L::mixGroup, model.mixGroup);
}

} // namespace quirrel
