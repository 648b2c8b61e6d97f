/*
 * Tests two things: how MIDI input and output endpoint names are paired into ports for each
 * backend, and how the port service behaves when no MIDI system can be reached. A table of cases
 * feeds one test, which compares the result of pairMidiEndpoints with the expected pairs. The
 * second test points JACK at a server that does not exist. It then calls the service's listing,
 * connect, send, size, withdraw and disconnect methods.
 */
#include "core/usb/rtmidi_port_service.h"

#include <gtest/gtest.h>

using namespace quirrel;

namespace quirrel {
// gtest calls this hook to print a MidiEndpointPair in failure messages as its id, quoted name and
// both indices, instead of raw bytes.
void PrintTo(const MidiEndpointPair& p, std::ostream* os)
{
    *os << "{" << p.port.id.toStdString() << " \"" << p.port.name.toStdString() << "\" in " << p.input << " out "
        << p.output << "}";
}
} // namespace quirrel

namespace {

// One table row holds a backend, the endpoint names it reports in each direction, and the pairs
// expected from them; what labels the row.
struct PairingCase {
    const char* what;
    MidiBackend backend;
    QStringList inputs;
    QStringList outputs;
    // Each entry is {{id, name}, input index, output index}, where the indices point into inputs
    // and outputs. For example, in the JACK row, input 0 "system:midi_capture_1" pairs with output
    // 1 "system:midi_playback_1" to give {"jack:system:0", "system"}, 0, 1.
    QList<MidiEndpointPair> expected;
};

// Names as RtMidi reports them: ALSA "CLIENT:PORT C:P", JACK "CLIENT:PORT", WinMM "NAME INDEX".
const PairingCase pairingCases[] = {
    {"ALSA: one port per client, named after the client",
     MidiBackend::Alsa,
     {"Midi Through:Midi Through Port-0 14:0", "BRENK:BRENK MIDI 1 20:0"},
     {"Midi Through:Midi Through Port-0 14:0", "BRENK:BRENK MIDI 1 20:0"},
     {{{"alsa:Midi Through:Midi Through Port-0", "Midi Through"}, 0, 0}, {{"alsa:BRENK:BRENK MIDI 1", "BRENK"}, 1, 1}}},
    {"ALSA: our own client's endpoints are skipped",
     MidiBackend::Alsa,
     {"Quirrel:out 129:0", "BRENK:BRENK MIDI 1 20:0"},
     {"BRENK:BRENK MIDI 1 20:0", "Quirrel:in 128:0"},
     {{{"alsa:BRENK:BRENK MIDI 1", "BRENK"}, 1, 0}}},
    {"ALSA: a device served through two sequencer clients of one name is one port",
     MidiBackend::Alsa,
     {"BRENK:BRENK MIDI 1 129:0"},
     {"BRENK:BRENK MIDI 1 128:0"},
     {{{"alsa:BRENK:BRENK MIDI 1", "BRENK"}, 0, 0}}},
    {"ALSA: two identical devices get distinct ids; two ports of one device keep its name",
     MidiBackend::Alsa,
     {"BRENK:BRENK MIDI 1 20:0", "BRENK:BRENK MIDI 1 24:0", "ZARN-PAD:ZARN-PAD MIDI 2 28:1"},
     {"BRENK:BRENK MIDI 1 20:0", "BRENK:BRENK MIDI 1 24:0", "ZARN-PAD:ZARN-PAD MIDI 2 28:1"},
     {{{"alsa:BRENK:BRENK MIDI 1", "BRENK"}, 0, 0},
      {{"alsa:BRENK:BRENK MIDI 1#2", "BRENK"}, 1, 1},
      {{"alsa:ZARN-PAD:ZARN-PAD MIDI 2", "ZARN-PAD"}, 2, 2}}},
    {"ALSA: an endpoint without its partner is no port",
     MidiBackend::Alsa,
     {"Keystation:Keystation MIDI 1 24:0"},
     {"Synth:Synth Port 30:0"},
     {}},
    {"JACK: a client's source and destination, and the numbered system ports",
     MidiBackend::Jack,
     {"system:midi_capture_1", "BRENK:out", "system:midi_capture_2"},
     {"BRENK:in", "system:midi_playback_1", "system:midi_playback_2"},
     {{{"jack:system:0", "system"}, 0, 1}, {{"jack:BRENK:0", "BRENK"}, 1, 0}, {{"jack:system:1", "system"}, 2, 2}}},
    {"JACK: our clients, renamed with a number when there are several, are skipped",
     MidiBackend::Jack,
     {"Quirrel-03:out", "BRENK:out"},
     {"Quirrel-02:in", "Quirrel:in", "BRENK:in"},
     {{{"jack:BRENK:0", "BRENK"}, 1, 2}}},
    {"JACK: ports bridged from ALSA are named after the device",
     MidiBackend::Jack,
     {"a2j:Midi Through [14] (capture): Midi Through Port-0", "a2j:BRENK [20] (capture): BRENK MIDI 1"},
     {"a2j:BRENK [20] (playback): BRENK MIDI 1", "a2j:Midi Through [14] (playback): Midi Through Port-0"},
     {{{"jack:a2j:Midi Through [14]:Midi Through Port-0", "Midi Through"}, 0, 1},
      {{"jack:a2j:BRENK [20]:BRENK MIDI 1", "BRENK"}, 1, 0}}},
    {"WinMM: the index RtMidi appends differs per direction; a second device of one name",
     MidiBackend::WindowsMm,
     {"BRENK 0", "2- BRENK 1"},
     {"Microsoft GS Wavetable Synth 0", "BRENK 1", "2- BRENK 2"},
     {{{"winmm:BRENK", "BRENK"}, 0, 1}, {{"winmm:2- BRENK", "BRENK"}, 1, 2}}},
    {"WinMM: a number that belongs to the name stays",
     MidiBackend::WindowsMm,
     {"MPK mini 3 0"},
     {"MPK mini 3 0"},
     {{{"winmm:MPK mini 3", "MPK mini 3"}, 0, 0}}},
};

TEST(MidiEndpointPairing, PairsAndNamesEachBackendsEndpoints)
{
    for (const PairingCase& c : pairingCases) {
        // All rows run inside one test, so the label is what tells a failing row apart from the
        // others.
        SCOPED_TRACE(c.what);
        // Passing the service's own clientName makes the rows with Quirrel endpoints check
        // exclusion against the name the service uses.
        EXPECT_EQ(pairMidiEndpoints(c.backend, c.inputs, c.outputs, RtMidiPortService::clientName), c.expected);
    }
}

// A MIDI system that is not there: no ports, a plain error on connect, no crash and no hang.
TEST(RtMidiPortService, WithoutAMidiSystemListsNothingAndRefusesToConnect)
{
    // An unknown server name makes construction find no backend, whether or not this machine runs
    // JACK; it has to be set before the service is built.
    qputenv("JACK_DEFAULT_SERVER", "quirrel-no-such-server");
    {
        // The inner block destroys the service while the variable is still set.
        RtMidiPortService service(MidiBackend::Jack);
        EXPECT_FALSE(service.activeBackend().has_value());
        EXPECT_TRUE(service.ports().isEmpty());
        EXPECT_THROW(service.connectPort("jack:BRENK:0"), MidiPortError);
        // An empty id with a complete SysEx message must return without crashing; the result is
        // not checked.
        service.send({}, {0xF0, 0xF7});
        EXPECT_EQ(service.send("jack:BRENK:0", {0xF0, 0xF7}), 0u) << "a ticket for a port that is not open";
        EXPECT_EQ(service.maxMessageSize("jack:BRENK:0"), std::nullopt);
        // Withdrawing from, and disconnecting, a port that was never opened must not throw, or the
        // test fails.
        service.withdraw("jack:BRENK:0", 1);
        service.disconnectPort("jack:BRENK:0");
    }
    // Later tests in the same process see the default JACK server again.
    qunsetenv("JACK_DEFAULT_SERVER");
}

} // namespace
