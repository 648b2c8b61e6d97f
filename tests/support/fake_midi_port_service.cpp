/*
 * Stands in for the MIDI port service in tests. Ports sit in a list with a receiver callback, plus
 * a per-id connection count and optional held output, size limit and busy flag. A send hands its
 * bytes to the port's receiver at once and reports the end with sendEnded on a later event-loop
 * turn; device output reaches the program as the input signal, also deferred. Unplugging,
 * replugging or removing a port ends its connections with portLost and ends its queued sends as
 * not sent.
 */
#include "support/fake_midi_port_service.h"

#include "core/usb/midi_messages.h"

#include <QPointer>
#include <QTimer>

namespace quirrel::test {

QString FakeMidiPortService::addPort(const QString& name, Receiver receiver)
{
    // Ids count up from m_nextId and are never reused, even after removePort.
    const QString id = QStringLiteral("fake:%1").arg(m_nextId++);
    Port port;
    port.port = {id, name};
    port.receiver = std::move(receiver);
    m_ports.append(std::move(port));
    emit setupChanged();
    return id;
}

void FakeMidiPortService::removePort(const QString& id)
{
    // Queued sends are ended as not sent before the port leaves the list.
    if (Port* p = find(id))
        dropQueue(*p);
    m_ports.removeIf([&](const Port& p) { return p.port.id == id; });
    loseOpening(id);
    emit setupChanged();
}

void FakeMidiPortService::replugPort(const QString& id)
{
    if (Port* p = find(id))
        dropQueue(*p);
    // The port stays listed, but its connections are lost, so the program has to connect again.
    loseOpening(id);
    emit setupChanged();
}

void FakeMidiPortService::setPlugged(const QString& id, bool plugged)
{
    Port* p = find(id);
    if (!p)
        return;
    p->plugged = plugged;
    if (!plugged) {
        dropQueue(*p);
        loseOpening(id);
    }
    emit setupChanged();
}

void FakeMidiPortService::dropHeldSends(const QString& id)
{
    if (Port* p = find(id))
        dropQueue(*p);
}

void FakeMidiPortService::loseOpening(const QString& id)
{
    // Every connect of the opening ends with it, as the real service's do.
    if (m_connections.take(id) > 0)
        emit portLost(id);
}

void FakeMidiPortService::renamePort(const QString& id, const QString& name)
{
    if (Port* p = find(id))
        p->port.name = name;
}

void FakeMidiPortService::deliver(const QString& id, const Bytes& bytes)
{
    QPointer<FakeMidiPortService> self(this);
    // The connection is checked at delivery time, not at call time; the QPointer skips delivery if
    // the service is gone by then.
    QTimer::singleShot(0, this, [self, id, bytes] {
        if (self && self->m_connections.value(id) > 0)
            emit self->input(id, bytes);
    });
}

void FakeMidiPortService::setBusy(const QString& id, bool busy)
{
    if (Port* p = find(id))
        p->busy = busy;
}

void FakeMidiPortService::holdOutput(const QString& id, bool held)
{
    Port* p = find(id);
    if (!p)
        return;
    p->held = held;
    // A receiver may send again (a device answering at once); what it sends queues behind.
    while (!p->held && !p->queue.empty()) {
        Queued next = std::move(p->queue.front());
        p->queue.pop_front();
        handOver(*p, next.bytes);
        postEnded(id, next.ticket, true);
        p = find(id);
        if (!p)
            return;
    }
}

std::size_t FakeMidiPortService::heldSends(const QString& id) const
{
    const Port* p = find(id);
    return p ? p->queue.size() : 0;
}

void FakeMidiPortService::addForeignConnection(const QString& id)
{
    if (Port* p = find(id))
        ++p->foreign;
}

void FakeMidiPortService::setMaxMessageSize(const QString& id, std::optional<std::size_t> limit)
{
    if (Port* p = find(id))
        p->limit = limit;
}

void FakeMidiPortService::setMidiSystem(bool present)
{
    m_midiSystem = present;
    if (present)
        emit setupChanged();
}

QList<MidiPort> FakeMidiPortService::ports()
{
    ++m_listCalls;
    QList<MidiPort> out;
    // Without a MIDI system the list is empty, but the call is still counted.
    if (!m_midiSystem)
        return out;
    for (const Port& p : m_ports)
        if (p.plugged)
            out.append(p.port);
    return out;
}

void FakeMidiPortService::connectPort(const QString& id)
{
    Port* p = find(id);
    // An unplugged port is treated like a missing one.
    if (!p || !p->plugged)
        throw MidiPortError("The MIDI port is no longer available.");
    if (p->busy)
        throw MidiPortError("The MIDI port is in use by another program.");
    // Connections are counted per id, and each connect needs its own disconnect; setupChanged is
    // deferred to a later event-loop turn.
    ++m_connections[id];
    QTimer::singleShot(0, this, [this] { emit setupChanged(); });
}

void FakeMidiPortService::disconnectPort(const QString& id)
{
    auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    // Only the last disconnect closes the port and drops its queued sends.
    if (--it.value() <= 0) {
        m_connections.erase(it);
        if (Port* p = find(id))
            dropQueue(*p); // a closed port sends nothing more
    }
    QTimer::singleShot(0, this, [this] { emit setupChanged(); });
}

namespace {

// As a JACK port, which carries whole messages only, each at most as long as its limit.
bool carries(const Bytes& bytes, std::size_t limit)
{
    const MidiWireCheck check = checkMidiWire(bytes);
    // A message is accepted only if checkMidiWire reports no fault and its longest message fits
    // the limit.
    return check.fault.isEmpty() && check.longest <= limit;
}

} // namespace

quint64 FakeMidiPortService::send(const QString& id, const Bytes& bytes, EndReport)
{
    return sendIfItFits(id, bytes, [&bytes](std::size_t limit) { return carries(bytes, limit); });
}

// As a JACK port, which does not look at checked bytes again.
quint64 FakeMidiPortService::sendChecked(const QString& id, CheckedMidiWire wire, EndReport)
{
    return sendIfItFits(id, wire.bytes(), [&wire](std::size_t limit) { return wire.longest() <= limit; });
}

quint64 FakeMidiPortService::sendIfItFits(const QString& id, const Bytes& bytes,
                                          const std::function<bool(std::size_t limit)>& fits)
{
    // An empty id broadcasts to every connected port, with no limit check, holding or ticket, and
    // returns 0.
    if (id.isEmpty()) {
        for (Port& p : m_ports)
            if (m_connections.value(p.port.id) > 0)
                handOver(p, bytes);
        return 0;
    }
    Port* p = find(id);
    if (!p || m_connections.value(id) <= 0)
        return 0;
    if (p->limit && !fits(*p->limit))
        return 0;
    const quint64 ticket = m_nextTicket++;
    // A held send waits in the queue and ends later through holdOutput, withdraw or dropQueue.
    if (p->held) {
        p->queue.push_back({ticket, bytes});
        return ticket;
    }
    handOver(*p, bytes);
    postEnded(id, ticket, true);
    return ticket;
}

std::optional<std::size_t> FakeMidiPortService::maxMessageSize(const QString& id) const
{
    const Port* p = find(id);
    return p ? p->limit : std::nullopt;
}

quint64 FakeMidiPortService::foreignConnections(const QString& id) const
{
    const Port* p = find(id);
    return p ? p->foreign : 0;
}

void FakeMidiPortService::withdraw(const QString& id, quint64 ticket)
{
    Port* p = find(id);
    if (!p)
        return;
    const auto it = std::find_if(p->queue.begin(), p->queue.end(), [ticket](const Queued& q) { return q.ticket == ticket; });
    if (it == p->queue.end())
        return; // gone out already, or ended
    p->queue.erase(it);
    postEnded(id, ticket, false);
}

void FakeMidiPortService::handOver(Port& port, const Bytes& bytes)
{
    // m_sent records each handed-over message, even on ports without a receiver.
    m_sent.append({port.port.id, bytes});
    if (port.receiver)
        port.receiver(bytes); // may add or remove ports: port is not used after this
}

void FakeMidiPortService::dropQueue(Port& port)
{
    for (const Queued& q : port.queue)
        postEnded(port.port.id, q.ticket, false);
    port.queue.clear();
}

void FakeMidiPortService::postEnded(const QString& id, quint64 ticket, bool sent)
{
    // Deferred so the caller has its ticket before the matching sendEnded arrives.
    QTimer::singleShot(0, this, [this, id, ticket, sent] { emit sendEnded(id, ticket, sent); });
}

FakeMidiPortService::Port* FakeMidiPortService::find(const QString& id)
{
    for (Port& p : m_ports)
        if (p.port.id == id)
            return &p;
    return nullptr;
}

const FakeMidiPortService::Port* FakeMidiPortService::find(const QString& id) const
{
    for (const Port& p : m_ports)
        if (p.port.id == id)
            return &p;
    return nullptr;
}

} // namespace quirrel::test
