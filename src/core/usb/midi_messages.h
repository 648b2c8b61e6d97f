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
#include <optional>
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

// Wire bytes that a check found to be whole messages. Only the check makes one, so what carries
// it need not look for faults again, and the longest of its messages is known. It is moved on to
// the port, never copied: a .syx file may be 16 MiB.
class CheckedMidiWire {
public:
    CheckedMidiWire(CheckedMidiWire&&) noexcept = default;
    CheckedMidiWire& operator=(CheckedMidiWire&&) noexcept = default;
    const Bytes& bytes() const { return m_bytes; }
    std::size_t longest() const { return m_longest; }

private:
    friend class MidiWireChecking;
    CheckedMidiWire(Bytes bytes, std::size_t longest) : m_bytes(std::move(bytes)), m_longest(longest) {}
    Bytes m_bytes;
    std::size_t m_longest = 0;
};

// The wire checked at once; none when it is not whole messages.
std::optional<CheckedMidiWire> checkedMidiWire(Bytes wire);

// A place in a wire where one of its items begins (see MidiWireItem), with the running status of
// the messages before it.
struct MidiWirePlace {
    std::size_t offset = 0;
    std::uint8_t runningStatus = 0;
};

// Checks a wire a part at a time, so that a long one is checked between other work; the same
// check as checkMidiWire.
class MidiWireChecking {
public:
    explicit MidiWireChecking(Bytes wire);

    // Checks the items that begin within the next `bytes` bytes (each of them whole).
    void step(std::size_t bytes);
    bool done() const { return m_done; }
    // What the check found so far; all of it once done.
    const MidiWireCheck& check() const { return m_check; }
    // Once done: the wire, unless the check found a fault.
    std::optional<CheckedMidiWire> take();

private:
    Bytes m_wire;
    MidiWirePlace m_place;
    MidiWireCheck m_check;
    bool m_done = false;
};

// One message of a wire: the bytes [begin, end) but the real-time bytes after the first (they are
// messages of their own), after the running status when that is not 0.
struct MidiMessageSpan {
    std::uint8_t runningStatus = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t size = 0; // written out
};

// What of a wire a port takes at once: a real-time byte, or a message together with the real-time
// bytes that came inside it (each a message of its own, ahead of it).
struct MidiWireItem {
    MidiMessageSpan last; // the message it ends with
    std::size_t messages = 0;
    MidiWirePlace next; // where the item after it begins
};

// The item of the checked wire that begins at the place (place.offset < its size).
MidiWireItem midiWireItemAt(const CheckedMidiWire& wire, MidiWirePlace place);

// Where messages are written, one after another. writeMidiWireItem takes any type with these two
// members; one that is final (or no class of this hierarchy at all) is called without a virtual
// call, as the JACK client's ring fill is for each message.
class MidiMessageWriter {
public:
    // A message of this many bytes begins (the last of its item, when endsItem holds); its bytes
    // follow in one or more parts. False when no more is taken for now: nothing of it is written.
    virtual bool message(std::size_t size, bool endsItem) = 0;
    virtual void bytes(const std::uint8_t* data, std::size_t size) = 0;

protected:
    ~MidiMessageWriter() = default;
};

inline bool isMidiRealTime(std::uint8_t b)
{
    return b >= 0xF8;
}

namespace detail {

// writeMidiWireItem on the bytes of a wire whose item is whole.
template <class Writer>
std::optional<std::size_t> writeItem(const std::uint8_t* bytes, const MidiWireItem& item, std::size_t from, Writer& out)
{
    const MidiMessageSpan& last = item.last;
    const bool inner = item.messages > 1; // real-time bytes came inside the message
    if (inner) {
        for (std::size_t j = from > last.begin + 1 ? from : last.begin + 1; j < last.end; ++j) {
            if (!isMidiRealTime(bytes[j]))
                continue;
            if (!out.message(1, false))
                return j;
            out.bytes(bytes + j, 1);
        }
    }
    if (!out.message(last.size, true))
        return last.end;
    if (last.runningStatus != 0)
        out.bytes(&last.runningStatus, 1);
    if (!inner) {
        out.bytes(bytes + last.begin, last.end - last.begin);
        return std::nullopt;
    }
    // Runs of bytes between the real-time bytes inside it.
    std::size_t run = last.begin;
    for (std::size_t j = last.begin + 1; j < last.end; ++j) {
        if (isMidiRealTime(bytes[j])) {
            out.bytes(bytes + run, j - run);
            run = j + 1;
        }
    }
    out.bytes(bytes + run, last.end - run);
    return std::nullopt;
}

} // namespace detail

// Writes the item's messages, in order, each written out in full, leaving out the real-time bytes
// inside it that come before the offset `from` (0: none is left out), until out takes no more.
// None once all of it is written; else the `from` with which the rest follows. The item's walk
// told where its messages are: an item of one message is written without looking at its bytes.
template <class Writer>
std::optional<std::size_t> writeMidiWireItem(const CheckedMidiWire& wire, const MidiWireItem& item, std::size_t from,
                                             Writer& out)
{
    return detail::writeItem(wire.bytes().data(), item, from, out);
}

} // namespace quirrel
