/*
 * Tests the editing helpers for a 16-row interface code table. shownRows lists enabled rows,
 * addRow fills the first free row, deleteRow pulls later rows up, clear frees all rows, and
 * addEnabled follows row 15 alone. It also checks how rowControls limits out-of-range values,
 * which cell setField writes, and that encode emits the 80 stored bytes, 5 per row, in row order.
 */
#include "core/devices/trevan_plus/interface_codes.h"

#include <gtest/gtest.h>

using namespace quirrel;
namespace ic = quirrel::interface_codes;

namespace {

// Rows in use carry their own number as controller, so moves show; other rows are free.
ic::Codes codesWith(const std::vector<int>& used)
{
    ic::Codes codes;
    for (int r : used) {
        auto& row = codes[static_cast<std::size_t>(r)];
        row.enable.value = 1;
        // Channels wrap at 16 to stay within the 0..15 channel range.
        row.channel.value = r % 16;
        row.type.value = 100 + r;
        row.data1.value = r;
        row.data2.value = 127 - r;
    }
    return codes;
}

// Collects the controller number (the type cell) of each shown row in shown order, so a test can
// see which rows moved where.
std::vector<int> controllers(const ic::Codes& codes)
{
    std::vector<int> out;
    for (int r : ic::shownRows(codes))
        out.push_back(static_cast<int>(codes[static_cast<std::size_t>(r)].type.value));
    return out;
}

std::vector<int> allRows()
{
    std::vector<int> rows;
    for (int r = 0; r < 16; ++r)
        rows.push_back(r);
    return rows;
}

// Row 15 is the last row, called "row 16" in one case name. That case fails even though rows 1 to
// 14 are free, because adding depends on row 15.
TEST(InterfaceCodes, EditsOfTheRows)
{
    enum class Edit { Add, Delete, Clear };
    const struct {
        const char* what;
        std::vector<int> used;
        Edit edit;
        int row;
        bool changed;
        std::vector<int> shownAfter;  // the rows with a card afterwards
        std::vector<int> controllers; // their controller numbers
    } cases[] = {
        {"delete row 0 moves the others up", {0, 1, 2}, Edit::Delete, 0, true, {0, 1}, {101, 102}},
        {"delete the last only frees it", {0, 1, 2}, Edit::Delete, 2, true, {0, 1}, {100, 101}},
        {"rows after a free row stay", {0, 1, 3}, Edit::Delete, 0, true, {0, 3}, {101, 103}},
        {"delete outside the rows", {0, 1}, Edit::Delete, 16, true, {0, 1}, {100, 101}},
        {"add fills the first free row", {5}, Edit::Add, 0, true, {0, 5}, {0, 105}},
        {"add on a full list does nothing", allRows(), Edit::Add, 0, false, allRows(), {}},
        {"add with row 16 used and a lower row free", {0, 15}, Edit::Add, 0, false, {0, 15}, {100, 115}},
        {"clear frees every row", {0, 1, 7}, Edit::Clear, 0, true, {}, {}},
    };
    // Deleting row 0 of {0,1,3} moves only row 1 up. The free row 2 stops the shift, so row 3
    // keeps its place. Deleting row 16, outside the table, changes nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ic::Codes codes = codesWith(c.used);
        // Only Add returns a result, so Delete and Clear are counted as changed.
        bool changed = true;
        switch (c.edit) {
        case Edit::Add:
            changed = ic::addRow(codes);
            break;
        case Edit::Delete:
            ic::deleteRow(codes, c.row);
            break;
        case Edit::Clear:
            ic::clear(codes);
            break;
        }
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(ic::shownRows(codes), c.shownAfter);
        // An empty expectation means either no row is shown or the list is skipped, as in the
        // full-table case.
        if (!c.controllers.empty()) {
            EXPECT_EQ(controllers(codes), c.controllers);
        }
        // Whatever the edit, Add is offered exactly when the last row is free.
        EXPECT_EQ(ic::addEnabled(codes), !codes[15].enable.value);
    }
}

TEST(InterfaceCodes, AddedRowAndCardControls)
{
    ic::Codes codes = codesWith({});
    codes[0].channel.value = 9; // a free row's leftovers are wiped by Add
    ASSERT_TRUE(ic::addRow(codes));
    EXPECT_EQ(codes[0].enable.value, 1);
    // After the add, the encoded table is all zeros except the new row's enable byte. The stored
    // channel 0 is the one shown as channel 1.
    EXPECT_EQ(ic::encode(codes), [] {
        Bytes b(80, 0);
        b[0] = 1;
        return b;
    }()) << "channel 1, controller 0, both values 0";

    MidiCodeStruct row;
    row.enable.value = 1;
    row.channel.value = 200;
    row.type.value = 130;
    row.data1.value = 5;
    row.data2.value = 128;
    namespace mb = message_bank;
    const std::vector<mb::RowControl> expected{{mb::RowField::Channel, 15, 15},
                                               {mb::RowField::ControllerNumber, 127, 127},
                                               {mb::RowField::Loose, 5, 127},
                                               {mb::RowField::StepOn, 127, 127}};
    // Out-of-range values come back at the top of their range: channel 200 becomes 15, controller
    // 130 and data2 128 become 127, and data1 5 stays 5.
    EXPECT_EQ(ic::rowControls(row), expected);

    // StepOn writes into data2, and ControllerNumber writes into the type cell.
    ic::setField(codes, 0, mb::RowField::StepOn, 127);
    ic::setField(codes, 0, mb::RowField::ControllerNumber, 64);
    EXPECT_EQ(codes[0].data2.value, 127);
    EXPECT_EQ(codes[0].type.value, 64);
}

TEST(InterfaceCodes, EncodeIsTheRowsInOrder)
{
    TrvpModel model;
    // Only the interface code region holds non-zero bytes, 1 to 80. Encoding the decoded rows must
    // give that region back byte for byte.
    Bytes image(TrevanPlusLayout::imageSize, 0);
    for (int i = 0; i < TrevanPlusLayout::interfaceCodesSize; ++i)
        image[static_cast<std::size_t>(TrevanPlusLayout::interfaceCodes + i)] = static_cast<std::uint8_t>(i + 1);
    ASSERT_TRUE(model.setData(image));
    const Bytes rows = ic::encode(model.interfaceCodes);
    EXPECT_EQ(rows, Bytes(image.begin() + TrevanPlusLayout::interfaceCodes,
                          image.begin() + TrevanPlusLayout::interfaceCodes + TrevanPlusLayout::interfaceCodesSize));
    ic::clear(model.interfaceCodes);
    EXPECT_EQ(ic::encode(model.interfaceCodes), Bytes(80, 0)) << "Clear writes 80 zero bytes";
}

} // namespace
