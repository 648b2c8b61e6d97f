#pragma once

#if defined(QUIRREL_HAVE_JACK)

#include "core/bytes.h"
#include "core/usb/jack_call_worker.h"
#include "core/usb/midi_messages.h"

#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using jack_client_t = struct _jack_client;
using jack_port_t = struct _jack_port;

namespace quirrel {

// A fixed-size queue between one producer thread and one consumer thread: neither side allocates or
// locks, so the process thread may use it. Each side moves its own count with release and reads
// the other's with acquire, so the bytes behind a count are there for the side that sees it move,
// on any CPU, weakly ordered ones too.
class SpscRing {
public:
    explicit SpscRing(std::size_t bytes);
    SpscRing(const SpscRing&) = delete;
    SpscRing& operator=(const SpscRing&) = delete;

    // The consumer's.
    std::size_t readable() const;
    // The producer's. Acquire: what the consumer read from a place is done before the place is
    // written again.
    std::size_t writable() const { return m_size - (m_staged - m_read.load(std::memory_order_acquire)); }
    // Each copies exactly n bytes or, when there are fewer, nothing at all.
    bool write(const void* data, std::size_t n);
    // The producer's: as write, but the consumer sees what was staged only once it is published
    // (write publishes it too), so a run of small writes moves the shared count once.
    // In the header, so a write of a fixed size is copied in place.
    bool stage(const void* data, std::size_t n)
    {
        if (writable() < n)
            return false;
        const std::size_t offset = m_staged & (m_size - 1);
        const std::size_t before = m_size - offset; // up to the end of the buffer
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        if (n <= before) {
            std::copy_n(bytes, n, m_data.get() + offset); // unsplit: a fixed size is copied in place
        } else {
            std::copy_n(bytes, before, m_data.get() + offset);
            std::copy_n(bytes + before, n - before, m_data.get()); // the rest wraps to the start
        }
        m_staged += n;
        return true;
    }
    void publish();
    bool peek(void* data, std::size_t n) const;
    bool read(void* data, std::size_t n);
    // Drops n readable bytes.
    void skip(std::size_t n);

private:
    const std::size_t m_size; // a power of two
    const std::unique_ptr<std::uint8_t[]> m_data;
    // Bytes ever written and ever read: each only grows, by its own side.
    alignas(64) std::atomic<std::size_t> m_written{0};
    alignas(64) std::atomic<std::size_t> m_read{0};
    std::size_t m_staged = 0; // the producer's: bytes ever written, published or not
};

// The port service's one client on a JACK server. While no port is open it stays inactive, so no
// process cycle wakes it: listing reads the server's graph without one. The first open port
// activates it and the last one closed deactivates it, so one client serves every open port.
//
// The calls that wait for the server's answer (open, activate, port register, connect, and those
// nobody waits for: unregister, disconnect, deactivate, close) run on a worker thread, in order;
// the UI thread waits for an answer up to timing().jackCall. One not answered in time fails with
// "The MIDI system does not answer.", and so does every later one at once until it has ended.
// Listing reads the server's graph in shared memory and never waits for the server.
//
// libjack runs its threads with asynchronous cancellation: one cancelled while it holds a lock
// leaves it held for good. So what runs on them (the process cycle, the reports of ports and
// connections, the shutdown) takes no lock, allocates nothing and calls nothing outside libjack
// but write() on the wake-up file.
//
// Its process cycle takes no lock, allocates nothing and calls nothing outside libjack: it meets
// the UI thread only in per-pair fixed-size rings and atomics, and wakes it through wakeFd(), at
// most once a cycle and only when there is something to tell: input, the end of a ticket sent
// with a prompt end, room for what waits to go out, a closing pair let go. Other ends come with
// the next wake. pump() on the UI thread does the rest.
//
// While nothing is queued a cycle only reads each pair's input, as any client with an input does
// (a cycle that ends later more often pays for waking the server); it counts its ports'
// connections only where output waits and in the two cycles after the server reports a connection
// made or removed, so at rest the count of the cycle before is the last one taken.
//
// Its ports keep exactly the connections it made: another client's connection to one of them is
// removed (tracked by port on both ends, so a port renamed meanwhile, ours too, is still found).
// While the input is fed by anyone but its device, what comes in is dropped (it may be the
// other's); while either port has another's connection, and in the cycle after one, nothing is
// sent, so nothing reaches another device and no request leaves whose reply would be dropped. A
// device runs after us in each cycle (see connectPair), and so does any client our output feeds
// unless that client's own connections loop back into our input: such a client runs first and
// reads what we wrote in the cycle before, so one that makes both connections between two cycles,
// after two cycles without them, reads that cycle's messages before we can see it. While a
// connection it made is removed by someone else and the device's ports remain, the pair is cut:
// it neither sends nor receives until the connection is made again, by anyone. The pair's device
// has left once one of its ports is unregistered.
//
// The server's reports of connections and of ports that went are taken in the order it sent
// them. JACK gives a new port the id, and so the handle, of one that went, so a report about a
// handle may be of an earlier port: a pair believes a report of a connection's removal, or of its
// device's port going, only once it has seen the report of that connection being made.
class JackMidiClient {
public:
    struct Events {
        // On the UI thread, from pump(): bytes that came in on the pair.
        std::function<void(int pair, const Bytes& bytes)> input;
        // On the UI thread, from pump(), once per ticket given to send(): its bytes have all been
        // written out while only our connection to the device existed, or never will be.
        std::function<void(int pair, quint64 ticket, bool sent)> sendEnded;
        // On the UI thread, from pump(): another client changed our ports' connections (a
        // foreign one was removed, one we made was cut or made again), or a pair's device left.
        std::function<void()> connectionsChanged;
        // On the UI thread, from pump(), when any port came or went while the client was active,
        // and once the server has shut down: the listing may have changed.
        std::function<void()> portsChanged;
    };

