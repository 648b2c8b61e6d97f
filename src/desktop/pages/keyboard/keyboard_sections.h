#pragma once

// The section bodies of the 25-key keyboard screens. The three models share their records' shapes,
// so each body is written once and takes the record it shows.

#include "core/devices/brenkii/brenkii_data.h"
#include "core/devices/brenkmini/brenkmini_data.h"
#include "desktop/pages/page_rows.h"

namespace quirrel {

enum class KeyboardModelKind { Brenk, BrenkII, BrenkMini };

TypeRows padRows(std::int64_t type, KeyboardModelKind model);
TypeRows buttonRows(std::int64_t type, KeyboardModelKind model);

// The item texts of the type dropdowns.
const QStringList& padTypeNames(KeyboardModelKind model);
const QStringList& buttonTypeNames(KeyboardModelKind model);

// A keyboard record's SysEx message as the shared rows take it.
inline SysexCells sysexCells(KeyboardSysData& sys)
{
    return {sys.length, sys.bytes};
}

namespace keyboard_sections {

void globalBody(RowColumn::Pass& rows, BrenkGlobData& glob, const PageCells& cells, int pitchStepMax);
void shiftBody(RowColumn::Pass& rows, KeyboardShift& shift, const PageCells& cells);
void arpBody(RowColumn::Pass& rows, KeyboardArp& arp, const PageCells& cells);

// The pad editor: type, typed rows, colour (and LED and SysEx on the BrenkII).
template <typename Pad>
void padEditor(RowColumn::Pass& rows, Pad& pad, int padIndex, KeyboardModelKind model, const PageCells& cells);

void knobEditor(RowColumn::Pass& rows, KeyboardKnobData& knob, int knobIndex, const PageCells& cells);

// The keyboard section of the larger models; selectedKey picks the per-key byte shown.
void keyboardBody(RowColumn::Pass& rows, KeyboardKeyData& key, int& selectedKey, const PageCells& cells);
void wheelsBody(RowColumn::Pass& rows, KeyboardPitchData& pitch, KeyboardModData& mod, const PageCells& cells);
void pedalRows(RowColumn::Pass& rows, KeyboardPedalData& pedal, const PageCells& cells);
void pedalBody(RowColumn::Pass& rows, KeyboardPedalData& pedal, const PageCells& cells);

// The BrenkMini's sections.
void miniKeyboardBody(RowColumn::Pass& rows, BrenkMiniKeyData& key, AddrUnsigned8Data& keyCurve, const PageCells& cells);
void miniKnobBody(RowColumn::Pass& rows, BrenkMiniKnobData& knob, const PageCells& cells);
void miniButtonBody(RowColumn::Pass& rows, KeyboardBtnData& button, const PageCells& cells);
void miniWheelsBody(RowColumn::Pass& rows, BrenkMiniPitchData& pitch, BrenkMiniModData& mod, const PageCells& cells);
void miniPedalBody(RowColumn::Pass& rows, KeyboardPedalData& pedal, AddrUnsigned8Data& port,
                   std::function<void()> sustainDefault, const PageCells& cells);

} // namespace keyboard_sections

} // namespace quirrel
