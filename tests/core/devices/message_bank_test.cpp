/*
 * Checks the row editing rules of a TrvBank, what the editor derives from a bank for display, how
 * the working mode picks the bank and SysEx buffer shown, and how SysEx text lands in a buffer.
 * Each table case builds a bank from five-column rows with bankOf, runs one edit or query, and
 * compares rowsOf of the result with the expected rows. The expected rows are padded with free
 * rows to the bank's full size, so a case lists only the rows it cares about. The working-mode
 * cases share one record and run in table order.
 */
#include "core/devices/foot/message_bank.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

using namespace quirrel;
using namespace quirrel::message_bank;

namespace {

// enable, channel, type, data1, data2
using Row = std::array<int, 5>;
// A row whose enable column is 0 counts as free, and padded fills the tail of every expected bank
// with it.
constexpr Row freeRow{0, 0, 0, 0, 0};
// addRow writes this into the row it fills: enabled, channel 0, type pc and both data bytes 0,
// whatever that row held before.
constexpr Row newRow{1, 0, pc, 0, 0};

// Writes the given rows into the first slots of a default-constructed bank. Slots past rows.size()
// keep their default values, which the padded comparisons expect to equal freeRow.
TrvBank bankOf(const std::vector<Row>& rows)
{
    TrvBank bank;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        TrvMidiCodeStruct& r = bank[i];
        r.enable.value = rows[i][0];
        r.channel.value = rows[i][1];
        r.type.value = rows[i][2];
        r.data1.value = rows[i][3];
        r.data2.value = rows[i][4];
    }
    return bank;
}

// Reads every slot back, so the result always has the bank's full row count and compares directly
// with padded().
std::vector<Row> rowsOf(const TrvBank& bank)
{
    std::vector<Row> out;
    for (const TrvMidiCodeStruct& r : bank)
        out.push_back({int(r.enable.value), int(r.channel.value), int(r.type.value), int(r.data1.value),
                       int(r.data2.value)});
    return out;
}

// resize both extends with freeRow and cuts a longer vector down to trvBankRowCount.
std::vector<Row> padded(std::vector<Row> rows)
{
    rows.resize(trvBankRowCount, freeRow);
    return rows;
}

// Sixteen used rows that differ from each other.
std::vector<Row> fullBank()
{
    std::vector<Row> rows;
    // Row i gets channel i % 16, data1 i and data2 100 + i, so row 3 is {1, 3, cc, 3, 103}. No two
    // rows are equal, which lets the shifts after a delete show.
    for (int i = 0; i < trvBankRowCount; ++i)
        rows.push_back({1, i % 16, cc, i, 100 + i});
    return rows;
}

std::vector<Row> without(std::vector<Row> rows, int i)
{
    rows.erase(rows.begin() + i);
    return rows;
}

// Five distinct used rows with different channels and types, so a row that moves or changes is
// visible in a comparison.
const Row u0{1, 2, cc, 10, 20}, u1{1, 3, noteOn, 11, 21}, u2{1, 4, noteOff, 12, 22}, u3{1, 5, cc, 13, 23},
    u4{1, 6, pc, 14, 24};

} // namespace

