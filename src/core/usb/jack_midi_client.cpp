#include "core/usb/jack_midi_client.h"

#if defined(QUIRREL_HAVE_JACK)

#include "core/timing.h"
#include "core/usb/midi_messages.h"
#include "core/usb/midi_port_service.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iterator>
#include <thread>
#include <utility>

namespace quirrel {

SpscRing::SpscRing(std::size_t bytes)
    : m_size(std::bit_ceil(bytes + 1)), m_data(std::make_unique<std::uint8_t[]>(m_size))
{
}

std::size_t SpscRing::readable() const
{
    return m_written.load(std::memory_order_acquire) - m_read.load(std::memory_order_relaxed);
}

bool SpscRing::write(const void* data, std::size_t n)
{
    if (!stage(data, n))
        return false;
    publish();
    return true;
}

void SpscRing::publish()
{
    m_written.store(m_staged, std::memory_order_release);
}

bool SpscRing::peek(void* data, std::size_t n) const
{
    if (readable() < n)
        return false;
    const std::size_t offset = m_read.load(std::memory_order_relaxed) & (m_size - 1);
    const std::size_t first = std::min(n, m_size - offset);
    auto* bytes = static_cast<std::uint8_t*>(data);
    std::copy_n(m_data.get() + offset, first, bytes);
    std::copy_n(m_data.get(), n - first, bytes + first);
    return true;
}

bool SpscRing::read(void* data, std::size_t n)
{
    if (!peek(data, n))
        return false;
    skip(n);
    return true;
}

void SpscRing::skip(std::size_t n)
{
    m_read.store(m_read.load(std::memory_order_relaxed) + n, std::memory_order_release);
}

namespace {

void quiet(const char*) {}

MidiPortError portGone()
{
    return MidiPortError("The MIDI port is no longer available.");
}

// The server did not answer a call in time (it may be stopped, or waiting for a client that died).
class ServerSilent : public MidiPortError {
public:
    ServerSilent() : MidiPortError("The MIDI system does not answer.") {}
};

// Reports of connections and of ports gone that wait for the UI thread; when more come between two
// turns of its loop, our ports' connections are read off the graph instead.
constexpr std::size_t graphReportSlots = 256;

// Input that comes faster than the UI thread takes it waits here; beyond that it is dropped.
constexpr std::size_t inputRingPortBuffers = 4;

} // namespace

JackMidiClient::Pair::Pair(std::size_t outBytes, std::size_t inBytes)
    : outRing(outBytes), inputRing(inBytes), doneRing(ticketSlots * sizeof(Ended))
{
}

JackMidiClient::Handle JackMidiClient::open(const char* name, Events events)
{
    // A missing server is a normal case here, not worth a line on the console.
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    const int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0)
        return nullptr;
    auto worker = std::make_unique<JackCallWorker>();
    const auto opened = std::make_shared<jack_client_t*>(nullptr);
    const bool answered = worker->call(
        [opened, name = std::string(name)] {
            jack_status_t status{};
            *opened = jack_client_open(name.c_str(), JackNoStartServer, &status);
        },
        timing().jackCall,
        [opened] {
            if (*opened)
                jack_client_close(*opened); // opened after we gave up on it
        });
    if (!answered || !*opened) {
        ::close(wakeFd);
        return nullptr;
    }
    return Handle(new JackMidiClient(*opened, wakeFd, std::move(events), std::move(worker)));
}

JackMidiClient::JackMidiClient(jack_client_t* client, int wakeFd, Events events,
                               std::unique_ptr<JackCallWorker> worker)
    : m_client(client),
      m_wakeFd(wakeFd),
      m_events(std::move(events)),
      m_graphReports(graphReportSlots * sizeof(GraphReport)),
      m_worker(std::move(worker))
{
    jack_on_shutdown(m_client, &JackMidiClient::onShutdown, this);
    jack_set_process_callback(m_client, &JackMidiClient::process, this);
    jack_set_port_connect_callback(m_client, &JackMidiClient::onConnect, this);
    jack_set_port_registration_callback(m_client, &JackMidiClient::onPortRegistration, this);
}

// What was queued before the close runs first; every call of the worker may use the client.
void JackMidiClient::Closer::operator()(JackMidiClient* client) const
{
    client->closeOnServer();
    if (client->m_worker->drain(timing().jackCall))
        delete client;
    else
        client->m_worker->post([client] { delete client; }); // once the server has let it go
}

void JackMidiClient::closeOnServer()
{
    m_worker->post([this] {
        // Once the server has gone, stopped or killed alike, libjack frees the client itself at
        // the next client open in the process (any client's, one that finds no server too): a
        // close after that touches freed memory. So a client of a server that has gone is
        // never called.
        if (m_gone)
            return;
        if (m_active)
            jack_deactivate(m_client);
        jack_client_close(m_client);
    });
}

// No cycle runs any more: the pairs can go, also after the server has gone.
JackMidiClient::~JackMidiClient()
{
    for (auto& slot : m_slots)
        slot.store(nullptr);
    m_pairs.clear();
    ::close(m_wakeFd);
}