    // Closes the client on the worker; the object goes once the server has let it go (at once
    // when it answers within timing().jackCall, else when it answers or goes).
    struct Closer {
        void operator()(JackMidiClient* client) const;
    };
    using Handle = std::unique_ptr<JackMidiClient, Closer>;

    // Null when no server answers (within timing().jackCall); never starts one.
    static Handle open(const char* name, Events events);
    JackMidiClient(const JackMidiClient&) = delete;
    JackMidiClient& operator=(const JackMidiClient&) = delete;

    // Readable when pump() has something to do; the UI thread watches it.
    int wakeFd() const { return m_wakeFd; }
    // Hands on what the JACK threads left for the UI thread and tops up the output rings.
    void pump();

    // The server went away, stopped or killed without a word: every port of it is gone, and
    // the client is not called into again, not even to close it.
    bool serverGone() const { return m_gone; }

    // A report of a port that came or went has reached the client and waits for pump(); the
    // server's reports reach it in their order.
    bool portsReportWaiting() const { return m_portsChanged.load(); }

    // The server tells an active client of every port that comes or goes (portsChanged), so
    // while this holds its listing need not be polled.
    bool reportsPortChanges() const { return m_active && !m_gone; }

    // Every MIDI port that sends (sources) or receives (sinks), "CLIENT:PORT", in the server's
    // order. Empty once the server is gone.
    QStringList sources() const;
    QStringList sinks() const;

    // Connects the source to a new input of ours and a new output of ours to the sink, both by
    // their names at this moment (never by a position in a listing), looked up once our ports
    // exist. Refuses ports of our own. The caller's id (unique among the open pairs) names the
    // pair. Throws MidiPortError; nothing stays open then.
    void openPair(int id, const QString& source, const QString& sink);

    // Whether another program removed a connection of the pair's while its device's ports
    // remain: it neither sends nor receives until the connection is made again.
    bool isCut(int pair) const;
    // Whether one of the pair's device's ports was unregistered: it never serves again.
    bool deviceLeft(int pair) const;
    // Whether the open pair serves the ports of these names: a device whose ports were
    // registered again under the same names is another.
    bool serves(int pair, const QString& source, const QString& sink) const;
    // Makes the cut pair's connections to its device again; false when they cannot be made.
    bool rejoin(int pair);
    // Takes the server's reports that have come in, as pump() does; true when the pairs'
    // connections changed (connectionsChanged is called with the next pump()).
    bool takeReports();

    // Stops the pair's output at once (what the cycle wrote before goes out once, nothing after
    // it), then unregisters its ports. Its tickets not yet written end unsent.
    void closePair(int pair);

