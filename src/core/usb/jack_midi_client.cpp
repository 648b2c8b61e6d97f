#include "core/usb/jack_midi_client.h"

#if defined(QUIRREL_HAVE_JACK)

#include "core/usb/midi_port_service.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <cstring>

namespace quirrel {

std::vector<Bytes> splitMidiMessages(const Bytes& wire)
{
    std::vector<Bytes> out;
    Bytes current;
    bool inSysex = false;
    const auto flush = [&] {
        if (!current.empty())
            out.push_back(std::move(current));
        current.clear();
    };
    for (std::uint8_t b : wire) {
        if (inSysex) {
            current.push_back(b);
            if (b == 0xF7) {
                inSysex = false;
                flush();
            }
        } else if (b >= 0x80) {
            flush();
            current.push_back(b);
            inSysex = b == 0xF0;
        } else {
            current.push_back(b);
        }
    }
    flush();
    return out;
}

namespace {

void quiet(const char*) {}

QStringList takeNames(const char** names)
{
    QStringList out;
    for (int i = 0; names && names[i]; ++i)
        out.append(QString::fromUtf8(names[i]));
    jack_free(names);
    return out;
}

MidiPortError portGone()
{
    return MidiPortError("The MIDI port is no longer available.");
}

} // namespace

std::unique_ptr<JackMidiClient> JackMidiClient::open(const char* name, Receiver receiver,
                                                     GraphChanged graphChanged, PortsChanged portsChanged)
{
    // A missing server is a normal case here, not worth a line on the console.
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    jack_status_t status{};
    jack_client_t* client = jack_client_open(name, JackNoStartServer, &status);
    if (!client)
        return nullptr;
    return std::unique_ptr<JackMidiClient>(
        new JackMidiClient(client, std::move(receiver), std::move(graphChanged), std::move(portsChanged)));
}

JackMidiClient::JackMidiClient(jack_client_t* client, Receiver receiver, GraphChanged graphChanged,
                               PortsChanged portsChanged)
    : m_client(client), m_receiver(std::move(receiver)), m_graphChanged(std::move(graphChanged)),
      m_portsChanged(std::move(portsChanged))
{
    jack_on_shutdown(m_client, &JackMidiClient::onShutdown, this);
    jack_set_process_callback(m_client, &JackMidiClient::process, this);
    jack_set_port_connect_callback(m_client, &JackMidiClient::onConnect, this);
    jack_set_port_registration_callback(m_client, &JackMidiClient::onPortRegistration, this);
}

JackMidiClient::~JackMidiClient()
{
    if (m_active && !m_gone)
        jack_deactivate(m_client);
    // Also after the server has gone: libjack then only frees the client.
    jack_client_close(m_client);
}

void JackMidiClient::onShutdown(void* self)
{
    auto* client = static_cast<JackMidiClient*>(self);
    client->m_gone = true;
    if (client->m_portsChanged)
        client->m_portsChanged();
}

void JackMidiClient::onPortRegistration(jack_port_id_t, int, void* self)
{
    auto* client = static_cast<JackMidiClient*>(self);
    if (client->m_portsChanged)
        client->m_portsChanged();
}

QStringList JackMidiClient::portsWith(unsigned long flags) const
{
    if (m_gone)
        return {};
    return takeNames(jack_get_ports(m_client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags));
}

QStringList JackMidiClient::sources() const
{
    return portsWith(JackPortIsOutput);
}

QStringList JackMidiClient::sinks() const
{
    return portsWith(JackPortIsInput);
}

void JackMidiClient::openPair(int id, const QString& source, const QString& sink)
{
    if (m_gone)
        throw portGone();
    checkEndpoints(source, sink);
    const MidiPortError cannotOpen(
        QStringLiteral("The MIDI port %1 cannot be opened.").arg(source.section(QLatin1Char(':'), 0, 0)).toStdString());
    const Pair* pair = addPair(id, source, sink);
    if (!pair)
        throw cannotOpen;
    activate();
    if (!m_active || !connectPair(*pair, source, sink)) {
        closePair(id);
        throw cannotOpen;
    }
}

// Both endpoints exist now, run the right way, and are not ours.
void JackMidiClient::checkEndpoints(const QString& source, const QString& sink) const
{
    jack_port_t* from = jack_port_by_name(m_client, source.toUtf8().constData());
    jack_port_t* to = jack_port_by_name(m_client, sink.toUtf8().constData());
    if (!from || !to || !(jack_port_flags(from) & JackPortIsOutput) || !(jack_port_flags(to) & JackPortIsInput))
        throw portGone();
    if (jack_port_is_mine(m_client, from) || jack_port_is_mine(m_client, to))
        throw MidiPortError("A port of this program cannot be opened as a device.");
}

// The pair stays where it is until closePair: only this thread adds and removes pairs.
const JackMidiClient::Pair* JackMidiClient::addPair(int id, const QString& source, const QString& sink)
{
    auto pair = std::make_unique<Pair>();
    pair->id = id;
    pair->source = source.toStdString();
    pair->sink = sink.toStdString();
    const std::string suffix = std::to_string(id);
    pair->in = jack_port_register(m_client, ("in-" + suffix).c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    pair->out = jack_port_register(m_client, ("out-" + suffix).c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (!pair->in || !pair->out) {
        unregister(pair->in, pair->out);
        return nullptr;
    }
    std::lock_guard lock(m_mutex);
    m_pairs.push_back(std::move(pair));
    return m_pairs.back().get();
}

bool JackMidiClient::connectPair(const Pair& pair, const QString& source, const QString& sink)
{
    if (jack_connect(m_client, source.toUtf8().constData(), jack_port_name(pair.in)) != 0
        || jack_connect(m_client, jack_port_name(pair.out), sink.toUtf8().constData()) != 0)
        return false;
    // jack_connect joins exactly the two names given. The server shows a new connection only
    // from its next cycle on, so what shows already must be the chosen endpoint or nothing.
    const auto onlyTo = [](jack_port_t* port, const QString& name) {
        const QStringList shown = takeNames(jack_port_get_connections(port));
        return shown.isEmpty() || shown == QStringList{name};
    };
    return onlyTo(pair.in, source) && onlyTo(pair.out, sink);
}

void JackMidiClient::closePair(int id)
{
    std::unique_ptr<Pair> pair;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_pairs.begin(); it != m_pairs.end(); ++it) {
            if ((*it)->id == id) {
                pair = std::move(*it);
                m_pairs.erase(it);
                break;
            }
        }
    }
    if (!pair)
        return;
    unregister(pair->in, pair->out);
    deactivateWhenIdle();
}

void JackMidiClient::send(int id, const Bytes& bytes)
{
    std::vector<Bytes> messages = splitMidiMessages(bytes);
    std::lock_guard lock(m_mutex);
    for (auto& pair : m_pairs) {
        if (pair->id != id || pair->cut)
            continue; // a cut pair goes nowhere, as to an unplugged device
        for (Bytes& message : messages)
            pair->outbox.push_back(std::move(message));
    }
}

// Notification thread. Connections are reported by port id, the output's first.
void JackMidiClient::onConnect(jack_port_id_t a, jack_port_id_t b, int connected, void* self)
{
    auto* client = static_cast<JackMidiClient*>(self);
    const auto name = [client](jack_port_id_t id) -> std::string {
        const jack_port_t* port = jack_port_by_id(client->m_client, id);
        const char* text = port ? jack_port_name(port) : nullptr;
        return text ? text : "";
    };
    const Connection connection{name(a), name(b)};
    if (!connection.from.empty() && !connection.to.empty())
        client->connectionChanged(connection, connected != 0);
}

// A connection to one of our ports that is not one we made (or that came back after it was cut)
// is foreign; the cut of one we made ends the pair's traffic.
void JackMidiClient::connectionChanged(const Connection& connection, bool connected)
{
    bool foreign = false;
    bool cut = false;
    {
        std::lock_guard lock(m_mutex);
        for (auto& pair : m_pairs) {
            const std::string in = jack_port_name(pair->in);
            const std::string out = jack_port_name(pair->out);
            if (connection.from != out && connection.to != in)
                continue;
            const bool ours = (connection.from == pair->source && connection.to == in)
                || (connection.from == out && connection.to == pair->sink);
            if (connected && (!ours || pair->cut)) {
                foreign = true;
            } else if (!connected && ours && !pair->cut) {
                pair->cut = cut = true;
                pair->outbox.clear();
            }
        }
        if (foreign)
            m_foreign.push_back(connection);
    }
    if ((foreign || cut) && m_graphChanged)
        m_graphChanged();
}

void JackMidiClient::removeForeignConnections()
{
    std::vector<Connection> foreign;
    {
        std::lock_guard lock(m_mutex);
        foreign.swap(m_foreign);
    }
    if (m_gone)
        return;
    for (const Connection& c : foreign)
        jack_disconnect(m_client, c.from.c_str(), c.to.c_str());
}

void JackMidiClient::unregister(jack_port_t* in, jack_port_t* out)
{
    if (m_gone)
        return;
    if (in)
        jack_port_unregister(m_client, in);
    if (out)
        jack_port_unregister(m_client, out);
}

void JackMidiClient::activate()
{
    if (!m_active && !m_gone)
        m_active = jack_activate(m_client) == 0;
}

void JackMidiClient::deactivateWhenIdle()
{
    bool idle = false;
    {
        std::lock_guard lock(m_mutex);
        idle = m_pairs.empty();
    }
    if (idle && m_active && !m_gone && jack_deactivate(m_client) == 0)
        m_active = false;
}

int JackMidiClient::process(jack_nframes_t frames, void* self)
{
    static_cast<JackMidiClient*>(self)->cycle(frames);
    return 0;
}

namespace {

// The port's connections in this cycle are exactly the one to `other`.
bool connectedOnlyTo(const jack_port_t* port, const std::string& other)
{
    return jack_port_connected(port) == 1 && jack_port_connected_to(port, other.c_str());
}

} // namespace

void JackMidiClient::cycle(jack_nframes_t frames)
{
    std::vector<std::pair<int, Bytes>> received;
    {
        // Held only briefly by the UI thread, and never over a call to the server.
        std::lock_guard lock(m_mutex);
        for (auto& pair : m_pairs) {
            void* in = jack_port_get_buffer(pair->in, frames);
            jack_nframes_t count = jack_midi_get_event_count(in);
            // What arrives while another client feeds our input may be that client's.
            if (count > 0 && (pair->cut || !connectedOnlyTo(pair->in, pair->source)))
                count = 0;
            for (jack_nframes_t i = 0; i < count; ++i) {
                jack_midi_event_t event;
                if (jack_midi_event_get(&event, in, i) == 0 && event.size > 0)
                    received.emplace_back(pair->id, Bytes(event.buffer, event.buffer + event.size));
            }

            void* out = jack_port_get_buffer(pair->out, frames);
            jack_midi_clear_buffer(out);
            // While the output leads anywhere else too, the bytes wait for the foreign
            // connection's removal; until ours shows, they wait as well.
            if (pair->outbox.empty() || !connectedOnlyTo(pair->out, pair->sink))
                continue;
            bool wroteAny = false;
            while (!pair->outbox.empty()) {
                const Bytes& message = pair->outbox.front();
                jack_midi_data_t* slot = jack_midi_event_reserve(out, 0, message.size());
                if (!slot && wroteAny)
                    break; // full: the rest goes out in the next cycle
                if (slot) {
                    std::memcpy(slot, message.data(), message.size());
                    wroteAny = true;
                }
                // A message too large for an empty buffer can never go out; it is dropped.
                pair->outbox.pop_front();
            }
        }
    }
    for (auto& [pair, bytes] : received)
        m_receiver(pair, std::move(bytes));
}

} // namespace quirrel

#endif
