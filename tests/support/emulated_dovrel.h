#pragma once

namespace quirrel::test {

class EmulatedDevice;

// Gives the device the Dovrel's memory, all zeros and committed: area 4 the global block, area 5
// the eight preset records, area 3 the calibration of its 16 pads. Sequencer edits it sends as the
// hardware (EmulatedDevice::sendAsHardware) change the record of the pattern its global block
// selects (byte 29, clamped), as the editor applies them to its copy; other bytes change nothing.
void configureEmulatedDovrel(EmulatedDevice& device);

} // namespace quirrel::test
