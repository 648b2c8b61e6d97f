// How wire bytes are cut into MIDI messages: one rule for what the pages measure and what the JACK
// client carries one message per event.

#include "core/usb/midi_messages.h"

#include <gtest/gtest.h>

using namespace quirrel;

namespace {

struct WireCase {
    const char* what;
    Bytes wire;
    std::vector<Bytes> messages;
    std::size_t longest;
    const char* fault; // "" for whole messages
};

class MidiMessages : public ::testing::TestWithParam<WireCase> {};

TEST_P(MidiMessages, CutsTheWireAndTellsWhatNoPortCarries)
{
    const WireCase& c = GetParam();
    EXPECT_EQ(splitMidiMessages(c.wire), c.messages) << c.what;
    const MidiWireCheck check = checkMidiWire(c.wire);
    EXPECT_EQ(check.fault.toStdString(), c.fault) << c.what;
    if (check.fault.isEmpty()) {
        EXPECT_EQ(check.longest, c.longest) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Wire, MidiMessages,
    ::testing::Values(
        WireCase{"nothing", {}, {}, 0, ""},
        WireCase{"one SysEx message", {0xF0, 0x00, 0x59, 0xF7}, {{0xF0, 0x00, 0x59, 0xF7}}, 4, ""},
        WireCase{"two notes", {0x90, 0x40, 0x7F, 0x80, 0x40, 0x00}, {{0x90, 0x40, 0x7F}, {0x80, 0x40, 0x00}}, 3, ""},
        WireCase{"SysEx, then a note", {0xF0, 0x01, 0xF7, 0x90, 0x40, 0x7F}, {{0xF0, 0x01, 0xF7}, {0x90, 0x40, 0x7F}}, 3, ""},
        WireCase{"the longest of two SysEx messages", {0xF0, 0x01, 0xF7, 0xF0, 0x01, 0x02, 0x03, 0xF7},
                 {{0xF0, 0x01, 0xF7}, {0xF0, 0x01, 0x02, 0x03, 0xF7}}, 5, ""},
        WireCase{"a clock byte inside a SysEx message belongs to it", {0xF0, 0x01, 0xF8, 0x02, 0xF7},
                 {{0xF0, 0x01, 0xF8, 0x02, 0xF7}}, 5, ""},
        WireCase{"an unterminated SysEx message runs to the end", {0xC0, 0x05, 0xF0, 0x01, 0x02, 0x03},
                 {{0xC0, 0x05}, {0xF0, 0x01, 0x02, 0x03}}, 4, ""},
        WireCase{"one-byte messages", {0xF8, 0xFE, 0xF8}, {{0xF8}, {0xFE}, {0xF8}}, 1, ""},
        WireCase{"a status byte inside a SysEx message interrupts it", {0xF0, 0x01, 0x90, 0x02, 0xF7},
                 {{0xF0, 0x01}, {0x90, 0x02}, {0xF7}}, 0,
                 "the SysEx message at offset 0 is interrupted by the status byte 0x90 at offset 2"},
        WireCase{"a SysEx start inside a SysEx message", {0xC0, 0x05, 0xF0, 0x01, 0xF0, 0x02, 0xF7},
                 {{0xC0, 0x05}, {0xF0, 0x01}, {0xF0, 0x02, 0xF7}}, 0,
                 "the SysEx message at offset 2 is interrupted by the status byte 0xF0 at offset 4"},
        WireCase{"data bytes before the first status", {0x40, 0x41, 0x90, 0x40, 0x7F}, {{0x40, 0x41}, {0x90, 0x40, 0x7F}},
                 0, "data bytes with no status byte at offset 0"},
        WireCase{"data bytes after a SysEx end", {0xF0, 0x01, 0xF7, 0x40, 0x7F}, {{0xF0, 0x01, 0xF7}, {0x40, 0x7F}}, 0,
                 "data bytes with no status byte at offset 3"}));

} // namespace
