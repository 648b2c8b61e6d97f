#pragma once

// What the TrevanPlus interface code editor does to the 16 interface code rows (controller number,
// "LOOSE" and "STEP ON" values on a channel), apart from its widgets. The rows follow the message
// bank's rules of the pedal form; the page writes all 16 rows after every change.

#include "core/devices/foot/message_bank.h"
#include "core/devices/trevan_plus/trevan_plus_data.h"

#include <QString>

namespace quirrel::interface_codes {

using Codes = std::array<MidiCodeStruct, trvBankRowCount>;

inline const QString dialogTitle = QStringLiteral("Edit pedal param");
inline const QString heading = QStringLiteral("Expression / TRS-MIDI codes");
inline const QString clearTitle = QStringLiteral("Clear all entries?");
inline const QString clearText = QStringLiteral("This removes every interface MIDI message.");

// The rows that get a card: those whose enable is exactly 1, ascending.
std::vector<int> shownRows(const Codes& codes);
// "Add" is disabled while row 16 is in use.
bool addEnabled(const Codes& codes);
// Each card's "CH", "CC#", "LOOSE" and "STEP ON", showing the stored values clamped.
std::vector<message_bank::RowControl> rowControls(const MidiCodeStruct& row);

// Fills the first free row with channel 1, controller 0 and both values 0. False, with nothing
// changed (and nothing to tell the page), when row 16 is in use.
bool addRow(Codes& codes);
// Moves the rows in use after row i up by one and frees the last of them; an index outside the
// rows changes nothing but still counts as an edit.
void deleteRow(Codes& codes, int row);
// A choice in a card: every option is in range, so it is stored as chosen.
void setField(Codes& codes, int row, message_bank::RowField field, int value);
// After the confirmation: frees all 16 rows.
void clear(Codes& codes);

// The 80 bytes the page writes at the first row's address: the five values of each row in order.
Bytes encode(const Codes& codes);

} // namespace quirrel::interface_codes
