#pragma once

// The sequencer edit messages that the Dovrel sends on its own when its step sequencer is edited on
// the hardware, and how they change the pattern's record in the model. Nothing is written back to
// the device: the device already holds the edit.
//
// Wire form, exactly 9 bytes, no 7-bit packing:
//   drum update: F0 35 73 64 track(0..15) step(0..63) operation  unused     F7
//   key update:  F0 35 73 6B start(0..63) end(0: none) row(0..108) operation F7
// Key row r stands for MIDI note r + 12.

#include "core/bytes.h"
#include "core/devices/dovrel/dovrel_data.h"

#include <vector>

namespace quirrel::dovrel_seq {

inline constexpr std::uint8_t maker = 0x35, kind = 0x73;
inline constexpr std::uint8_t drumCommand = 0x64, keyCommand = 0x6B;
inline constexpr std::size_t updateSize = 9;

// Drum operations: clear a step, set a step (velocity 127), clear the pattern, clear a track.
// Key operations: clear a note, set a note, clear the pattern, clear a step.
enum Operation : std::uint8_t { clearOne = 0, setOne = 1, clearPattern = 2, clearGroup = 3 };

// True for a SysEx message F0 35 73 ... of any length: the monitor lists none of these.
bool isSequencerMessage(const Bytes& message);

// The sequencer updates inside one packet, in order: each run from an F0 to the next F7 that is
// exactly 9 bytes long and begins F0 35 73. Scanning stops at an F0 that no F7 follows.
std::vector<Bytes> sequencerUpdates(const Bytes& packet);

// Applies one update to the record, which the caller knows to be loaded. True when its command
// and operation are known and it was not ignored (the page then redraws). A key update whose end
// is not after its start is taken as a note of one step.
bool applySeqUpdate(DovrelUsr& record, const Bytes& message);

// Every update of the packet applied to the record of the current pattern (seq.pattern clamped
// to 0..7); an unloaded record takes none. True when any update was applied.
bool handleSeqMidi(const DovrelGlobData& glob, DovrelUsrData& usr, const Bytes& packet);

// The messages as the keyboard sends them.
Bytes drumUpdate(int track, int step, Operation operation);
Bytes keyUpdate(int start, int end, int row, Operation operation);

} // namespace quirrel::dovrel_seq