void JackMidiClient::onServer(std::function<void()> call, std::function<void()> undo)
{
    if (!m_worker->call(std::move(call), timing().jackCall, std::move(undo)))
        throw ServerSilent();
}

// Any JACK thread. An eventfd write neither blocks nor allocates; it is made only once until the
// UI thread has read it.
void JackMidiClient::wake()
{
    if (m_woken.exchange(true))
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
}

// libjack allows it no more than an asynchronous signal handler may do: it sets lock-free atomics
// and writes the eventfd, both safe there. pump() tells the UI thread's listeners.
void JackMidiClient::onShutdown(void* self)
{
    static_assert(std::atomic<bool>::is_always_lock_free);
    auto* client = static_cast<JackMidiClient*>(self);
    client->m_gone = true;
    client->wake();
}

// Notification thread, as onConnect: a port that went is reported in order with the
// connections (the report tells a pair its device left); pump() tells the UI thread's listener.
void JackMidiClient::onPortRegistration(jack_port_id_t id, int registered, void* self)
{
    auto* client = static_cast<JackMidiClient*>(self);
    if (!registered)
        if (jack_port_t* port = jack_port_by_id(client->m_client, id))
            client->queueReport({GraphReport::PortGone, port, nullptr});
    client->m_portsChanged.store(true);
    client->wake();
}

QStringList JackMidiClient::portsWith(unsigned long flags) const
{
    if (m_gone)
        return {};
    // No pattern, not even the type's: libjack compiles one with regcomp(), which under a
    // multibyte locale may wait for ever on a glibc locale lock that a cancelled JACK thread left
    // held. Each port's type is read instead.
    const char** names = jack_get_ports(m_client, nullptr, nullptr, flags);
    QStringList midi;
    for (int i = 0; names && names[i]; ++i) {
        const jack_port_t* port = jack_port_by_name(m_client, names[i]);
        const char* type = port ? jack_port_type(port) : nullptr;
        if (type && std::strcmp(type, JACK_DEFAULT_MIDI_TYPE) == 0)
            midi.append(QString::fromUtf8(names[i]));
    }
    jack_free(names);
    return midi;
}

QStringList JackMidiClient::sources() const
{
    return portsWith(JackPortIsOutput);
}

QStringList JackMidiClient::sinks() const
{
    return portsWith(JackPortIsInput);
}

JackMidiClient::Pair* JackMidiClient::find(int id) const
{
    for (const auto& pair : m_pairs)
        if (pair->id == id && !pair->closing)
            return pair.get();
    return nullptr;
}

void JackMidiClient::openPair(int id, const QString& source, const QString& sink)
{
    if (m_gone)
        throw portGone();
    const MidiPortError cannotOpen(
        QStringLiteral("The MIDI port %1 cannot be opened.").arg(source.section(QLatin1Char(':'), 0, 0)).toStdString());
    if (m_worker->stuck())
        throw ServerSilent();
    Pair* pair = nullptr;
    try {
        pair = &addPair(id);
    } catch (const ServerSilent&) {
        throw;
    } catch (const std::exception&) {
        throw cannotOpen; // no room for its rings, or the server registered no port
    }
    // A connection another program makes to the new ports meanwhile (a patchbay rule does so
    // as soon as they appear) is foreign like any later one: it is removed, and nothing is sent
    // until it has gone.
    bool opened = false;
    try {
        findDevicePorts(*pair, source, sink);
        activate();
        opened = m_active && connectPair(*pair, source, sink) && publish(*pair);
    } catch (const MidiPortError&) { // the server silent, the device's ports gone or ours
        retire(*pair);
        deactivateWhenIdle();
        throw;
    }
    if (!opened) {
        retire(*pair);
        deactivateWhenIdle();
        throw cannotOpen;
    }
}

// Looked up once our ports exist: a device's port that went meanwhile may have handed its id,
// and so its handle, to one of them. Both endpoints exist now, run the right way, and are not
// ours.
void JackMidiClient::findDevicePorts(Pair& pair, const QString& source, const QString& sink) const
{
    jack_port_t* from = jack_port_by_name(m_client, source.toUtf8().constData());
    jack_port_t* to = jack_port_by_name(m_client, sink.toUtf8().constData());
    if (!from || !to || !(jack_port_flags(from) & JackPortIsOutput) || !(jack_port_flags(to) & JackPortIsInput))
        throw portGone();
    if (jack_port_is_mine(m_client, from) || jack_port_is_mine(m_client, to))
        throw MidiPortError("A port of this program cannot be opened as a device.");
    pair.source = from;
    pair.sink = to;
}

