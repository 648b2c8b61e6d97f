/*
 * Edits a foot controller's message bank rows in place: it lists the rows in use, builds a row
 * card's dropdowns, and applies add, delete, clear and dropdown choices. A row counts as in use
 * only when its enable is exactly 1, and as free only when it is 0. addRow fills the first free
 * row and deleteRow shifts the rows after it up to the next free row, so these two keep the used
 * rows packed at the bank's front. Choosing SysEx as a type collapses the bank to row 0.
 */
#include "core/devices/foot/message_bank.h"

#include <algorithm>

namespace quirrel::message_bank {

namespace {

constexpr int channelMax = 15;
constexpr int dataMax = 127;

bool inUse(const TrvMidiCodeStruct& row)
{
    return row.enable.value == 1;
}

bool isFree(const TrvMidiCodeStruct& row)
{
    return row.enable.value == 0;
}

// Clamps in 64 bits before narrowing to int, so out-of-range stored values cannot wrap; for
// example, 200 with a maximum of 127 gives 127, and -3 gives 0.
int clamped(std::int64_t value, int maxValue)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, maxValue));
}

bool validRow(const TrvBank& rows, int i)
{
    return i >= 0 && i < static_cast<int>(rows.size());
}

} // namespace

TrvBank& shownBank(TrvBankRecord& record, int group)
{
    return group == 0 ? record.bankA : record.bankB;
}

TrvSysEx& shownSysEx(TrvBankRecord& record, int group)
{
    return group == 0 ? record.sysExA : record.sysExB;
}

std::vector<int> usedRows(const TrvBank& rows)
{
    std::vector<int> out;
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        if (inUse(rows[static_cast<std::size_t>(i)]))
            out.push_back(i);
    }
    return out;
}

bool isSysExGroup(const TrvBank& rows)
{
    return inUse(rows.front()) && rows.front().type.value == sysEx;
}

bool isFull(const TrvBank& rows)
{
    return inUse(rows.back());
}

bool addEnabled(const TrvBank& rows, Form form)
{
    return form == Form::External || !isSysExGroup(rows);
}

bool showGroupToggle(int workingMode, Form form)
{
    return form == Form::Normal && (workingMode == 1 || workingMode == 2 || workingMode == 4);
}

std::vector<RowControl> rowControls(const TrvMidiCodeStruct& row, Form form)
{
    const RowControl channel{RowField::Channel, clamped(row.channel.value, channelMax), channelMax};
    if (form == Form::External) {
        // In the external form, the type byte holds the controller number, data1 holds Loose and
        // data2 holds Step On.
        return {channel, {RowField::ControllerNumber, clamped(row.type.value, dataMax), dataMax},
                {RowField::Loose, clamped(row.data1.value, dataMax), dataMax},
                {RowField::StepOn, clamped(row.data2.value, dataMax), dataMax}};
    }
    // A stored type above 4 shows as SysEx; for example, type 9 gives a card with Channel and Type
    // only, while PC (0) adds Data1 without Data2.
    const int shownType = clamped(row.type.value, sysEx);
    std::vector<RowControl> out{channel, {RowField::Type, shownType, sysEx}};
    if (shownType != sysEx)
        out.push_back({RowField::Data1, clamped(row.data1.value, dataMax), dataMax});
    if (shownType != sysEx && shownType != pc)
        out.push_back({RowField::Data2, clamped(row.data2.value, dataMax), dataMax});
    return out;
}

void setRowField(TrvBank& rows, int i, RowField field, int value)
{
    if (!validRow(rows, i))
        return;
    TrvMidiCodeStruct& row = rows[static_cast<std::size_t>(i)];
    switch (field) {
    case RowField::Channel:
        row.channel.value = clamped(value, channelMax);
        break;
    case RowField::Type:
        row.type.value = clamped(value, sysEx);
        // The collapse happens only when no free row comes before an in-use SysEx row; otherwise
        // the new type is stored alone.
        if (row.type.value == sysEx)
            collapseSysEx(rows);
        break;
    case RowField::ControllerNumber:
        row.type.value = clamped(value, dataMax);
        break;
    case RowField::Data1:
    case RowField::Loose:
        row.data1.value = clamped(value, dataMax);
        break;
    case RowField::Data2:
    case RowField::StepOn:
        row.data2.value = clamped(value, dataMax);
        break;
    }
}

void collapseSysEx(TrvBank& rows)
{
    const auto stop = std::find_if(rows.begin(), rows.end(), [](const TrvMidiCodeStruct& row) {
        return isFree(row) || (inUse(row) && row.type.value == sysEx);
    });
    if (stop == rows.end() || isFree(*stop))
        return;
    // Row 0 keeps its channel and data bytes; every later row is reset, including the SysEx row
    // that was found.
    TrvMidiCodeStruct& first = rows.front();
    first.type.value = sysEx;
    first.enable.value = 1;
    for (auto row = rows.begin() + 1; row != rows.end(); ++row)
        row->reset();
}

bool addRow(TrvBank& rows, Form form)
{
    // isFull looks only at the last row, so Add is refused there even when earlier rows are free.
    if (!addEnabled(rows, form) || isFull(rows))
        return false;
    const auto free = std::find_if(rows.begin(), rows.end(), isFree);
    if (free == rows.end())
        return false;
    free->reset();
    free->enable.value = 1;
    return true;
}

void deleteRow(TrvBank& rows, int i)
{
    if (!validRow(rows, i))
        return;
    auto at = static_cast<std::size_t>(i);
    // For example, with rows 0 to 3 in use and row 1 deleted, rows 2 and 3 move to 1 and 2, and
    // row 3 is freed.
    for (; at + 1 < rows.size() && !isFree(rows[at + 1]); ++at)
        rows[at].copyFrom(rows[at + 1]);
    rows[at].reset();
}

void clearBank(TrvBank& rows)
{
    for (TrvMidiCodeStruct& row : rows)
        row.reset();
}

int changeWorkingMode(TrvBankRecord& record, int mode, int group)
{
    record.workingMode.value = mode;
    // Modes 1, 2 and 4 keep the caller's group; any other mode returns 0, which is bank A.
    return showGroupToggle(mode, Form::Normal) ? group : 0;
}

void applySysExText(TrvSysEx& buffer, const QString& text)
{
    buffer = trvHexToBytes(text);
}

} // namespace quirrel::message_bank
