#pragma once

#include "core/bytes.h"

namespace quirrel::test {

class EmulatedDevice;

// Gives the device the Dovrel's memory, all zeros and committed: area 4 the global block, area 5
// the eight preset records, area 3 the calibration of its 16 pads. Its sequencer edits sent as the
// hardware (EmulatedDevice::sendAsHardware) change its records as applyDovrelHardwareEdit says.
void configureEmulatedDovrel(EmulatedDevice& device);

// What the Dovrel's memory does when its sequencer is edited on the hardware: every sequencer
// update in the bytes is applied to the record of the pattern its global block selects (byte 29,
// clamped), in area 5, as the editor applies it to its copy. Other bytes change nothing.
void applyDovrelHardwareEdit(EmulatedDevice& device, const Bytes& bytes);

} // namespace quirrel::test