    // Queues one MIDI message (or several back to back) for the pair's output, each as a JACK
    // event of its own (see midi_messages.h), under the ticket (0: none is reported). Its end
    // wakes the UI thread when promptEnd holds, else it comes with the next wake. False, and
    // nothing queued, when there is no such open pair or one of the messages is longer than
    // maxMessageSize() or the bytes are not whole messages (checkMidiWire).
    bool send(int pair, quint64 ticket, const Bytes& bytes, bool promptEnd);
    // The same for bytes already checked: nothing looks at them again but to write each message
    // out in full as it goes into the output ring.
    bool send(int pair, quint64 ticket, CheckedMidiWire wire, bool promptEnd);

    // The longest message the pair's output carries in one cycle.
    std::optional<std::size_t> maxMessageSize(int pair) const;

    // What of the ticket has not been written yet never will be.
    void withdraw(int pair, quint64 ticket);

    // The connections another client made to the pair's ports that were found so far; 0 for no
    // such open pair.
    quint64 foreignConnections(int pair) const;

private:
    static constexpr std::size_t maxPairs = 64;
    // Tickets with bytes in a pair's output ring at once; each has a withdrawal flag of its own.
    static constexpr std::size_t ticketSlots = 64;

    // Ahead of each message in an output ring.
    struct OutHeader {
        quint64 ticket = 0;
        std::uint32_t length = 0;
        std::uint16_t slot = 0;
        std::uint8_t last = 0;   // the ticket's last message
        std::uint8_t prompt = 0; // its end wakes the UI thread
    };
    struct Ended {
        quint64 ticket = 0;
        bool sent = false;
    };
    // A ticket's messages not yet in the output ring: its wire bytes as they were sent, cut into
    // messages and each written out in full as it goes in, so a send of many short messages costs
    // no more memory than those bytes, and no turn of the UI thread more than what fits.
    struct Outgoing {
        quint64 ticket = 0;
        CheckedMidiWire wire;
        MidiWirePlace next; // where the first message not yet in the ring begins
        std::size_t from = 0; // of the real-time bytes inside that message, the first not yet in it
        int slot = -1;        // held once a message of it is in the ring
        bool withdrawn = false;
        bool prompt = true;
    };
    class RingMessages;
    // One of a pair's two connections to its device, as the server's reports tell it.
    struct Link {
        bool reported = false; // its making was reported: later reports about it are its own
        bool joined = false;
    };
    struct Pair {
        Pair(std::size_t outBytes, std::size_t inBytes);
        // What every cycle reads comes first, together.
        jack_port_t* in = nullptr;
        jack_port_t* out = nullptr;
        // Set by the UI thread when it has put something in the output ring or closes the pair;
        // the cycle takes it.
        std::atomic<bool> pending{false};
        // Process thread only.
        bool outDirty = true;  // the buffer holds what was written: cleared in the next cycle
        bool outQueued = false; // the output ring held more than the last cycle could write
        bool midTicket = false;      // a message of the ticket being written has gone
        bool currentSkipped = false; // a message of it was not written
        bool aloneLastCycle = false; // each port had one connection only in the cycle before
        std::uint32_t graphSeen = 0; // m_graphChanges as the cycle last saw it
        int countsLeft = 2;          // cycles that count the connections though no output waits
        bool countedLastCycle = false;
        // More waits to go into the output ring than it or the ticket slots took: what the cycle
        // takes out wakes the UI thread. Set before the UI thread fills the ring, so the cycle
        // that takes out what it put in sees it.
        std::atomic<bool> roomWanted{false};
        std::atomic<bool> cut{false};     // a connection of ours to the device was removed and is not back
        std::atomic<bool> closing{false};
        int id = 0;
        // The device's endpoints, as connected: by port, as another client may rename them.
        jack_port_t* source = nullptr;
        jack_port_t* sink = nullptr;
        // UI thread only: our output's connection to the sink and the source's to our input.
        Link toDevice;
        Link fromDevice;
        bool deviceLeft = false; // a report said one of its ports was unregistered
        std::size_t maxMessage = 0;
        SpscRing outRing;  // UI -> process: OutHeader, then the message
        SpscRing inputRing; // process -> UI: length, then the message
        SpscRing doneRing; // process -> UI: Ended per ticket
        std::array<std::atomic<quint64>, ticketSlots> withdrawn{};
        // UI thread only.
        std::deque<Outgoing> waiting;
        std::deque<quint64> ringTickets; // with bytes in the output ring, in order
        std::array<quint64, ticketSlots> slotTicket{}; // 0: free
        bool published = false;
        quint64 foreignSeen = 0;
    };
    // As reported, by port: another client may rename any port, ours too.
    struct GraphReport {
        enum Kind { Connected, Disconnected, PortGone } kind = Connected;
        jack_port_t* from = nullptr; // the connection's output end, or the port that went
        jack_port_t* to = nullptr;
    };
    struct PendingEvent {
        int pair = 0;
        Bytes input;
        quint64 ticket = 0; // 0: an input event
        bool sent = false;
    };

