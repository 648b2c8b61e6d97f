#pragma once

#if defined(QUIRREL_HAVE_JACK)

#include "core/bytes.h"

#include <QStringList>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

using jack_client_t = struct _jack_client;
using jack_port_t = struct _jack_port;

namespace quirrel {

// The port service's one client on a JACK server. While no port is open it stays inactive, so no
// process cycle wakes it: listing reads the server's graph without one. The first open port
// activates it and the last one closed deactivates it, so one client serves every open port.
class JackMidiClient {
public:
    // Runs on JACK's process thread, with the pair the bytes came in on.
    using Receiver = std::function<void(int pair, Bytes bytes)>;

    // Null when no server answers; never starts one.
    static std::unique_ptr<JackMidiClient> open(const char* name, Receiver receiver);
    ~JackMidiClient();
    JackMidiClient(const JackMidiClient&) = delete;
    JackMidiClient& operator=(const JackMidiClient&) = delete;

    // The server went away; every port of it is gone.
    bool serverGone() const { return m_gone; }

    // Every MIDI port that sends (sources) or receives (sinks), "CLIENT:PORT", in the server's
    // order. Empty once the server is gone.
    QStringList sources() const;
    QStringList sinks() const;

    // Connects the source to a new input of ours and a new output of ours to the sink, both by
    // their names at this moment (never by a position in a listing), and checks that neither of
    // our ports leads anywhere else. Refuses ports of our own. The caller's id (unique among the open pairs)
    // names the pair. Throws MidiPortError; nothing stays open then.
    void openPair(int id, const QString& source, const QString& sink);

    // Closes the pair's two ports; what is still queued for it is dropped.
    void closePair(int pair);

    // Queues one MIDI message (or several back to back) for the pair's output.
    void send(int pair, const Bytes& bytes);

private:
    struct Pair {
        int id = 0;
        jack_port_t* in = nullptr;
        jack_port_t* out = nullptr;
        std::deque<Bytes> outbox;
    };

    JackMidiClient(jack_client_t* client, Receiver receiver);
    static int process(unsigned frames, void* self);
    static void onShutdown(void* self);
    void cycle(unsigned frames);
    QStringList portsWith(unsigned long flags) const;
    void checkEndpoints(const QString& source, const QString& sink) const;
    const Pair* addPair(int id);
    bool connectPair(const Pair& pair, const QString& source, const QString& sink);
    void unregister(jack_port_t* in, jack_port_t* out);
    void activate();
    void deactivateWhenIdle();

    jack_client_t* m_client;
    Receiver m_receiver;
    std::atomic<bool> m_gone{false};
    bool m_active = false;
    std::mutex m_mutex; // guards m_pairs; never held over a call to the server
    std::vector<std::unique_ptr<Pair>> m_pairs;
};

// Splits wire bytes into single MIDI messages (SysEx from F0 to F7, other messages from their
// status byte), as JACK carries one message per event.
std::vector<Bytes> splitMidiMessages(const Bytes& wire);

} // namespace quirrel

#endif