// Registered, but not yet joined to a device nor served by the cycle.
JackMidiClient::Pair& JackMidiClient::addPair(int id)
{
    const std::size_t portBuffer = jack_port_type_get_buffer_size(m_client, JACK_DEFAULT_MIDI_TYPE);
    auto pair = std::make_unique<Pair>(2 * portBuffer, inputRingPortBuffers * portBuffer);
    pair->id = id;
    const auto ports = std::make_shared<std::array<jack_port_t*, 2>>();
    onServer(
        [this, ports, suffix = std::to_string(id)] {
            (*ports)[0] = jack_port_register(m_client, ("in-" + suffix).c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
            (*ports)[1] = jack_port_register(m_client, ("out-" + suffix).c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        },
        [this, ports] { unregisterNow((*ports)[0], (*ports)[1]); }); // registered after we gave up
    pair->in = (*ports)[0];
    pair->out = (*ports)[1];
    m_pairs.push_back(std::move(pair));
    Pair& added = *m_pairs.back();
    if (!added.in || !added.out) {
        retire(added);
        throw MidiPortError("no port");
    }
    // The largest event an empty buffer takes, read off a fresh one while no cycle runs (the
    // client is inactive until its first port is open); every port of the type has the size.
    if (!m_maxEvent && !m_active)
        m_maxEvent = jack_midi_max_event_size(jack_port_get_buffer(added.out, jack_get_buffer_size(m_client)));
    added.maxMessage = m_maxEvent.value_or(0);
    return added;
}

// By the device's names, which no port of ours has: whatever handle the server gave out, a port
// of ours is never connected to another of ours.
bool JackMidiClient::connectPair(Pair& pair, const QString& source, const QString& sink)
{
    const char* out = jack_port_name(pair.out);
    const char* in = jack_port_name(pair.in);
    if (!out || !in)
        return false;
    // The output first. JACK runs a client after the clients that feed it; where connections make
    // a loop (as ours to a device and back do), the one that closes it is read a cycle late, its
    // reader running first. Closed by our input, the loop lets the device run after us: in each
    // cycle it reads what we wrote in that cycle, as does another client connected to our output
    // meanwhile, whose connection we then saw.
    const auto results = std::make_shared<std::array<int, 2>>(std::array<int, 2>{-1, -1});
    onServer([this, results, out = std::string(out), in = std::string(in), source = source.toStdString(),
              sink = sink.toStdString()] {
        (*results)[0] = jack_connect(m_client, out.c_str(), sink.c_str());
        if ((*results)[0] == 0 || (*results)[0] == EEXIST)
            (*results)[1] = jack_connect(m_client, source.c_str(), in.c_str());
    });
    // A patchbay may have made the very connection already; its report tells of it then. One we
    // make is reported after every earlier report about these handles.
    const auto joined = [](Link& link, int result) {
        if (result == 0)
            link = {false, true};
        else if (result == EEXIST)
            link.joined = true;
        return result == 0 || result == EEXIST;
    };
    return joined(pair.toDevice, (*results)[0]) && joined(pair.fromDevice, (*results)[1]);
}

bool JackMidiClient::publish(Pair& pair)
{
    for (std::size_t i = 0; i < maxPairs; ++i) {
        if (!m_slots[i].load(std::memory_order_acquire)) {
            m_slots[i].store(&pair, std::memory_order_release);
            if (m_slotsUsed.load() <= i)
                m_slotsUsed.store(i + 1, std::memory_order_release);
            pair.published = true;
            return true;
        }
    }
    return false;
}

void JackMidiClient::closePair(int id)
{
    Pair* pair = find(id);
    if (!pair)
        return;
    pair->closing.store(true, std::memory_order_release);
    pair->pending.store(true, std::memory_order_release);
    endWaiting(*pair);
    if (!pair->published || !m_active || m_gone) {
        // No cycle serves it (never published, inactive, or the server gone): it goes at once.
        for (auto& slot : m_slots)
            if (slot.load() == pair)
                slot.store(nullptr);
        pair->published = false;
    } else {
        awaitRelease(*pair);
    }
    finishClosed(m_ended);
    if (!m_ended.empty())
        wake();
}

bool JackMidiClient::isCut(int id) const
{
    const Pair* pair = find(id);
    // Its device's ports may have gone with the connections, their report still to come.
    return pair && pair->cut && !pair->deviceLeft && registered(pair->source) && registered(pair->sink);
}

bool JackMidiClient::deviceLeft(int id) const
{
    const Pair* pair = find(id);
    return pair && pair->deviceLeft;
}

// The port of the handle exists now under the name it has (another client may rename it).
bool JackMidiClient::registered(const jack_port_t* port) const
{
    const char* name = m_gone ? nullptr : jack_port_name(port);
    return name && jack_port_by_name(m_client, name) == port;
}

bool JackMidiClient::serves(int id, const QString& source, const QString& sink) const
{
    const Pair* pair = find(id);
    if (!pair || pair->deviceLeft || m_gone)
        return false;
    return jack_port_by_name(m_client, source.toUtf8().constData()) == pair->source
        && jack_port_by_name(m_client, sink.toUtf8().constData()) == pair->sink;
}

bool JackMidiClient::rejoin(int id)
{
    Pair* pair = find(id);
    if (!pair || !isCut(id))
        return pair != nullptr;
    // By handle, both ends: the device's port may have handed its id to one of ours.
    if (jack_port_is_mine(m_client, pair->source) || jack_port_is_mine(m_client, pair->sink))
        return false;
    const char* source = jack_port_name(pair->source);
    const char* sink = jack_port_name(pair->sink);
    if (!source || !sink || !connectPair(*pair, QString::fromUtf8(source), QString::fromUtf8(sink)))
        return false;
    pair->cut.store(false, std::memory_order_release);
    return true;
}

// The cycle lets go of a closing pair once it has cleared its output, normally within a period;
// one that takes longer is finished by pump(), so a stalled server never holds up the UI thread.
void JackMidiClient::awaitRelease(Pair& pair)
{
    const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    do {
        if (!served(pair)) {
            pair.published = false;
            return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    } while (std::chrono::steady_clock::now() < bound);
}

bool JackMidiClient::served(const Pair& pair) const
{
    return std::any_of(m_slots.begin(), m_slots.end(),
                       [&](const auto& slot) { return slot.load(std::memory_order_acquire) == &pair; });
}

// What has not reached the ring never goes.
void JackMidiClient::endWaiting(Pair& pair)
{
    for (const Outgoing& outgoing : pair.waiting)
        if (outgoing.slot < 0 && outgoing.ticket != 0)
            m_ended.push_back({pair.id, {}, outgoing.ticket, false});
    // One partly in the ring ends with the ring's report.
    std::erase_if(pair.waiting, [](const Outgoing& outgoing) { return outgoing.slot < 0; });
    for (Outgoing& outgoing : pair.waiting)
        outgoing.withdrawn = true;
    if (!m_ended.empty())
        wake();
}

// The closing pairs the cycle has let go of: the ring's reports are taken, what is left in it
// ends unsent, and the ports are unregistered.
void JackMidiClient::finishClosed(std::vector<PendingEvent>& events)
{
    for (auto it = m_pairs.begin(); it != m_pairs.end();) {
        Pair& pair = **it;
        if (!pair.closing || pair.published) {
            ++it;
            continue;
        }
        collect(pair, events);
        for (quint64 ticket : pair.ringTickets)
            if (ticket != 0)
                events.push_back({pair.id, {}, ticket, false});
        unregister(pair.in, pair.out);
        it = m_pairs.erase(it);
    }
    deactivateWhenIdle();
}

// A pair that never opened: nothing of it was served or reported.
void JackMidiClient::retire(Pair& pair)
{
    for (auto& slot : m_slots)
        if (slot.load() == &pair)
            slot.store(nullptr);
    unregister(pair.in, pair.out);
    std::erase_if(m_pairs, [&pair](const auto& p) { return p.get() == &pair; });
}

std::optional<std::size_t> JackMidiClient::maxMessageSize(int id) const
{
    const Pair* pair = find(id);
    if (!pair)
        return std::nullopt;
    return pair->maxMessage;
}

bool JackMidiClient::send(int id, quint64 ticket, const Bytes& bytes, bool promptEnd)
{
    std::optional<CheckedMidiWire> wire = checkedMidiWire(bytes);
    return wire && send(id, ticket, std::move(*wire), promptEnd);
}

bool JackMidiClient::send(int id, quint64 ticket, CheckedMidiWire wire, bool promptEnd)
{
    Pair* pair = find(id);
    if (!pair || wire.longest() > pair->maxMessage)
        return false;
    if (pair->cut || wire.bytes().empty()) {
        // A cut pair goes nowhere, as to an unplugged device.
        if (ticket != 0) {
            m_ended.push_back({id, {}, ticket, !pair->cut});
            wake();
        }
        return true;
    }
    pair->waiting.push_back({ticket, std::move(wire), MidiWirePlace{}});
    pair->waiting.back().prompt = promptEnd;
    topUp(*pair);
    return true;
}

void JackMidiClient::withdraw(int id, quint64 ticket)
{
    Pair* pair = find(id);
    if (!pair || ticket == 0)
        return;
    for (auto it = pair->waiting.begin(); it != pair->waiting.end(); ++it) {
        if (it->ticket != ticket)
            continue;
        if (it->slot < 0) {
            pair->waiting.erase(it);
            m_ended.push_back({id, {}, ticket, false});
            wake();
            return;
        }
        it->withdrawn = true; // its rest is never put in the ring
        break;
    }
    for (std::size_t slot = 0; slot < ticketSlots; ++slot)
        if (pair->slotTicket[slot] == ticket)
            pair->withdrawn[slot].store(ticket, std::memory_order_release);
}

quint64 JackMidiClient::foreignConnections(int id) const
{
    const Pair* pair = find(id);
    return pair ? pair->foreignSeen : 0;
}

// UI thread: writes a ticket's messages into the output ring while there is room, each after its
// header. They are staged, and published together once the fill ends.
class JackMidiClient::RingMessages final : public MidiMessageWriter {
public:
    RingMessages(SpscRing& ring, const Outgoing& outgoing) : m_ring(ring)
    {
        m_header.ticket = outgoing.ticket;
        m_header.slot = static_cast<std::uint16_t>(outgoing.slot);
        m_header.prompt = static_cast<std::uint8_t>(outgoing.prompt && outgoing.ticket != 0);
    }
    // The item written next is the ticket's last.
    void lastItem(bool last) { m_lastItem = last; }
    bool wrote() const { return m_wrote; }

    bool message(std::size_t size, bool endsItem) override
    {
        if (m_ring.writable() < sizeof m_header + size)
            return false;
        m_header.length = static_cast<std::uint32_t>(size);
        m_header.last = static_cast<std::uint8_t>(m_lastItem && endsItem);
        m_ring.stage(&m_header, sizeof m_header);
        m_wrote = true;
        return true;
    }
    void bytes(const std::uint8_t* data, std::size_t size) override { m_ring.stage(data, size); }

private:
    SpscRing& m_ring;
    OutHeader m_header;
    bool m_lastItem = false;
    bool m_wrote = false;
};

// UI thread: moves what fits into the output ring, in order. A withdrawn ticket already partly in
// the ring gets an empty last message, so the cycle reports it.
void JackMidiClient::topUp(Pair& pair)
{
    // Before anything goes in, so the cycle that takes it out sees whether more waits.
    pair.roomWanted.store(!pair.waiting.empty());
    // The wish is a store and the look at the ring's room a load, as the cycle's take is a store
    // and its look at the wish a load: with a full fence on both sides (the cycle has its own), one
    // of the two sees the other, so the room the cycle makes is never left unused.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const bool added = fillRing(pair);
    pair.outRing.publish(); // what was staged, all at once
    if (added)
        pair.pending.store(true, std::memory_order_release);
    pair.roomWanted.store(!pair.waiting.empty());
}

// True when it put anything in the ring.
bool JackMidiClient::fillRing(Pair& pair)
{
    bool added = false;
    while (!pair.waiting.empty()) {
        Outgoing& outgoing = pair.waiting.front();
        if (outgoing.slot < 0) {
            auto free = std::find(pair.slotTicket.begin(), pair.slotTicket.end(), 0);
            if (free == pair.slotTicket.end()) {
                // The slots may be held by ends the cycle reported without a wake: taken now,
                // they free their slots (and go out with the next pump).
                collect(pair, m_ended);
                if (!m_ended.empty())
                    wake();
                free = std::find(pair.slotTicket.begin(), pair.slotTicket.end(), 0);
            }
            if (free == pair.slotTicket.end())
                return added;
            outgoing.slot = static_cast<int>(free - pair.slotTicket.begin());
            // Ticket 0 is never reported, but it holds a slot until the cycle is through with it.
            *free = outgoing.ticket != 0 ? outgoing.ticket : ~quint64{0};
            pair.withdrawn[static_cast<std::size_t>(outgoing.slot)].store(0, std::memory_order_release);
            pair.ringTickets.push_back(outgoing.ticket);
        }
        const std::size_t size = outgoing.wire.bytes().size();
        RingMessages messages(pair.outRing, outgoing);
        while (outgoing.next.offset < size) {
            if (outgoing.withdrawn) {
                // Its rest never goes: an empty last message ends it.
                if (pair.outRing.writable() < sizeof(OutHeader))
                    return added;
                const OutHeader header{outgoing.ticket, 0, static_cast<std::uint16_t>(outgoing.slot), 1,
                                       static_cast<std::uint8_t>(outgoing.prompt && outgoing.ticket != 0)};
                pair.outRing.write(&header, sizeof header);
                added = true;
                break;
            }
            // JACK takes one whole message per event: each is written out in full as it goes in.
            const MidiWireItem item = midiWireItemAt(outgoing.wire, outgoing.next);
            messages.lastItem(item.next.offset == size);
            const std::optional<std::size_t> rest = writeMidiWireItem(outgoing.wire, item, outgoing.from, messages);
            if (rest) {
                outgoing.from = *rest; // the ring is full
                return added || messages.wrote();
            }
            outgoing.next = item.next;
            outgoing.from = 0;
        }
        added = added || messages.wrote();
        pair.waiting.pop_front();
    }
    return added;
}

// UI thread: the ring's reports and input of the pair.
void JackMidiClient::collect(Pair& pair, std::vector<PendingEvent>& events)
{
    Ended ended;
    while (pair.doneRing.read(&ended, sizeof ended)) {
        const quint64 held = ended.ticket != 0 ? ended.ticket : ~quint64{0};
        if (const auto slot = std::find(pair.slotTicket.begin(), pair.slotTicket.end(), held);
            slot != pair.slotTicket.end())
            *slot = 0;
        if (const auto it = std::find(pair.ringTickets.begin(), pair.ringTickets.end(), ended.ticket);
            it != pair.ringTickets.end())
            pair.ringTickets.erase(it);
        if (ended.ticket != 0)
            events.push_back({pair.id, {}, ended.ticket, ended.sent});
    }
    std::uint32_t length = 0;
    while (pair.inputRing.peek(&length, sizeof length) && pair.inputRing.readable() >= sizeof length + length) {
        pair.inputRing.skip(sizeof length);
        Bytes bytes(length);
        pair.inputRing.read(bytes.data(), length);
        if (!pair.closing)
            events.push_back({pair.id, std::move(bytes)});
    }
}

void JackMidiClient::pump()
{
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(m_wakeFd, &count, sizeof count);
    m_woken.store(false); // before looking, so what comes meanwhile wakes the thread again
    // The list of an earlier pump is reused (a receiver's nested pump takes a fresh one).
    std::vector<PendingEvent> events = std::exchange(m_spareEvents, {});
    std::move(m_ended.begin(), m_ended.end(), std::back_inserter(events));
    m_ended.clear();
    const bool portsChanged = m_portsChanged.exchange(false);
    const bool takenBefore = std::exchange(m_reportsChanged, false);
    const bool changed = handleReports() || takenBefore;
    for (const auto& pair : m_pairs) {
        collect(*pair, events);
        if (!pair->closing || !pair->published)
            continue;
        if (!served(*pair) || m_gone)
            pair->published = false;
    }
    finishClosed(events);
    for (const auto& pair : m_pairs)
        if (!pair->closing)
            topUp(*pair);
    // The receivers may send, open or close; nothing above is iterated any more.
    for (PendingEvent& event : events) {
        if (event.ticket == 0 && m_events.input)
            m_events.input(event.pair, event.input);
        else if (event.ticket != 0 && m_events.sendEnded)
            m_events.sendEnded(event.pair, event.ticket, event.sent);
    }
    if (changed && m_events.connectionsChanged)
        m_events.connectionsChanged();
    const bool goneNow = m_gone && !m_goneTold;
    m_goneTold = m_goneTold || goneNow;
    if ((portsChanged || goneNow) && m_events.portsChanged)
        m_events.portsChanged();
    events.clear();
    if (events.capacity() > m_spareEvents.capacity())
        m_spareEvents = std::move(events);
}

// Notification thread. Connections are reported by port id, the output's first; the handle of a
// port stays its own when the port is renamed.
void JackMidiClient::onConnect(jack_port_id_t a, jack_port_id_t b, int connected, void* self)
{
    auto* client = static_cast<JackMidiClient*>(self);
    client->m_graphChanges.fetch_add(1, std::memory_order_release);
    jack_port_t* from = jack_port_by_id(client->m_client, a);
    jack_port_t* to = jack_port_by_id(client->m_client, b);
    if (!from || !to || !(jack_port_is_mine(client->m_client, from) || jack_port_is_mine(client->m_client, to)))
        return;
    client->queueReport({connected ? GraphReport::Connected : GraphReport::Disconnected, from, to});
    client->wake();
}

bool JackMidiClient::takeReports()
{
    const bool changed = handleReports();
    m_reportsChanged = m_reportsChanged || changed;
    return changed;
}

// Notification thread: neither allocates nor locks. A report that finds no room is lost, and the
// UI thread then reads our ports' connections as they are.
void JackMidiClient::queueReport(const GraphReport& report)
{
    if (!m_graphReports.write(&report, sizeof report))
        m_graphReportsLost.store(true);
}

// In the server's order. A connection to one of our ports that is not one we made is foreign and
// removed.
bool JackMidiClient::handleReports()
{
    std::vector<GraphReport> reports;
    GraphReport report;
    while (m_graphReports.read(&report, sizeof report))
        reports.push_back(report);
    if (m_graphReportsLost.exchange(false))
        addConnectionsNow(reports);
    std::vector<GraphReport> foreign;
    bool changed = false;
    for (const GraphReport& report : reports) {
        for (const auto& pair : m_pairs) {
            if (pair->closing)
                continue;
            changed = (report.kind == GraphReport::PortGone ? takePortGone(*pair, report.from)
                                                            : takeConnection(*pair, report, foreign))
                || changed;
        }
    }
    if (!foreign.empty()) {
        removeForeign(foreign);
        changed = true;
    }
    return changed;
}

// Reports were lost: each port of an open pair's connections as they are now, and for each one we
// made that is missing, its removal, as if reported.
void JackMidiClient::addConnectionsNow(std::vector<GraphReport>& reports) const
{
    if (m_gone)
        return;
    const auto connectionsOf = [this](const jack_port_t* port) {
        std::vector<jack_port_t*> others;
        const char** names = jack_port_get_all_connections(m_client, port);
        for (int i = 0; names && names[i]; ++i)
            if (jack_port_t* other = jack_port_by_name(m_client, names[i]))
                others.push_back(other);
        jack_free(names);
        return others;
    };
    for (const auto& pair : m_pairs) {
        if (pair->closing)
            continue;
        const std::vector<jack_port_t*> feeding = connectionsOf(pair->in);
        const std::vector<jack_port_t*> fed = connectionsOf(pair->out);
        for (jack_port_t* other : feeding)
            reports.push_back({GraphReport::Connected, other, pair->in});
        for (jack_port_t* other : fed)
            reports.push_back({GraphReport::Connected, pair->out, other});
        if (std::find(feeding.begin(), feeding.end(), pair->source) == feeding.end())
            reports.push_back({GraphReport::Disconnected, pair->source, pair->in});
        if (std::find(fed.begin(), fed.end(), pair->sink) == fed.end())
            reports.push_back({GraphReport::Disconnected, pair->out, pair->sink});
    }
}

// A connection of ours removed cuts the pair; made again, by anyone, it joins the pair again.
bool JackMidiClient::takeConnection(Pair& pair, const GraphReport& report, std::vector<GraphReport>& foreign)
{
    const bool fromOut = report.from == pair.out;
    const bool toIn = report.to == pair.in;
    if (!fromOut && !toIn)
        return false;
    const bool ours = (fromOut && report.to == pair.sink) || (toIn && report.from == pair.source);
    if (!ours) {
        if (report.kind == GraphReport::Connected) {
            foreign.push_back(report);
            ++pair.foreignSeen;
        }
        return false;
    }
    Link& link = fromOut ? pair.toDevice : pair.fromDevice;
    const bool wasCut = pair.cut;
    if (report.kind == GraphReport::Connected) {
        link = {true, true};
        if (wasCut && !pair.deviceLeft && pair.toDevice.joined && pair.fromDevice.joined)
            pair.cut.store(false, std::memory_order_release);
    } else if (link.reported) {
        link.joined = false;
        if (!wasCut)
            cutOff(pair);
    }
    return pair.cut != wasCut;
}

bool JackMidiClient::takePortGone(Pair& pair, const jack_port_t* port)
{
    const bool sink = port == pair.sink && pair.toDevice.reported;
    const bool source = port == pair.source && pair.fromDevice.reported;
    if (pair.deviceLeft || !(sink || source))
        return false;
    pair.deviceLeft = true;
    if (!pair.cut)
        cutOff(pair);
    return true;
}

void JackMidiClient::cutOff(Pair& pair)
{
    pair.cut.store(true, std::memory_order_release);
    endWaiting(pair);
}

// Nobody waits for it. By the ports' names of the moment it runs; a port renamed between the
// look and the request is looked up once more.
void JackMidiClient::removeForeign(const std::vector<GraphReport>& foreign)
{
    if (m_gone)
        return;
    m_worker->post([this, foreign] {
        for (const GraphReport& c : foreign) {
            for (int attempt = 0; attempt < 2 && !m_gone; ++attempt) {
                const char* from = jack_port_name(c.from);
                const char* to = jack_port_name(c.to);
                if (!from || !to || jack_disconnect(m_client, from, to) == 0)
                    break;
            }
        }
    });
}

// Nobody waits for it; the worker runs it before any call that comes later.
void JackMidiClient::unregister(jack_port_t* in, jack_port_t* out)
{
    if (m_gone)
        return;
    m_worker->post([this, in, out] { unregisterNow(in, out); });
}

// On the worker.
void JackMidiClient::unregisterNow(jack_port_t* in, jack_port_t* out)
{
    if (in && !m_gone)
        jack_port_unregister(m_client, in);
    if (out && !m_gone)
        jack_port_unregister(m_client, out);
}

void JackMidiClient::activate()
{
    if (m_active || m_gone)
        return;
    const auto activated = std::make_shared<bool>(false);
    onServer([this, activated] { *activated = !m_gone && jack_activate(m_client) == 0; },
             [this, activated] {
                 if (*activated && !m_gone)
                     jack_deactivate(m_client); // activated after we gave up
             });
    m_active = *activated;
}

// Nobody waits for it.
void JackMidiClient::deactivateWhenIdle()
{
    if (!m_pairs.empty() || !m_active || m_gone)
        return;
    m_active = false;
    m_worker->post([this] {
        if (!m_gone)
            jack_deactivate(m_client);
    });
}

// ---------------------------------------------------------------------------------------------
// The process thread: no lock, no allocation, nothing but libjack, the rings and atomics.

int JackMidiClient::process(jack_nframes_t frames, void* self)
{
    static_cast<JackMidiClient*>(self)->cycle(frames);
    return 0;
}

namespace {

// The port's connections in this cycle are exactly the one to `other`, by the name `other` has
// now: another client may rename it at any time.
bool connectedOnlyTo(const jack_port_t* port, const jack_port_t* other)
{
    const char* name = jack_port_name(other);
    return name && jack_port_connected(port) == 1 && jack_port_connected_to(port, name);
}

} // namespace

void JackMidiClient::cycle(jack_nframes_t frames)
{
    bool tell = false;
    const std::uint32_t graph = m_graphChanges.load(std::memory_order_acquire);
    const std::size_t used = m_slotsUsed.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < used; ++i) {
        Pair* pair = m_slots[i].load(std::memory_order_acquire);
        if (!pair)
            continue;
        tell = receive(*pair, frames) | tell;
        // Nothing written last cycle and nothing queued: the buffer is empty and stays so.
        const bool outputWaits =
            pair->outDirty || pair->outQueued || pair->pending.load(std::memory_order_acquire);
        // The report of a change may come before the cycle that first runs the changed graph, so
        // the connections are counted in the two cycles after it; it may also come after, so a
        // cycle before it that did not count them is not known to have been alone. Else they are
        // as last counted.
        if (graph != pair->graphSeen) {
            pair->graphSeen = graph;
            pair->countsLeft = 2;
            if (!pair->countedLastCycle)
                pair->aloneLastCycle = false;
        }
        const bool count = outputWaits || pair->countsLeft > 0;
        bool alone = pair->aloneLastCycle;
        if (count) {
            alone = jack_port_connected(pair->in) == 1 && jack_port_connected(pair->out) == 1;
            pair->countsLeft -= pair->countsLeft > 0 ? 1 : 0;
        }
        if (outputWaits)
            tell = serveOutput(*pair, m_slots[i], frames) | tell;
        pair->aloneLastCycle = alone;
        pair->countedLastCycle = count;
    }
    if (tell)
        wake();
}

bool JackMidiClient::serveOutput(Pair& pair, std::atomic<Pair*>& slot, jack_nframes_t frames)
{
    if (pair.pending.load(std::memory_order_acquire))
        pair.pending.exchange(false, std::memory_order_acq_rel);
    if (pair.closing.load(std::memory_order_acquire)) {
        // Cleared once, the buffer stays empty: JACK would send its last content again.
        if (pair.outDirty)
            jack_midi_clear_buffer(jack_port_get_buffer(pair.out, frames));
        slot.store(nullptr, std::memory_order_release);
        return true;
    }
    const bool tell = transmit(pair, frames);
    pair.outQueued = pair.outRing.readable() >= sizeof(OutHeader);
    return tell;
}

bool JackMidiClient::receive(Pair& pair, jack_nframes_t frames)
{
    void* in = jack_port_get_buffer(pair.in, frames);
    const jack_nframes_t count = jack_midi_get_event_count(in);
    // What arrives while another client feeds our input may be that client's.
    if (count == 0 || pair.cut.load(std::memory_order_acquire) || !connectedOnlyTo(pair.in, pair.source))
        return false;
    bool any = false;
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, in, i) != 0 || event.size == 0)
            continue;
        const auto length = static_cast<std::uint32_t>(event.size);
        // Beyond the ring's room the UI thread has fallen behind; the event is lost, as on a
        // device's full buffer.
        if (pair.inputRing.writable() < sizeof length + length)
            continue;
        pair.inputRing.write(&length, sizeof length);
        pair.inputRing.write(event.buffer, length);
        any = true;
    }
    return any;
}

