#include "desktop/widgets/editor_controls.h"

#include <gtest/gtest.h>

using namespace quirrel;

namespace {

TEST(EditorControlNames, CcNamesAtTheirEdges)
{
    ASSERT_EQ(ccNames().size(), 128);
    const std::pair<int, const char*> cases[] = {
        {0, "Bank Select MSB"}, {3, "Undefined"}, {12, "Effect Control 1MSB"}, {13, "Effect Control 2 MSB"},
        {31, "Undefined"}, {44, "Effect Control 1 LSB"}, {64, "Sustain Pedal On/Off"}, {88, "High Res. Velocity"},
        {119, "Undefined"}, {127, "Poly Mode On"},
    };
    for (const auto& [number, name] : cases)
        EXPECT_EQ(ccNames()[number], QString::fromLatin1(name)) << number;
}

TEST(EditorControlNames, NoteNamesAtTheirEdges)
{
    ASSERT_EQ(noteNames().size(), 128);
    const std::pair<int, const char*> cases[] = {
        {0, "C (-1)"}, {1, "C# (-1)"}, {11, "B (-1)"}, {12, "C (0)"}, {60, "C (4)"}, {69, "A (4)"}, {127, "G (9)"},
    };
    for (const auto& [number, name] : cases)
        EXPECT_EQ(noteNames()[number], QString::fromLatin1(name)) << number;
}

TEST(EditorControlNames, NameOfAValueIsEmptyOutsideTheList)
{
    EXPECT_EQ(nameOfValue(noteNames(), 60), "C (4)");
    EXPECT_EQ(nameOfValue(ccNames(), 7), "Channel Volume MSB");
    EXPECT_EQ(nameOfValue(ccNames(), 128), "");
    EXPECT_EQ(nameOfValue(noteNames(), 255), "");
    EXPECT_EQ(nameOfValue(noteNames(), -1), "");
}

TEST(EditorControlItems, ListsAndShiftMapping)
{
    const auto channels = channelItems();
    ASSERT_EQ(channels.size(), 16u);
    EXPECT_EQ(channels.front(), (OptionItem{0, "Channel 1"}));
    EXPECT_EQ(channels.back(), (OptionItem{15, "Channel 16"}));
    const auto signedItems = rangeItems(-3, 3);
    ASSERT_EQ(signedItems.size(), 7u);
    EXPECT_EQ(signedItems.front(), (OptionItem{-3, "-3"}));
    EXPECT_EQ(namedItems({"Off", "On"}).back(), (OptionItem{1, "On"}));

    // Stored 255 is off (item 0); other values count from item 1, clamped to the last item.
    const std::pair<int, int> shown[] = {{255, 0}, {0, 1}, {11, 12}, {200, 12}, {12, 12}};
    for (const auto& [stored, item] : shown)
        EXPECT_EQ(shiftShownItem(stored, 13), item) << stored;
    EXPECT_EQ(shiftStoredValue(0), 255);
    EXPECT_EQ(shiftStoredValue(1), 0);
    EXPECT_EQ(shiftStoredValue(12), 11);
}

} // namespace
