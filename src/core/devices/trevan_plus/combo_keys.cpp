/*
 * Maps a combination's stored modifier and key values to picker items and back, and builds the
 * label lists the pickers show. Modifier items 1..4 are stored as 63..66 and item 0 as 0. pickerOf
 * and shownKey clamp stored bytes into the picker ranges. chooseModifier and chooseKey write one
 * cell of the combination and return it, so the caller can send it.
 */
#include "core/devices/trevan_plus/combo_keys.h"

#include <algorithm>

namespace quirrel::combo_keys {

namespace {

constexpr int modifierBase = 62;
constexpr int lastModifierItem = 4;
constexpr int lastKey = 62;

int storedModifier(int index)
{
    // Index 0 stays 0 rather than 62, so "no modifier" and key 0 share the value 0. For example,
    // index 3 (alt) is stored as 65.
    return index == 0 ? 0 : modifierBase + index;
}

QStringList makeKeyLabels()
{
    // Label position equals stored key value: 0 is null, 1..26 are A..Z, 27..30 are the arrows,
    // 31..38 are the named keys, 39..48 are the digits, 49 and 50 are plus and minus, and 51..62
    // are F1..F12, 63 labels in all.
    QStringList labels{QStringLiteral("null")};
    for (char c = 'A'; c <= 'Z'; ++c)
        labels << QString(QLatin1Char(c));
    labels << QStringLiteral("\u2191") << QStringLiteral("\u2193") << QStringLiteral("\u2190")
           << QStringLiteral("\u2192");
    labels << QStringLiteral("PAGE UP") << QStringLiteral("PAGE DOWN") << QStringLiteral("SPACE")
           << QStringLiteral("Enter") << QStringLiteral("ESC") << QStringLiteral("Delete")
           << QStringLiteral("Capslock") << QStringLiteral("Tab");
    for (int digit = 0; digit <= 9; ++digit)
        labels << QString::number(digit);
    labels << QStringLiteral("+") << QStringLiteral("-");
    for (int f = 1; f <= 12; ++f)
        labels << QStringLiteral("F%1").arg(f);
    return labels;
}

} // namespace

const QStringList& modifierLabels()
{
    static const QStringList labels{QStringLiteral("null"), QStringLiteral("ctrl"), QStringLiteral("shift"),
                                    QStringLiteral("alt"), QStringLiteral("win/command")};
    return labels;
}

const QStringList& keyLabels()
{
    // Built on the first call and then reused for every later call.
    static const QStringList labels = makeKeyLabels();
    return labels;
}

int pickerOf(std::int64_t stored)
{
    // For example, 64 gives item 2 (shift), 40 clamps to item 0, and 200 clamps to item 4.
    if (stored == 0)
        return 0;
    return static_cast<int>(std::clamp<std::int64_t>(stored - modifierBase, 0, lastModifierItem));
}

int shownKey(std::int64_t stored)
{
    return static_cast<int>(std::clamp<std::int64_t>(stored, 0, lastKey));
}

AddrUnsigned8Data* chooseModifier(TrvpCombo& combo, int slot, int index)
{
    AddrUnsigned8Data& cell = combo.at(static_cast<std::size_t>(slot));
    // 1 - slot selects the other modifier cell, so slot 0 is compared with cell 1 and slot 1 with
    // cell 0. The slot must be 0 or 1.
    const AddrUnsigned8Data& other = combo.at(static_cast<std::size_t>(1 - slot));
    const int value = storedModifier(index);
    // Choosing none (index 0) is never refused, even when the other slot also holds 0.
    if (index != 0 && other.value == value)
        return nullptr;
    cell.value = value;
    return &cell;
}

AddrUnsigned8Data& chooseKey(TrvpCombo& combo, int key)
{
    AddrUnsigned8Data& cell = combo[keyCell];
    cell.value = key;
    return cell;
}

} // namespace quirrel::combo_keys