// Writes what the ring holds while our connections to the device are the pair's only ones, and
// reports each ticket as its last message is written or skipped. True when the UI thread is to
// be woken: for a prompt end, or for room when more waits to go in.
bool JackMidiClient::transmit(Pair& pair, jack_nframes_t frames)
{
    const bool queued = pair.outRing.readable() >= sizeof(OutHeader);
    if (!queued && !pair.outDirty)
        return false; // nothing written last cycle, nothing to write: the buffer is empty
    void* out = jack_port_get_buffer(pair.out, frames);
    jack_midi_clear_buffer(out);
    pair.outDirty = false;
    if (!queued)
        return false;
    const bool cut = pair.cut.load(std::memory_order_acquire);
    // While another client feeds the input, a reply to what is sent would be dropped. A client
    // whose own connections make a loop through our ports runs before us, and reads what we write
    // in the cycle after: one that was connected in the cycle before may well be again.
    const bool open = !cut && pair.aloneLastCycle && connectedOnlyTo(pair.out, pair.sink)
        && connectedOnlyTo(pair.in, pair.source);
    bool consumed = false;
    bool prompt = false;
    OutHeader header;
    while (pair.outRing.peek(&header, sizeof header) && pair.outRing.readable() >= sizeof header + header.length) {
        if (!pair.midTicket)
            pair.currentSkipped = false;
        const bool withdrawn = header.ticket != 0
            && pair.withdrawn[header.slot].load(std::memory_order_acquire) == header.ticket;
        bool skip = header.length == 0 || cut || withdrawn;
        if (!skip) {
            if (!open)
                break; // held back until the foreign connection has gone
            jack_midi_data_t* slot = jack_midi_event_reserve(out, 0, header.length);
            if (!slot && pair.outDirty)
                break; // full: the rest goes out in the next cycle
            if (slot) {
                pair.outRing.skip(sizeof header);
                pair.outRing.read(slot, header.length);
                pair.outDirty = true;
            } else {
                skip = true; // larger than an empty buffer: can never go
            }
        }
        if (skip) {
            pair.outRing.skip(sizeof header + header.length);
            pair.currentSkipped = true;
        }
        consumed = true;
        pair.midTicket = header.last == 0;
        if (header.last != 0) {
            const Ended ended{header.ticket, !pair.currentSkipped};
            pair.doneRing.write(&ended, sizeof ended);
            prompt = prompt || header.prompt != 0;
        }
    }
    if (prompt)
        return true;
    if (!consumed)
        return false;
    // Against the UI thread's wish for room, set just before it looks at the rings again (with a
    // fence of its own): one of the two sees the other.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return pair.roomWanted.load(std::memory_order_relaxed);
}

} // namespace quirrel

#endif
