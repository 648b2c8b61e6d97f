#pragma once

// The Dovrel's knobs, pads and faders are edited bank by bank as multi-selections: the chips of the
// shown bank select controls, the editor shows the primary control's values, and a choice is
// written to every selected control. This is the rule of a chip tap, the bank of each group and
// the order of the writes a choice makes. Nothing here talks to the device.

#include "core/devices/dovrel/dovrel_data.h"

#include <QString>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

namespace quirrel {

// The modifier keys held at a chip tap.
struct SelectModifiers {
    bool ctrl = false;  // Control or Meta (Command)
    bool shift = false;

    static SelectModifiers from(Qt::KeyboardModifiers keys);
};

// Selected controls in the order they were added (a member removed and added again goes to the
// end) and the primary control, whose values the editor shows.
struct DovrelSelection {
    std::vector<int> members{0};
    int primary = 0;

    bool contains(int index) const;
    bool operator==(const DovrelSelection&) const = default;
};

// A tap on the chip of control index:
// - Ctrl on a member removes it; the last member becomes primary when the primary was removed.
//   The only member stays selected, and becomes (stays) the primary.
// - Ctrl on another control adds it at the end and makes it the primary.
// - Shift selects primary..index (either way) in ascending order; index becomes the primary.
// - A plain tap selects index alone.
// Ctrl with Shift acts as Ctrl.
void multiSelect(DovrelSelection& selection, int index, SelectModifiers modifiers);

// "N selected — edits apply to all" for two members or more, else empty.
QString multiHint(const DovrelSelection& selection);

// The three banked groups and where each keeps its bank in the global block.
enum class DovrelGroup { knobs, pads, faders };

struct DovrelGroupShape {
    int controls;  // in both banks
    int perBank;   // chips of one bank
};

DovrelGroupShape groupShape(DovrelGroup group);
AddrUnsigned8Data& bankCell(DovrelGlobData& glob, DovrelGroup group);
const AddrUnsigned8Data& bankCell(const DovrelGlobData& glob, DovrelGroup group);

// The bank shown: the bank byte clamped to 0..1.
int shownBank(const DovrelGlobData& glob, DovrelGroup group);
// The control of chip i (0-based) of the shown bank; its chip label is this plus one.
int bankControl(const DovrelGlobData& glob, DovrelGroup group, int chip);

// One byte for the device at an absolute address of its area.
struct DovrelByteWrite {
    int addr = 0;
    std::uint8_t byte = 0;

    bool operator==(const DovrelByteWrite&) const = default;
};

// A bank chip tapped (bank 0 or 1): stores it in the group's bank cell and gives the write of that
// global byte. Tapping the bank already shown writes it again.
DovrelByteWrite setBank(DovrelGlobData& glob, DovrelGroup group, int bank);

// Held each time a section is drawn: when the primary is not in the shown bank, the bank's first
// control alone becomes the selection and the primary (no write). True when it reset.
bool keepInShownBank(DovrelSelection& selection, const DovrelGlobData& glob, DovrelGroup group);

// Stores value in one field of every selected control and gives the writes in the selection's
// order, one byte each (area 5). field picks the cell out of a control's record, e.g.
// [](DovrelEncoder& knob) -> AddrUnsigned8Data& { return knob.channel; }.
template <class Records, class Field>
std::vector<DovrelByteWrite> batchWrites(const DovrelSelection& selection, Records& records, Field field,
                                         std::int64_t value)
{
    std::vector<DovrelByteWrite> writes;
    for (int index : selection.members) {
        if (index < 0 || static_cast<std::size_t>(index) >= std::size(records))
            continue;
        AddrUnsigned8Data& cell = field(records[static_cast<std::size_t>(index)]);
        cell.value = value;
        writes.push_back({cell.addr, cell.byte()});
    }
    return writes;
}

// A picked pad colour (32-bit ARGB) stored in the selected pads: red into every selected pad in
// the selection's order, then green into each, then blue into each.
std::vector<DovrelByteWrite> colourWrites(const DovrelSelection& selection, std::span<DovrelPad> pads,
                                          std::uint32_t argb);

// The opaque colour of a pad's colour cells (each taken modulo 256), as ARGB.
std::uint32_t padColour(const DovrelPad& pad);

} // namespace quirrel
