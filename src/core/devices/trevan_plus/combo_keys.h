#pragma once

// What the TrevanPlus combination-key editor does to a combination (modifier 1, modifier 2, key),
// apart from its widgets. Keys and modifiers share one numbering: keys are 0..62 and modifier n
// (1..4) is stored as 62 + n, no modifier as 0.

#include "core/devices/trevan_plus/trevan_plus_data.h"

#include <QString>
#include <QStringList>

namespace quirrel::combo_keys {

inline constexpr int modifierSlots = 2; // cells 0 and 1 of a combination; cell 2 is the key
inline constexpr int keyCell = 2;

// "null", "ctrl", "shift", "alt", "win/command": the modifier picker's items 0..4.
const QStringList& modifierLabels();
// The 63 key labels by stored value, "null" first.
const QStringList& keyLabels();

// The modifier picker's item for a stored value: 0 for 0, else the value less 62 clamped to
// 0..4 (1..62 shows "null", anything above 66 "win/command").
int pickerOf(std::int64_t stored);
// The key picker's item for a stored key: the value clamped to 0..62.
int shownKey(std::int64_t stored);

inline const QString sameModifierText = QStringLiteral("Key combination 1 and 2 cannot be the same");

// Chooses picker item `index` (0..4) for modifier slot 0 or 1. Refused, with nothing stored, when
// index is not 0 and the other slot stores the very value it would store (the stored values are
// compared, not the labels). Otherwise the value is stored (also when the slot holds it already)
// and the changed cell is returned, for the page to write; none when refused.
AddrUnsigned8Data* chooseModifier(TrvpCombo& combo, int slot, int index);

// Stores the key code (never compared with the modifiers) and returns the key cell.
AddrUnsigned8Data& chooseKey(TrvpCombo& combo, int key);

} // namespace quirrel::combo_keys
