// How wire bytes are cut into MIDI messages: one rule for what the pages measure and what the JACK
// client carries one whole message per event.

#include "core/usb/midi_messages.h"

#include <gtest/gtest.h>

using namespace quirrel;

namespace {

// One wire and its expected reading: the messages split from it, the size of its longest message
// and the fault text, with the messages listing only those before a fault.
struct WireCase {
    const char* what;
    Bytes wire;
    std::vector<Bytes> messages; // up to the fault
    std::size_t longest;
    const char* fault; // "" for whole messages
};

// Each message in a list of its own, as written, taking `room` messages at a time, as a ring
// that fills up does.
class Written final : public MidiMessageWriter {
public:
    explicit Written(std::size_t room) : m_room(room) {}
    // Refuses once this fill's room is spent; otherwise opens a new message, records the announced
    // size and counts it when it ends an item. With room 1, the second call in a fill returns
    // false.
    bool message(std::size_t size, bool endsItem) override
    {
        if (m_left == 0)
            return false;
        --m_left;
        messages.emplace_back();
        sizes.push_back(size);
        itemEnds += endsItem ? 1 : 0;
        return true;
    }
    // Appends to the message opened last, so bytes must follow a message call that returned true.
    void bytes(const std::uint8_t* data, std::size_t size) override
    {
        messages.back().insert(messages.back().end(), data, data + size);
    }
    // Called before each pass of carried, as a ring that has drained and has room again.
    void makeRoom() { m_left = m_room; }

