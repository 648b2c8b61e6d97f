// Banked multi-selection of the Dovrel's knobs, pads and faders: the chip tap rule, the banks and
// the order of the writes an edit makes.

#include "core/devices/dovrel/dovrel_selection.h"

#include <gtest/gtest.h>

#include <memory>

using namespace quirrel;

namespace {

constexpr SelectModifiers plain{}, ctrl{true, false}, shift{false, true}, ctrlShift{true, true};

std::string describe(const DovrelSelection& s)
{
    std::string text = "{";
    for (int m : s.members)
        text += (text.size() > 1 ? "," : "") + std::to_string(m);
    return text + "} primary " + std::to_string(s.primary);
}

} // namespace

TEST(DovrelSelection, ChipTaps)
{
    struct Case {
        const char* name;
        DovrelSelection before;
        int tapped;
        SelectModifiers modifiers;
        DovrelSelection after;
    };
    const Case cases[] = {
        {"a plain tap selects one", {{0, 2, 4}, 4}, 6, plain, {{6}, 6}},
        {"Ctrl adds at the end and makes it primary", {{0, 2}, 2}, 4, ctrl, {{0, 2, 4}, 4}},
        {"Ctrl on the primary: the last member becomes primary", {{0, 2, 4}, 4}, 4, ctrl, {{0, 2}, 2}},
        {"Ctrl on another member keeps the primary", {{0, 2}, 2}, 0, ctrl, {{2}, 2}},
        {"the primary removed need not be last: the last member follows", {{4, 0, 2}, 0}, 0, ctrl, {{4, 2}, 2}},
        {"Ctrl on the only member keeps it", {{3}, 3}, 3, ctrl, {{3}, 3}},
        {"a member removed and added again goes to the end", {{2, 4}, 4}, 0, ctrl, {{2, 4, 0}, 0}},
        {"Shift selects up to the tap", {{2}, 2}, 7, shift, {{2, 3, 4, 5, 6, 7}, 7}},
        {"Shift selects down to the tap, ascending", {{2}, 2}, 0, shift, {{0, 1, 2}, 0}},
        {"Shift replaces a selection, from the primary", {{5, 1}, 1}, 3, shift, {{1, 2, 3}, 3}},
        {"Shift on the primary selects it alone", {{1, 4}, 4}, 4, shift, {{4}, 4}},
        {"Ctrl with Shift acts as Ctrl", {{2}, 2}, 7, ctrlShift, {{2, 7}, 7}},
        {"Ctrl with Shift on a member removes it", {{2, 7}, 7}, 2, ctrlShift, {{7}, 7}},
    };
    for (const Case& c : cases) {
        DovrelSelection selection = c.before;
        multiSelect(selection, c.tapped, c.modifiers);
        EXPECT_EQ(describe(selection), describe(c.after)) << c.name;
    }

    // The modifiers as a click carries them: Control and Meta (Command) both count as Ctrl.
    EXPECT_EQ(SelectModifiers::from(Qt::ControlModifier).ctrl, true);
    EXPECT_EQ(SelectModifiers::from(Qt::MetaModifier).ctrl, true);
    EXPECT_EQ(SelectModifiers::from(Qt::AltModifier).ctrl, false);
    EXPECT_EQ(SelectModifiers::from(Qt::ShiftModifier).shift, true);
    EXPECT_EQ(SelectModifiers::from(Qt::ShiftModifier).ctrl, false);

    EXPECT_EQ(multiHint({{0}, 0}), QString());
    EXPECT_EQ(multiHint({{0, 2, 4}, 4}), QStringLiteral("3 selected — edits apply to all"));
}

TEST(DovrelSelection, BanksKeepThePrimaryInTheShownBank)
{
    DovrelGlobData glob;
    struct Case {
        DovrelGroup group;
        int bankByte;
        int firstChipControl;
        int bankAddress;
    };
    const Case cases[] = {
        {DovrelGroup::knobs, 1, 8, 7},
        {DovrelGroup::pads, 1, 16, 6},
        {DovrelGroup::faders, 9, 4, 5}, // a bank byte above 1 shows bank 2
        {DovrelGroup::pads, 0, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.group));
        bankCell(glob, c.group).value = c.bankByte;
        EXPECT_EQ(bankControl(glob, c.group, 0), c.firstChipControl);
        EXPECT_EQ(bankControl(glob, c.group, groupShape(c.group).perBank - 1),
                  c.firstChipControl + groupShape(c.group).perBank - 1);

        // A selection left in the other bank becomes the shown bank's first control alone, once.
        const int elsewhere = (c.firstChipControl + groupShape(c.group).perBank) % groupShape(c.group).controls;
        DovrelSelection selection{{elsewhere, elsewhere + 1}, elsewhere + 1};
        EXPECT_TRUE(keepInShownBank(selection, glob, c.group));
        EXPECT_EQ(describe(selection), describe({{c.firstChipControl}, c.firstChipControl}));
        EXPECT_FALSE(keepInShownBank(selection, glob, c.group));

        EXPECT_EQ(setBank(glob, c.group, 1), (DovrelByteWrite{c.bankAddress, 1}));
        EXPECT_EQ(bankCell(glob, c.group).value, 1);
    }

    // A primary in the shown bank is kept and made a member again if it was not one.
    glob.knobBank.value = 0;
    DovrelSelection selection{{1}, 3};
    EXPECT_FALSE(keepInShownBank(selection, glob, DovrelGroup::knobs));
    EXPECT_EQ(describe(selection), describe({{1, 3}, 3}));
}

TEST(DovrelSelection, BatchWritesGoInSelectionOrder)
{
    auto usr = std::make_unique<DovrelUsrData>();
    DovrelUsr& record = usr->presets[3];
    const int base = 3 * DovrelLayout::presetSize;

    // Knobs 1, 3 and 5 on "Channel 2", selected in the order 5, 1, 3.
    const auto writes = batchWrites(DovrelSelection{{4, 0, 2}, 2}, record.encoders,
                                    [](DovrelEncoder& knob) -> AddrUnsigned8Data& { return knob.channel; }, 1);
    const int channelOf = base + DovrelLayout::encoders + 2;
    const std::vector<DovrelByteWrite> expected{{channelOf + 4 * 6, 1}, {channelOf, 1}, {channelOf + 2 * 6, 1}};
    EXPECT_EQ(writes, expected);
    EXPECT_EQ(record.encoders[4].channel.value, 1);
    EXPECT_EQ(record.encoders[1].channel.value, 0) << "an unselected knob is left alone";

    // The colour (255, 128, 0) on pads 1 and 2: red to both, then green, then blue.
    const auto colour = colourWrites(DovrelSelection{{0, 1}, 1}, record.pads, 0xFFFF8000u);
    const int red0 = base + DovrelLayout::pads + 5, red1 = red0 + DovrelLayout::padSize;
    const std::vector<DovrelByteWrite> rgb{{red0, 255},    {red1, 255},    {red0 + 1, 128},
                                           {red1 + 1, 128}, {red0 + 2, 0}, {red1 + 2, 0}};
    EXPECT_EQ(colour, rgb);
    EXPECT_EQ(red0, 3 * 18915 + 278 + 5);
    EXPECT_EQ(padColour(record.pads[1]), 0xFFFF8000u);

    // The swatch takes each cell modulo 256 and is always opaque.
    record.pads[2].color[0].value = 256 + 16;
    EXPECT_EQ(padColour(record.pads[2]), 0xFF100000u);
}
