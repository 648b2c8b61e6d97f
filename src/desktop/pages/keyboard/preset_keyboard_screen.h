#pragma once

// The screen that Brenk and BrenkII share: one set of sections, told apart by a per-model table.

#include "desktop/pages/keyboard/keyboard_controllers.h"
#include "desktop/pages/keyboard/keyboard_sections.h"

namespace quirrel {

// The screen selections of a page; they start at 0 and are never written to the device.
struct KeyboardSelection {
    int pad = 0;
    int knob = 0;
    int button = 0; // transport button (Brenk)
    int key = 0;
    int bank = 0; // pad and knob bank (BrenkII)
};

// What tells the two screens apart.
struct PresetKeyboardTraits {
    KeyboardModelKind model;
    int pitchStepMax;
    int banks; // 1: all pads and knobs in one row of chips
    bool transport;
};

QStringList presetKeyboardSections(const PresetKeyboardTraits& traits);

// Switching banks keeps the pad's and the knob's place inside their bank.
void setBank(KeyboardSelection& selection, int bank);

// Describes section `section` of the page into the rows.
template <typename Controller>
void describePresetKeyboardSection(RowColumn::Pass& rows, int section, Controller& page, KeyboardSelection& selection,
                                   const PresetKeyboardTraits& traits);

} // namespace quirrel