    std::vector<Bytes> messages;
    std::vector<std::size_t> sizes; // as announced
    std::size_t itemEnds = 0;

private:
    std::size_t m_room;
    std::size_t m_left = 0;
};

// The checked wire item by item, as the JACK client writes it into its ring: every message, the
// rest of an item following once there is room again (but never more often than there are bytes).
Written carried(const CheckedMidiWire& wire, std::size_t room, std::size_t& items)
{
    Written out(room);
    items = 0;
    std::size_t from = 0;
    std::size_t fills = 0;
    // The `fills` bound allows at most one pass more than there are bytes, so a writer that stops
    // advancing ends the loop and the comparisons fail instead of hanging.
    for (MidiWirePlace place; place.offset < wire.bytes().size() && fills++ <= wire.bytes().size();) {
        out.makeRoom();
        const MidiWireItem item = midiWireItemAt(wire, place);
        if (const std::optional<std::size_t> rest = writeMidiWireItem(wire, item, from, out)) {
            from = *rest;
            continue;
        }
        from = 0;
        place = item.next;
        ++items;
    }
    return out;
}

// Lets googletest print a case by its description in failure output.
void PrintTo(const WireCase& c, std::ostream* out)
{
    *out << c.what;
}

class MidiMessages : public ::testing::TestWithParam<WireCase> {};

TEST_P(MidiMessages, CutsTheWireIntoWholeMessagesAndTellsWhatNoPortCarries)
{
    const WireCase& c = GetParam();
    // The plain split gives the messages before any fault, so faulty cases list a prefix.
    EXPECT_EQ(splitMidiMessages(c.wire), c.messages) << c.what;
    const MidiWireCheck check = checkMidiWire(c.wire);
    EXPECT_EQ(check.fault.toStdString(), c.fault) << c.what;
    if (check.fault.isEmpty()) {
        // Faulty cases carry 0 for longest, which this test compares only for whole wires.
        EXPECT_EQ(check.longest, c.longest) << c.what;
    }
    const std::optional<CheckedMidiWire> wire = checkedMidiWire(c.wire);
    // A checked wire exists exactly when the check found no fault.
    ASSERT_EQ(wire.has_value(), check.fault.isEmpty()) << c.what;
    if (!wire)
        return;
    EXPECT_EQ(wire->longest(), c.longest);
    std::vector<std::size_t> sizes;
    for (const Bytes& m : c.messages)
        sizes.push_back(m.size());
    // Room for one message at a time, for two, and for all.
    for (const std::size_t room : {std::size_t{1}, std::size_t{2}, c.messages.size() + 1}) {
        std::size_t items = 0;
        const Written out = carried(*wire, room, items);
        EXPECT_EQ(out.messages, c.messages) << c.what << ", room for " << room;
        EXPECT_EQ(out.sizes, sizes) << c.what << ", room for " << room;
        // Every completed item must announce exactly one message that ends it.
        EXPECT_EQ(out.itemEnds, items) << c.what << ", room for " << room;
    }
}

// Checked a few bytes at a time, the wire gives what the check at once gives, and ends where it does.
TEST_P(MidiMessages, ACheckInStepsFindsWhatTheCheckAtOnceFinds)
{
    const WireCase& c = GetParam();
    const MidiWireCheck whole = checkMidiWire(c.wire);
    for (const std::size_t perStep : {std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
        MidiWireChecking checking(c.wire);
        std::size_t steps = 0;
        // The step count is bounded by the wire's size, so a checker that never finishes fails the
        // assert below rather than looping.
        for (; !checking.done() && steps <= c.wire.size(); ++steps)
            checking.step(perStep);
        ASSERT_TRUE(checking.done()) << c.what;
        EXPECT_EQ(checking.check().fault, whole.fault) << c.what << ", " << perStep << " bytes a step";
        EXPECT_EQ(checking.check().longest, whole.longest) << c.what << ", " << perStep << " bytes a step";
        // take() yields a wire only when the incremental check found no fault, as the whole check
        // does.
        EXPECT_EQ(checking.take().has_value(), whole.fault.isEmpty()) << c.what;
        // For the long case each step must cover only about its share of bytes: with 40001 bytes
        // at 1 byte a step, more than 13333 steps are needed, so a checker doing most of the work
        // in one step fails.
        if (c.wire.size() > 1000) {
            EXPECT_GT(steps, c.wire.size() / perStep / 3) << "the long wire in few steps";
        }
    }
}

// A file of running-status notes: one status byte, then velocity pairs.
WireCase runningStatusNotes(std::size_t notes)
{
    // The key cycles through 0..127 so every data byte stays below 0x80; each note is written out
    // with the 0x90 status and the longest is 3. With 20000 notes the wire is 40001 bytes.
    WireCase c{"a long run of running-status notes", {0x90}, {}, 3, ""};
    for (std::size_t i = 0; i < notes; ++i) {
        const auto key = static_cast<std::uint8_t>(i % 128);
        c.wire.insert(c.wire.end(), {key, 0x7F});
        c.messages.push_back({0x90, key, 0x7F});
    }
    return c;
}

// The second test reads `longest` for faulty cases too, comparing the incremental check against
// the whole one rather than against the 0 given here.
INSTANTIATE_TEST_SUITE_P(
    Wire, MidiMessages,
    ::testing::Values(
        WireCase{"nothing", {}, {}, 0, ""},
        WireCase{"one SysEx message", {0xF0, 0x00, 0x59, 0xF7}, {{0xF0, 0x00, 0x59, 0xF7}}, 4, ""},
        WireCase{"two notes", {0x90, 0x40, 0x7F, 0x80, 0x40, 0x00}, {{0x90, 0x40, 0x7F}, {0x80, 0x40, 0x00}}, 3, ""},
        WireCase{"SysEx, then a note", {0xF0, 0x01, 0xF7, 0x90, 0x40, 0x7F}, {{0xF0, 0x01, 0xF7}, {0x90, 0x40, 0x7F}}, 3, ""},
        WireCase{"the longest of two SysEx messages", {0xF0, 0x01, 0xF7, 0xF0, 0x01, 0x02, 0x03, 0xF7},
                 {{0xF0, 0x01, 0xF7}, {0xF0, 0x01, 0x02, 0x03, 0xF7}}, 5, ""},
        WireCase{"running status is written out", {0x90, 0x40, 0x7F, 0x41, 0x7F, 0x42, 0x7F},
                 {{0x90, 0x40, 0x7F}, {0x90, 0x41, 0x7F}, {0x90, 0x42, 0x7F}}, 3, ""},
        WireCase{"running status of a message with one data byte", {0xC0, 0x05, 0x06}, {{0xC0, 0x05}, {0xC0, 0x06}}, 2, ""},
        runningStatusNotes(20000),
        WireCase{"a clock byte inside a note goes ahead of it", {0x90, 0x40, 0xF8, 0x7F}, {{0xF8}, {0x90, 0x40, 0x7F}}, 3, ""},
        WireCase{"running status goes on after a real-time byte", {0x90, 0x40, 0x7F, 0xFE, 0x41, 0x7F},
                 {{0x90, 0x40, 0x7F}, {0xFE}, {0x90, 0x41, 0x7F}}, 3, ""},
        WireCase{"real-time bytes inside a SysEx message go ahead of it", {0xF0, 0x01, 0xF8, 0x02, 0xFE, 0xF7},
                 {{0xF8}, {0xFE}, {0xF0, 0x01, 0x02, 0xF7}}, 4, ""},
        WireCase{"an unterminated SysEx message runs to the end", {0xC0, 0x05, 0xF0, 0x01, 0x02, 0x03},
                 {{0xC0, 0x05}, {0xF0, 0x01, 0x02, 0x03}}, 4, ""},
        WireCase{"one-byte messages", {0xF8, 0xFE, 0xF8}, {{0xF8}, {0xFE}, {0xF8}}, 1, ""},
        WireCase{"system messages with and without data", {0xF2, 0x10, 0x20, 0xF1, 0x05, 0xF6},
                 {{0xF2, 0x10, 0x20}, {0xF1, 0x05}, {0xF6}}, 3, ""},
        WireCase{"a status byte inside a SysEx message interrupts it", {0xF0, 0x01, 0x90, 0x02, 0xF7}, {}, 0,
                 "the SysEx message at offset 0 is interrupted by the status byte 0x90 at offset 2"},
        WireCase{"a SysEx start inside a SysEx message", {0xC0, 0x05, 0xF0, 0x01, 0xF0, 0x02, 0xF7}, {{0xC0, 0x05}}, 0,
                 "the SysEx message at offset 2 is interrupted by the status byte 0xF0 at offset 4"},
        WireCase{"data bytes before the first status", {0x40, 0x41, 0x90, 0x40, 0x7F}, {}, 0,
                 "data bytes with no status byte at offset 0"},
        WireCase{"data bytes after a SysEx end", {0xF0, 0x01, 0xF7, 0x40, 0x7F}, {{0xF0, 0x01, 0xF7}}, 0,
                 "data bytes with no status byte at offset 3"},
        WireCase{"a system message ends the running status", {0x90, 0x40, 0x7F, 0xF6, 0x41, 0x7F},
                 {{0x90, 0x40, 0x7F}, {0xF6}}, 0, "data bytes with no status byte at offset 4"},
        WireCase{"data after an undefined system message", {0xF4, 0x01}, {{0xF4}}, 0,
                 "data bytes with no status byte at offset 1"},
        WireCase{"data after a real-time byte with no status before", {0xF8, 0x01}, {{0xF8}}, 0,
                 "data bytes with no status byte at offset 1"},
        WireCase{"a lone SysEx end", {0xF7}, {}, 0, "the SysEx end at offset 0 ends no SysEx message"},
        WireCase{"data after a lone SysEx end", {0xF7, 0x01, 0x02}, {}, 0, "the SysEx end at offset 0 ends no SysEx message"},
        WireCase{"a note cut short by another status", {0x90, 0x40, 0x80, 0x40, 0x00}, {}, 0,
                 "the message at offset 0 lacks data bytes"},
        WireCase{"a running-status note cut short by the end", {0x90, 0x40, 0x7F, 0x41}, {{0x90, 0x40, 0x7F}}, 0,
                 "the message at offset 3 lacks data bytes"}));

} // namespace
