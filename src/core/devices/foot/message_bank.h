#pragma once

// What the MIDI message bank editor does to a record's rows, apart from its widgets. Both foot
// controllers' editors and the TrevanPlus interface code editor share it. Every function edits the
// rows in place; the editor tells its page after each one that reports a change.

#include "core/devices/trevan/trevan_data.h"

#include <vector>

namespace quirrel::message_bank {

// The message types a row of the normal form can hold.
enum MessageType { pc = 0, cc = 1, noteOn = 2, noteOff = 3, sysEx = 4 };

// Normal: working mode, A/B banks, message types and SysEx. External: the pedal's controller
// number, "LOOSE" and "STEP ON" values, bank A only, never SysEx.
enum class Form { Normal, External };

// The bank and SysEx buffer shown for a group: bank A for 0, bank B for any other value.
TrvBank& shownBank(TrvBankRecord& record, int group);
TrvSysEx& shownSysEx(TrvBankRecord& record, int group);

// Indexes of the rows whose enable is exactly 1, ascending: the rows that get a card.
std::vector<int> usedRows(const TrvBank& rows);

// Row 0 in use with the stored type 4: the bank holds one SysEx message in its buffer.
bool isSysExGroup(const TrvBank& rows);
// Row 16 in use: Add does nothing, whatever lower rows are free.
bool isFull(const TrvBank& rows);
// Add is offered except on a SysEx group of the normal form.
bool addEnabled(const TrvBank& rows, Form form);
// The A/B toggle: in the normal form for working modes 1, 2 and 4.
bool showGroupToggle(int workingMode, Form form);

// One dropdown of a row card, in card order, with the value it shows (clamped into its range).
enum class RowField { Channel, Type, ControllerNumber, Data1, Loose, Data2, StepOn };
struct RowControl {
    RowField field;
    int shown;
    int maxValue;
    friend bool operator==(const RowControl&, const RowControl&) = default;
};

// The card's dropdowns. The data bytes follow the type the card shows (clamped to 0..4), so a
// stored type above 4 shown as SysEx hides them like a real SysEx row.
std::vector<RowControl> rowControls(const TrvMidiCodeStruct& row, Form form);

// A choice in a row card's dropdown, stored clamped into the field's range. Choosing SysEx as the
// type of a normal row collapses the bank to one SysEx row. A row outside the bank is ignored.
void setRowField(TrvBank& rows, int row, RowField field, int value);

// The first row in use with type 4 becomes row 0's type (row 0 in use, its other bytes kept) and
// every other row is freed; nothing changes when a free row comes first. The buffer stays.
void collapseSysEx(TrvBank& rows);

// Fills the first free row with PC on channel 1, data 0. False, with nothing changed, on a full
// bank, on a SysEx group of the normal form, or without a free row.
bool addRow(TrvBank& rows, Form form);

// Moves the packed rows after row i up by one and frees the last of them; rows after a free row
// stay. An index outside the bank changes nothing.
void deleteRow(TrvBank& rows, int i);

// Frees all 16 rows.
void clearBank(TrvBank& rows);

// Stores the new working mode and returns the group to show: bank A unless the mode has banks.
int changeWorkingMode(TrvBankRecord& record, int mode, int group);

// The buffer becomes what the hex text parses to: its count, its bytes and zeros.
void applySysExText(TrvSysEx& buffer, const QString& text);

} // namespace quirrel::message_bank
