/*
 * Implements the chip-tap selection rule and the bank bookkeeping of the knob, pad and fader
 * groups over plain model data. multiSelect changes a DovrelSelection in place. bankCell maps a
 * group to its cell in the global block. shownBank and setBank go through bankCell, and
 * bankControl and keepInShownBank go through shownBank, so the bank and the control numbering are
 * read from the same cell. The write helpers only change model cells and return address and byte
 * pairs for the caller to send.
 */
#include "core/devices/dovrel/dovrel_selection.h"

#include <algorithm>

namespace quirrel {

SelectModifiers SelectModifiers::from(Qt::KeyboardModifiers keys)
{
    // On macOS Qt reports Command as Control and Control as Meta: either counts.
    return {keys.testAnyFlags(Qt::ControlModifier | Qt::MetaModifier), keys.testFlag(Qt::ShiftModifier)};
}

bool DovrelSelection::contains(int index) const
{
    return std::find(members.begin(), members.end(), index) != members.end();
}

void multiSelect(DovrelSelection& selection, int index, SelectModifiers modifiers)
{
    auto& members = selection.members;
    if (modifiers.ctrl) {
        const auto found = std::find(members.begin(), members.end(), index);
        if (found != members.end()) {
            members.erase(found);
            if (!members.empty()) {
                // Only a removed primary is replaced; removing any other member leaves the primary
                // as it was.
                if (selection.primary == index)
                    selection.primary = members.back();
                // Returning here skips the final assignment, which would make the removed control
                // primary again.
                return;
            }
        }
        // Removing the only member falls through to here, so the selection is never left empty:
        // members {3} and Ctrl on 3 are erased, then re-added as {3} with primary 3.
        members.push_back(index);
    } else if (modifiers.shift) {
        members.clear();
        // The old primary anchors the range, e.g. primary 5 and index 2 give {2, 3, 4, 5}, then
        // index 2 becomes the primary.
        for (int i = std::min(selection.primary, index); i <= std::max(selection.primary, index); ++i)
            members.push_back(i);
    } else {
        members = {index};
    }
    selection.primary = index;
}

QString multiHint(const DovrelSelection& selection)
{
    if (selection.members.size() < 2)
        return {};
    return QString::number(selection.members.size()) + QStringLiteral(" selected — edits apply to all");
}

DovrelGroupShape groupShape(DovrelGroup group)
{
    switch (group) {
    case DovrelGroup::knobs:
        // perBank is half of controls, so bank b holds controls b*perBank through
        // b*perBank+perBank-1.
        return {DovrelLayout::encoderCount, DovrelLayout::encoderCount / 2};
    case DovrelGroup::pads:
        return {DovrelLayout::padCount, DovrelLayout::padCount / 2};
    case DovrelGroup::faders:
        // faders break out so that the return after the switch also covers any value outside the
        // enum.
        break;
    }
    return {DovrelLayout::faderCount, DovrelLayout::faderCount / 2};
}

AddrUnsigned8Data& bankCell(DovrelGlobData& glob, DovrelGroup group)
{
    // glob is non-const here, so casting away the const of the shared lookup gives back a
    // modifiable reference to glob's own member.
    return const_cast<AddrUnsigned8Data&>(bankCell(std::as_const(glob), group));
}

const AddrUnsigned8Data& bankCell(const DovrelGlobData& glob, DovrelGroup group)
{
    switch (group) {
    case DovrelGroup::knobs:
        return glob.knobBank;
    case DovrelGroup::pads:
        return glob.padBank;
    case DovrelGroup::faders:
        break;
    }
    return glob.faderBank;
}

int shownBank(const DovrelGlobData& glob, DovrelGroup group)
{
    // The byte is clamped while still 64-bit, so a stored 5 shows bank 1 and a negative value bank
    // 0.
    return static_cast<int>(std::clamp<std::int64_t>(bankCell(glob, group).value, 0, 1));
}

int bankControl(const DovrelGlobData& glob, DovrelGroup group, int chip)
{
    // For example, chip 2 of bank 1 is control perBank + 2.
    return shownBank(glob, group) * groupShape(group).perBank + chip;
}

DovrelByteWrite setBank(DovrelGlobData& glob, DovrelGroup group, int bank)
{
    AddrUnsigned8Data& cell = bankCell(glob, group);
    // The bank is stored as given, not clamped; the write carries cell.byte() of it.
    cell.value = bank;
    return {cell.addr, cell.byte()};
}

bool keepInShownBank(DovrelSelection& selection, const DovrelGlobData& glob, DovrelGroup group)
{
    const int perBank = groupShape(group).perBank;
    const int bank = shownBank(glob, group);
    // primary / perBank is the primary's bank; a negative primary fails the first test and resets.
    if (selection.primary >= 0 && selection.primary / perBank == bank) {
        // A primary of the shown bank that is missing from the members is added back at the end,
        // so the control the editor shows stays selected.
        if (!selection.contains(selection.primary))
            selection.members.push_back(selection.primary);
        return false;
    }
    // For example, showing bank 1 resets the selection to control perBank alone.
    selection.primary = bank * perBank;
    selection.members = {selection.primary};
    return true;
}

std::vector<DovrelByteWrite> colourWrites(const DovrelSelection& selection, std::span<DovrelPad> pads,
                                          std::uint32_t argb)
{
    std::vector<DovrelByteWrite> writes;
    for (int component = 0; component < 3; ++component) {
        // Shifts of 16, 8 and 0 take the red, green and blue bytes; the alpha byte is never read.
        const int shift = 16 - 8 * component; // red, green, blue
        const auto part = batchWrites(selection, pads,
                                      [component](DovrelPad& pad) -> AddrUnsigned8Data& {
                                          return pad.color[static_cast<std::size_t>(component)];
                                      },
                                      (argb >> shift) & 0xFF);
        writes.insert(writes.end(), part.begin(), part.end());
    }
    return writes;
}

std::uint32_t padColour(const DovrelPad& pad)
{
    std::uint32_t argb = 0xFF000000u;
    for (int component = 0; component < 3; ++component)
        argb |= std::uint32_t{pad.color[static_cast<std::size_t>(component)].byte()} << (16 - 8 * component);
    return argb;
}

} // namespace quirrel
