#pragma once

namespace quirrel {

// Asks the system to keep the display on for the rest of the run. Not awaited; where the system
// offers no way (no session bus), nothing happens.
void keepDisplayAwake();

} // namespace quirrel
