#include "support/fake_midi_port_service.h"

#include <QPointer>
#include <QTimer>

namespace quirrel::test {

QString FakeMidiPortService::addPort(const QString& name, Receiver receiver)
{
    const QString id = QStringLiteral("fake:%1").arg(m_nextId++);
    m_ports.append({{id, name}, std::move(receiver), false});
    emit setupChanged();
    return id;
}

void FakeMidiPortService::removePort(const QString& id)
{
    m_ports.removeIf([&](const Port& p) { return p.port.id == id; });
    m_connections.remove(id);
    emit setupChanged();
}

void FakeMidiPortService::renamePort(const QString& id, const QString& name)
{
    if (Port* p = find(id))
        p->port.name = name;
}

void FakeMidiPortService::deliver(const QString& id, const Bytes& bytes)
{
    QPointer<FakeMidiPortService> self(this);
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
    if (!m_midiSystem)
        return out;
    for (const Port& p : m_ports)
        out.append(p.port);
    return out;
}

void FakeMidiPortService::connectPort(const QString& id)
{
    Port* p = find(id);
    if (!p)
        throw MidiPortError("The MIDI port is no longer available.");
    if (p->busy)
        throw MidiPortError("The MIDI port is in use by another program.");
    ++m_connections[id];
    QTimer::singleShot(0, this, [this] { emit setupChanged(); });
}

void FakeMidiPortService::disconnectPort(const QString& id)
{
    auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    if (--it.value() <= 0)
        m_connections.erase(it);
    QTimer::singleShot(0, this, [this] { emit setupChanged(); });
}

quint64 FakeMidiPortService::send(const QString& id, const Bytes& bytes)
{
    bool any = false;
    for (Port& p : m_ports) {
        if (m_connections.value(p.port.id) > 0 && (id.isEmpty() || p.port.id == id)) {
            any = true;
            m_sent.append({p.port.id, bytes});
            if (p.receiver)
                p.receiver(bytes);
        }
    }
    if (!any || id.isEmpty())
        return 0;
    // The bytes have reached the device as soon as they are handed over; told on a later turn,
    // as a real backend tells it.
    const quint64 ticket = m_nextTicket++;
    QTimer::singleShot(0, this, [this, id, ticket] { emit sendEnded(id, ticket, true); });
    return ticket;
}

FakeMidiPortService::Port* FakeMidiPortService::find(const QString& id)
{
    for (Port& p : m_ports)
        if (p.port.id == id)
            return &p;
    return nullptr;
}

} // namespace quirrel::test
