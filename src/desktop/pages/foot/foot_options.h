#pragma once

// The option lists of the foot controller pages.

#include "desktop/widgets/editor_controls.h"
#include "desktop/widgets/page_kit.h"

#include <vector>

namespace quirrel {

// (0, "Expression Pedal"), (1, "TRS-MIDI").
const std::vector<OptionItem>& interfaceItems();
// "A".."Z", the four arrows, "PAGE UP", "PAGE DOWN", "SPACE", "ENTER": values 0..33.
const std::vector<OptionItem>& keyboardKeyItems();
// What a foot switch's custom control sends: 128 controller numbers and six more messages.
const std::vector<OptionItem>& customControlKeyItems();
// What the pedal's custom control sends: 128 controller numbers and two more messages.
const std::vector<OptionItem>& customControlPedalItems();
// The custom control choices of a foot switch, or of the pedal.
const Options& customControlOptions(bool pedal);

} // namespace quirrel
