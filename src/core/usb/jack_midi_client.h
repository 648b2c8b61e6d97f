#pragma once

#if defined(QUIRREL_HAVE_JACK)

#include "core/bytes.h"

#include <QStringList>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using jack_client_t = struct _jack_client;
using jack_port_t = struct _jack_port;

namespace quirrel {

// The port service's one client on a JACK server. While no port is open it stays inactive, so no
// process cycle wakes it: listing reads the server's graph without one. The first open port
// activates it and the last one closed deactivates it, so one client serves every open port.
//
// Its ports keep exactly the connections it made: another client's connection to one of them is
// queued for removal, and while an output leads anywhere but its device nothing is sent on it
// (input is dropped likewise). Once a connection it made is removed by someone else, the pair
// neither sends nor receives again, as if the device had been unplugged.
class JackMidiClient {
public:
    // Runs on JACK's process thread, with the pair the bytes came in on.
    using Receiver = std::function<void(int pair, Bytes bytes)>;
    // Runs on JACK's notification thread when another client changed our ports' connections: a
    // foreign connection waits for removeForeignConnections(), or one we made was cut.
    using GraphChanged = std::function<void()>;
    // Runs on a JACK thread while the client is active, when any port came or went or the server
    // shut down: the listing may have changed.
    using PortsChanged = std::function<void()>;

    // Null when no server answers; never starts one.
    static std::unique_ptr<JackMidiClient> open(const char* name, Receiver receiver,
                                                GraphChanged graphChanged = {},
                                                PortsChanged portsChanged = {});
    ~JackMidiClient();
    JackMidiClient(const JackMidiClient&) = delete;
    JackMidiClient& operator=(const JackMidiClient&) = delete;

    // The server went away; every port of it is gone.
    bool serverGone() const { return m_gone; }

    // The server tells an active client of every port that comes or goes (PortsChanged), so
    // while this holds its listing need not be polled.
    bool reportsPortChanges() const { return m_active && !m_gone; }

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

    // Removes the connections that other clients made to our ports since the last call. Not on
    // a JACK thread: the server is asked to disconnect.
    void removeForeignConnections();

private:
    struct Pair {
        int id = 0;
        jack_port_t* in = nullptr;
        jack_port_t* out = nullptr;
        std::string source; // the device's endpoints, as connected
        std::string sink;
        bool cut = false;   // a connection we made was removed by someone else
        std::deque<Bytes> outbox;
    };
    struct Connection {
        std::string from;
        std::string to;
    };

    JackMidiClient(jack_client_t* client, Receiver receiver, GraphChanged graphChanged, PortsChanged portsChanged);
    static int process(unsigned frames, void* self);
    static void onShutdown(void* self);
    static void onConnect(unsigned a, unsigned b, int connected, void* self);
    static void onPortRegistration(unsigned port, int registered, void* self);
    void connectionChanged(const Connection& connection, bool connected);
    void cycle(unsigned frames);
    QStringList portsWith(unsigned long flags) const;
    void checkEndpoints(const QString& source, const QString& sink) const;
    const Pair* addPair(int id, const QString& source, const QString& sink);
    bool connectPair(const Pair& pair, const QString& source, const QString& sink);
    void unregister(jack_port_t* in, jack_port_t* out);
    void activate();
    void deactivateWhenIdle();

    jack_client_t* m_client;
    Receiver m_receiver;
    GraphChanged m_graphChanged;
    PortsChanged m_portsChanged;
    std::atomic<bool> m_gone{false};
    bool m_active = false;
    std::mutex m_mutex; // guards m_pairs and m_foreign; never held over a call to the server
    std::vector<std::unique_ptr<Pair>> m_pairs;
    std::vector<Connection> m_foreign; // waiting for removal
};

// Splits wire bytes into single MIDI messages (SysEx from F0 to F7, other messages from their
// status byte), as JACK carries one message per event.
std::vector<Bytes> splitMidiMessages(const Bytes& wire);

} // namespace quirrel

#endif