    JackMidiClient(jack_client_t* client, int wakeFd, Events events, std::unique_ptr<JackCallWorker> worker);
    ~JackMidiClient();
    // Runs the call on the worker and waits for its end (see JackCallWorker::call); throws when
    // the server did not answer in time.
    void onServer(std::function<void()> call, std::function<void()> undo = {});
    void closeOnServer();
    static int process(unsigned frames, void* self);
    static void onShutdown(void* self);
    static void onConnect(unsigned a, unsigned b, int connected, void* self);
    static void onPortRegistration(unsigned port, int registered, void* self);
    void cycle(unsigned frames);
    bool receive(Pair& pair, unsigned frames);
    bool serveOutput(Pair& pair, std::atomic<Pair*>& slot, unsigned frames);
    bool transmit(Pair& pair, unsigned frames);
    void wake();
    QStringList portsWith(unsigned long flags) const;
    Pair* find(int id) const;
    Pair& addPair(int id);
    void findDevicePorts(Pair& pair, const QString& source, const QString& sink) const;
    bool publish(Pair& pair);
    void retire(Pair& pair);
    void awaitRelease(Pair& pair);
    bool served(const Pair& pair) const;
    void endWaiting(Pair& pair);
    void topUp(Pair& pair);
    bool fillRing(Pair& pair);
    void collect(Pair& pair, std::vector<PendingEvent>& events);
    bool handleReports();
    void queueReport(const GraphReport& report);
    void addConnectionsNow(std::vector<GraphReport>& reports) const;
    bool takeConnection(Pair& pair, const GraphReport& report, std::vector<GraphReport>& foreign);
    bool takePortGone(Pair& pair, const jack_port_t* port);
    void removeForeign(const std::vector<GraphReport>& foreign);
    bool registered(const jack_port_t* port) const;
    void finishClosed(std::vector<PendingEvent>& events);
    void cutOff(Pair& pair);
    bool connectPair(Pair& pair, const QString& source, const QString& sink);
    void unregister(jack_port_t* in, jack_port_t* out);
    void unregisterNow(jack_port_t* in, jack_port_t* out);
    void activate();
    void deactivateWhenIdle();

    jack_client_t* m_client;
    int m_wakeFd;
    Events m_events;
    std::atomic<bool> m_gone{false};
    bool m_goneTold = false; // UI thread only: portsChanged was called for it
    std::atomic<bool> m_woken{false}; // wakeFd() was written and not yet read
    std::atomic<std::uint32_t> m_graphChanges{0}; // connections made or removed, as reported
    bool m_active = false;
    std::optional<std::size_t> m_maxEvent; // of an empty MIDI port buffer
    std::array<std::atomic<Pair*>, maxPairs> m_slots{}; // the pairs the process cycle serves
    std::atomic<std::size_t> m_slotsUsed{0}; // no slot at or beyond it was ever taken
    std::vector<std::unique_ptr<Pair>> m_pairs; // UI thread only; closing ones until retired
    std::vector<PendingEvent> m_ended;         // UI thread only: ended outside a cycle
    std::vector<PendingEvent> m_spareEvents;   // UI thread only: pump()'s list, kept for the next
    std::atomic<bool> m_portsChanged{false}; // set by the notification thread, taken by pump()
    // Notification thread -> UI thread: a GraphReport each, in the server's order. Reports that
    // found it full are lost; pump() then reads our ports' connections as they are.
    SpscRing m_graphReports;
    std::atomic<bool> m_graphReportsLost{false};
    bool m_reportsChanged = false; // UI thread only: taken outside pump(), told with the next
    std::unique_ptr<JackCallWorker> m_worker; // runs the calls that wait for the server
};

} // namespace quirrel

#endif
