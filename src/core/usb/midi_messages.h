#pragma once

// Where wire bytes are cut into MIDI messages, the one rule for every part of the program that
// measures or carries them one by one. A port such as JACK's takes one whole message at a time,
// written out in full:
// - a SysEx message runs from F0 to its F7 (or to the end of the bytes, when they end inside it);
// - any other message is its status byte and the data bytes that status takes;
// - data bytes after a whole channel message repeat its status (running status): each such run
//   is a message of its own, with the status written out; a SysEx message or another system
//   message ends the running status, a real-time byte leaves it;
// - a real-time byte (F8 and above) may come anywhere, inside another message too: it is a
//   message of its own, ahead of the one it came inside.
// A SysEx message that another status byte interrupts, a message cut short, an F7 that ends no
// SysEx message and data bytes that no status byte owns are no message a port carries.

#include "core/bytes.h"

#include <QString>
#include <cstddef>
#include <vector>

namespace quirrel {

struct MidiWireCheck {
    std::size_t longest = 0; // bytes of the longest message up to the first fault, written out
    QString fault;           // why the bytes are not whole messages; empty when they are
};

// Looks at every message of the wire once; allocates nothing unless there is a fault to tell.
MidiWireCheck checkMidiWire(const Bytes& wire);

// Each message of the wire on its own, written out in full, up to the first fault.
std::vector<Bytes> splitMidiMessages(const Bytes& wire);

// The wire's messages back to back, each written out in full, up to the first fault: where each
// one ends is then told by midiMessageEnd.
Bytes normalisedMidiWire(const Bytes& wire);

// One past the last byte of the message that begins at start in a normalised wire
// (start < normalised.size()).
std::size_t midiMessageEnd(const Bytes& normalised, std::size_t start);

} // namespace quirrel
