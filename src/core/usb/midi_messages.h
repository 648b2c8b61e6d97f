#pragma once

// Where wire bytes are cut into MIDI messages, the one rule for every part of the program that
// measures or carries them one by one: a SysEx message runs from F0 to its F7 (real-time bytes,
// F8 and above, inside it belong to it), any other message from its status byte to the next
// status byte. A SysEx message that another status byte interrupts, and data bytes with no
// status byte before them, are no message a port can carry.

#include "core/bytes.h"

#include <QString>
#include <cstddef>
#include <vector>

namespace quirrel {

// One past the last byte of the message that begins at start (start < wire.size()): after its F7,
// at the status byte that interrupts it or at the end for a SysEx message; at the next status byte
// or the end for any other run of bytes.
std::size_t midiMessageEnd(const Bytes& wire, std::size_t start);

struct MidiWireCheck {
    std::size_t longest = 0; // bytes of the longest message up to the first fault
    QString fault;           // why the bytes are not whole messages; empty when they are
};

// Looks at every message of the wire once; allocates nothing unless there is a fault to tell.
MidiWireCheck checkMidiWire(const Bytes& wire);

// Each message of the wire on its own.
std::vector<Bytes> splitMidiMessages(const Bytes& wire);

} // namespace quirrel
