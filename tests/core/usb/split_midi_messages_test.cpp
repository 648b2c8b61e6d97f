// The JACK client carries one MIDI message per event: how wire bytes are cut into messages.

#include <QtGlobal>
#if defined(QUIRREL_HAVE_JACK)

#include "core/usb/jack_midi_client.h"

#include <gtest/gtest.h>

using namespace quirrel;

namespace {

// One table row: what labels a failure, wire is the byte stream given to splitMidiMessages, and
// messages is the exact list it must return.
struct SplitCase {
    const char* what;
    Bytes wire;
    std::vector<Bytes> messages;
};

class SplitMidiMessages : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitMidiMessages, GivesEachMessageOnItsOwn)
{
    const SplitCase& c = GetParam();
    // Comparing the whole vector checks the cut points and the order of the messages together, so
    // a merged or split message fails as surely as a wrong byte.
    EXPECT_EQ(splitMidiMessages(c.wire), c.messages) << c.what;
}

// The rows cover SysEx running to F7 or to the end of input, status bytes inside SysEx staying in
// it, and data bytes with no status before them forming a message of their own.
INSTANTIATE_TEST_SUITE_P(
    JackMidiClient, SplitMidiMessages,
    ::testing::Values(
        SplitCase{"nothing", {}, {}},
        SplitCase{"one SysEx message", {0xF0, 0x00, 0x59, 0xF7}, {{0xF0, 0x00, 0x59, 0xF7}}},
        SplitCase{"two notes", {0x90, 0x40, 0x7F, 0x80, 0x40, 0x00}, {{0x90, 0x40, 0x7F}, {0x80, 0x40, 0x00}}},
        SplitCase{"SysEx, then a note", {0xF0, 0x01, 0xF7, 0x90, 0x40, 0x7F}, {{0xF0, 0x01, 0xF7}, {0x90, 0x40, 0x7F}}},
        SplitCase{"data bytes after a SysEx end", {0xF0, 0x01, 0xF7, 0x40, 0x7F}, {{0xF0, 0x01, 0xF7}, {0x40, 0x7F}}},
        SplitCase{"a status byte inside a SysEx message stays in it", {0xF0, 0x01, 0x90, 0x02, 0xF7},
                  {{0xF0, 0x01, 0x90, 0x02, 0xF7}}},
        SplitCase{"data bytes before the first status", {0x40, 0x41, 0x90, 0x40, 0x7F}, {{0x40, 0x41}, {0x90, 0x40, 0x7F}}},
        SplitCase{"an unterminated SysEx message runs to the end", {0x90, 0x40, 0x7F, 0xF0, 0x01, 0x02},
                  {{0x90, 0x40, 0x7F}, {0xF0, 0x01, 0x02}}},
        SplitCase{"back-to-back SysEx messages", {0xF0, 0x01, 0xF7, 0xF0, 0x02, 0xF7}, {{0xF0, 0x01, 0xF7}, {0xF0, 0x02, 0xF7}}}));

} // namespace

#endif
