/*
 * Tests the combination editor's rules for a three-cell combination: cells 0 and 1 hold modifiers
 * and cell 2 the key. chooseModifier turns a picker index into a stored value. As the cases show,
 * index 0 stores 0 and indices 1 to 4 store 63 to 66. It refuses a non-zero value that the other
 * cell already stores. pickerOf and shownKey map stored values back into the lists with clamping,
 * and chooseKey stores the key without checks.
 */
#include "core/devices/trevan_plus/combo_keys.h"

#include <gtest/gtest.h>

using namespace quirrel;

namespace {

// The other cell fields keep their defaults; callers pass key 9 so every case can check the key is
// untouched.
TrvpCombo comboOf(std::int64_t m1, std::int64_t m2, std::int64_t key)
{
    TrvpCombo combo;
    combo[0].value = m1;
    combo[1].value = m2;
    combo[2].value = key;
    return combo;
}

// A modifier choice against what the combination stores: refused (nothing stored) or stored.
TEST(ComboKeys, ModifierChoices)
{
    // Each case fixes both stored modifiers, the slot written and the picker index, then expects
    // either a refusal or the value the slot holds afterwards.
    const struct {
        const char* what;
        std::int64_t m1, m2;
        int slot, index;
        bool refused;
        std::int64_t stored; // the slot's value afterwards
    } cases[] = {
        {"ctrl twice is refused", 63, 0, 1, 1, true, 0},
        {"then shift is stored", 63, 0, 1, 2, false, 64},
        {"the same in slot 0 is refused", 0, 66, 0, 4, true, 0},
        {"null is always allowed", 63, 63, 0, 0, false, 0},
        {"both null", 0, 0, 1, 0, false, 0},
        {"re-choosing the slot's own value stores it again", 65, 64, 0, 3, false, 65},
        {"a stored value above 66 is not win/command's value", 70, 0, 1, 4, false, 66},
        {"a stored 1..62 shown as null does not block", 0, 5, 0, 1, false, 63},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TrvpCombo combo = comboOf(c.m1, c.m2, 9);
        const TrvpCombo before = combo;
        // A refusal returns nullptr and an accepted choice returns the written cell; the expected
        // stored value follows the index mapping, not the picker's display.
        AddrUnsigned8Data* changed = combo_keys::chooseModifier(combo, c.slot, c.index);
        const auto s = static_cast<std::size_t>(c.slot);
        if (c.refused) {
            EXPECT_EQ(changed, nullptr);
            EXPECT_EQ(combo[s].value, before[s].value) << "a refusal stores nothing";
        } else {
            EXPECT_EQ(changed, &combo[s]) << "the cell to write";
            EXPECT_EQ(combo[s].value, c.stored);
        }
        // 1 - s is the other modifier cell for s of 0 or 1; neither it nor the key may change.
        EXPECT_EQ(combo[1 - s].value, before[1 - s].value);
        EXPECT_EQ(combo[2].value, 9);
    }
}

// Stored values outside the lists show clamped into them and stay stored.
TEST(ComboKeys, StoredValuesOutsideTheLists)
{
    const struct {
        std::int64_t stored;
        int modifierItem, keyItem;
    } cases[] = {
        {0, 0, 0}, {1, 0, 1}, {62, 0, 62}, {63, 1, 62}, {66, 4, 62}, {67, 4, 62}, {255, 4, 62},
    };
    // Stored 1 to 62 show as the null modifier but keep their own key. 63 and up show as
    // modifiers, clamped to item 4 from 66, and as key item 62.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(combo_keys::pickerOf(c.stored), c.modifierItem);
        EXPECT_EQ(combo_keys::shownKey(c.stored), c.keyItem);
    }
    EXPECT_EQ(combo_keys::modifierLabels().at(combo_keys::pickerOf(200)), "win/command");
    EXPECT_EQ(combo_keys::keyLabels().at(combo_keys::shownKey(200)), "F12");

    TrvpCombo combo = comboOf(63, 64, 99);
    EXPECT_EQ(combo[2].value, 99) << "kept until a key is chosen";
    // chooseKey returns a reference to cell 2 and stores the index as the value.
    EXPECT_EQ(&combo_keys::chooseKey(combo, 62), &combo[2]);
    EXPECT_EQ(combo[2].value, 62);
    EXPECT_EQ(&combo_keys::chooseKey(combo, 0), &combo[2]) << "the key is never compared with the modifiers";
}

TEST(ComboKeys, KeyLabelsByStoredValue)
{
    const QStringList& keys = combo_keys::keyLabels();
    // 63 labels, one for each stored key value 0 to 62.
    ASSERT_EQ(keys.size(), 63);
    const struct {
        int value;
        const char* label;
    } cases[] = {{0, "null"}, {1, "A"}, {26, "Z"}, {27, "\u2191"}, {30, "\u2192"}, {31, "PAGE UP"},
                 {34, "Enter"}, {38, "Tab"}, {39, "0"}, {48, "9"}, {49, "+"}, {50, "-"}, {51, "F1"}, {62, "F12"}};
    for (const auto& c : cases)
        EXPECT_EQ(keys.at(c.value), QString::fromUtf8(c.label)) << c.value;
    EXPECT_EQ(combo_keys::modifierLabels(), QStringList({"null", "ctrl", "shift", "alt", "win/command"}));
}

} // namespace