TEST(MessageBank, RowEditsTable)
{
    struct Case {
        const char* name;
        std::vector<Row> before;
        std::function<bool(TrvBank&)> edit; // false: the editor reports no change
        std::vector<Row> after;
        bool reported = true;
    };
    // add passes on addRow's own result, so a case whose reported is false checks that addRow says
    // it changed nothing. del and set always report true because their results are not checked.
    const auto add = [](Form form) { return [form](TrvBank& b) { return addRow(b, form); }; };
    const auto del = [](int i) { return [i](TrvBank& b) { deleteRow(b, i); return true; }; };
    const auto set = [](int row, RowField field, int value) {
        return [=](TrvBank& b) { setRowField(b, row, field, value); return true; };
    };
    // Deleting row 3 of a full bank and then adding moves rows 4 to 15 up one place, and newRow
    // lands in the freed last row.
    std::vector<Row> fullMinus3 = without(fullBank(), 3);
    fullMinus3.push_back(newRow);
    // Only the last row is used here. addRow must refuse even though rows 0 to 14 are free, so the
    // case expects this bank unchanged and false.
    std::vector<Row> topUsedOnly(trvBankRowCount, freeRow);
    topUsedOnly[15] = u0;

    // Setting SysEx on a row while row 0 is used collapses the bank onto row 0, which keeps its
    // own channel and data and takes the SysEx type. With row 0 free, the type is only stored. A
    // delete shifts the following used rows up until the first free row, so deleting row 0 of {u0,
    // u1, free, u3} gives {u1, free, free, u3}.
    const Case cases[] = {
        {"add into a full bank", fullBank(), add(Form::Normal), fullBank(), false},
        {"delete row 3 of a full bank, then add fills row 16", fullBank(),
         [](TrvBank& b) { deleteRow(b, 3); return addRow(b, Form::Normal); }, fullMinus3},
        {"add with row 16 in use and lower rows free", topUsedOnly, add(Form::Normal), topUsedOnly, false},
        {"add fills the first free row afresh", {u0, {0, 9, 3, 9, 9}, u2}, add(Form::Normal), {u0, newRow, u2}},
        {"add on a SysEx group", {{1, 2, sysEx, 7, 8}}, add(Form::Normal), {{1, 2, sysEx, 7, 8}}, false},
        {"add in the external form with controller 4 in row 0", {{1, 0, 4, 0, 9}}, add(Form::External),
         {{1, 0, 4, 0, 9}, newRow}},
        {"SysEx on row 2 collapses onto row 0", {u0, u1, u2}, set(2, RowField::Type, sysEx),
         {{1, 2, sysEx, 10, 20}}},
        {"SysEx behind a free row 0 does not collapse", {freeRow, freeRow, freeRow, u3},
         set(3, RowField::Type, sysEx), {freeRow, freeRow, freeRow, {1, 5, sysEx, 13, 23}}},
        {"controller number 4 of the external form is no SysEx", {u0, u1}, set(1, RowField::ControllerNumber, 4),
         {u0, {1, 3, 4, 11, 21}}},
        {"delete row 1 of five moves the rest up", {u0, u1, u2, u3, u4}, del(1), {u0, u2, u3, u4}},
        {"delete the last of five only frees it", {u0, u1, u2, u3, u4}, del(4), {u0, u1, u2, u3}},
        {"delete moves nothing past a free row", {u0, u1, freeRow, u3}, del(0), {u1, freeRow, freeRow, u3}},
        {"delete outside the bank", {u0, u1}, [](TrvBank& b) { deleteRow(b, 16); deleteRow(b, -1); return true; },
         {u0, u1}},
        {"delete the SysEx row empties the group", {{1, 2, sysEx, 7, 8}}, del(0), {}},
        {"clear", fullBank(), [](TrvBank& b) { clearBank(b); return true; }, {}},
        {"choices are clamped", {u0, u1},
         [](TrvBank& b) {
             // Channel 20 is stored as 15, data1 200 as 127 and data2 -3 as 0.
             setRowField(b, 0, RowField::Channel, 20);
             setRowField(b, 0, RowField::Data1, 200);
             setRowField(b, 0, RowField::Data2, -3);
             // Loose and StepOn write the data1 and data2 columns of row 1, and both are clamped
             // to 127.
             setRowField(b, 1, RowField::Loose, 128);
             setRowField(b, 1, RowField::StepOn, 300);
             return true;
         },
         {{1, 15, cc, 127, 0}, {1, 3, noteOn, 127, 127}}},
        {"a type above SysEx is stored as SysEx", {u0, u1}, set(1, RowField::Type, 9), {{1, 2, sysEx, 10, 20}}},
        {"external choices are clamped to 0..127", {u0},
         [](TrvBank& b) {
             // In the external form the controller number is kept in the type column, so 300 ends
             // up there as 127. Row 16 lies outside the bank, and the channel write to it changes
             // nothing.
             setRowField(b, 0, RowField::ControllerNumber, 300);
             setRowField(b, 16, RowField::Channel, 1);
             return true;
         },
         {{1, 2, 127, 10, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrvBank bank = bankOf(c.before);
        const bool changed = c.edit(bank);
        // Because of padded, an empty after means every row is free, as in the clear case and the
        // SysEx delete case.
        EXPECT_EQ(rowsOf(bank), padded(c.after));
        EXPECT_EQ(changed, c.reported);
    }
}

TEST(MessageBank, WhatTheEditorShows)
{
    // For each bank the case gives the indices of its used rows, whether it is a SysEx group,
    // whether adding is allowed in the given form, and the controls of the first used row as
    // field, shown value and maximum.
    struct Case {
        const char* name;
        std::vector<Row> rows;
        Form form;
        std::vector<int> used;
        bool sysExGroup, addEnabled;
        std::vector<RowControl> card; // of the first used row
    };
    using F = RowField;
    // Shown values are clamped: channel 20 shows as 15, and data values of 200 or 130 show as 127.
    // A pc row shows no Data2, and SysEx rows show no data at all. A stored type of 9 shows as
    // SysEx, but only a stored SysEx type in an enabled row 0 makes a group. A group still allows
    // adding in the external form.
    const Case cases[] = {
        {"PC row", {freeRow, {1, 20, pc, 5, 6}}, Form::Normal, {1}, false, true,
         {{F::Channel, 15, 15}, {F::Type, pc, 4}, {F::Data1, 5, 127}}},
        {"CC row", {{1, 0, cc, 200, 6}, {2, 0, cc, 0, 0}}, Form::Normal, {0}, false, true,
         {{F::Channel, 0, 15}, {F::Type, cc, 4}, {F::Data1, 127, 127}, {F::Data2, 6, 127}}},
        {"a free row 0 holding SysEx makes no group", {{0, 0, sysEx, 0, 0}, {1, 1, noteOn, 2, 3}}, Form::Normal, {1},
         false, true, {{F::Channel, 1, 15}, {F::Type, noteOn, 4}, {F::Data1, 2, 127}, {F::Data2, 3, 127}}},
        {"SysEx group", {{1, 3, sysEx, 5, 6}}, Form::Normal, {0}, true, false,
         {{F::Channel, 3, 15}, {F::Type, sysEx, 4}}},
        {"a stored type of 9 shows as SysEx without data, but is no group", {{1, 3, 9, 5, 6}}, Form::Normal, {0},
         false, true, {{F::Channel, 3, 15}, {F::Type, sysEx, 4}}},
        {"external pedal row", {{1, 3, sysEx, 130, 6}}, Form::External, {0}, true, true,
         {{F::Channel, 3, 15}, {F::ControllerNumber, 4, 127}, {F::Loose, 127, 127}, {F::StepOn, 6, 127}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TrvBank bank = bankOf(c.rows);
        EXPECT_EQ(usedRows(bank), c.used);
        EXPECT_EQ(isSysExGroup(bank), c.sysExGroup);
        EXPECT_EQ(addEnabled(bank, c.form), c.addEnabled);
        // Every case lists at least one used row for front() to read.
        EXPECT_EQ(rowControls(bank[static_cast<std::size_t>(c.used.front())], c.form), c.card);
    }
    // A bank is full only when every row is used, and dropping row 0 leaves the last row free.
    EXPECT_TRUE(isFull(bankOf(fullBank())));
    EXPECT_FALSE(isFull(bankOf(without(fullBank(), 0))));
}

TEST(MessageBank, WorkingModeDecidesTheBanksShown)
{
    // group is the group shown before the change, groupAfter is what changeWorkingMode returns,
    // and toggle says whether the normal form shows the group toggle.
    struct Case {
        int group, mode, groupAfter;
        bool toggle;
    };
    // Modes 2 and 4 keep group 1 and show the toggle. Mode 1 shows the toggle with group 0. Modes
    // 0, 3 and 9 drop to group 0 with no toggle. The mode is stored as given, 9 included.
    const Case cases[] = {
        {1, 3, 0, false}, {1, 0, 0, false}, {1, 4, 1, true}, {1, 2, 1, true}, {0, 1, 0, true}, {1, 9, 0, false},
    };
    // One record serves all cases, so each mode change follows the one before it. Bank B is filled
    // to check that no mode rewrites its rows.
    TrvCustomDataStruct record;
    record.bankB = bankOf({u0, u1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(changeWorkingMode(record, c.mode, c.group), c.groupAfter);
        EXPECT_EQ(record.workingMode.value, c.mode);
        EXPECT_EQ(showGroupToggle(c.mode, Form::Normal), c.toggle);
        EXPECT_FALSE(showGroupToggle(c.mode, Form::External));
    }
    EXPECT_EQ(rowsOf(record.bankB), padded({u0, u1})) << "bank B's rows stay whatever the mode";
    // Comparing addresses shows that the functions hand back the record's own members, not copies.
    EXPECT_EQ(&shownBank(record, 0), &record.bankA);
    EXPECT_EQ(&shownBank(record, 2), &record.bankB);
    EXPECT_EQ(&shownSysEx(record, 1), &record.sysExB);
}

TEST(MessageBank, SysExTextGoesToTheShownBanksBuffer)
{
    // Buffer A holds a one-byte message and buffer B is full of 0x33, so a write to the wrong
    // buffer or leftover bytes would show.
    TrvCustomDataStruct record;
    record.sysExA[0] = 1;
    record.sysExA[1] = 0x42;
    record.sysExB.fill(0x33);
    // Nine hex pairs are parsed into buffer B: byte 0 holds the count 9 and bytes 1 to 9 the
    // values. trvBytesToHex prints them in upper case up to that count.
    applySysExText(shownSysEx(record, 1), "f0 00 20 29 02 11 33 44 f7");
    EXPECT_EQ(record.sysExB[0], 9);
    EXPECT_EQ(trvBytesToHex(record.sysExB), "F0 00 20 29 02 11 33 44 F7");
    EXPECT_EQ(record.sysExB[10], 0) << "the old bytes behind the new ones are cleared";
    EXPECT_EQ(record.sysExA[1], 0x42);

    // Clearing or deleting a SysEx group's row keeps its buffer.
    record.bankB = bankOf({{1, 0, sysEx, 0, 0}});
    // deleteRow changes only the bank rows, and the separate SysEx buffer keeps its count byte of
    // 9.
    deleteRow(record.bankB, 0);
    EXPECT_EQ(record.sysExB[0], 9);
}
