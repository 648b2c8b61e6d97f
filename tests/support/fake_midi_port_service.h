#pragma once

#include "core/usb/midi_port_service.h"

#include <QHash>
#include <functional>

namespace quirrel::test {

// In-process port service for tests. Ports are added by the test (or by an EmulatedDevice);
// input is delivered on a later turn of the event loop, as the real backends do.
class FakeMidiPortService : public MidiPortService {
    Q_OBJECT
public:
    using Receiver = std::function<void(const Bytes&)>;

    // Adds a port; the receiver gets every byte list the program sends to it. Returns the id.
    QString addPort(const QString& name, Receiver receiver = {});
    void removePort(const QString& id);
    void renamePort(const QString& id, const QString& name);

    // Input from the port's device to the program (queued).
    void deliver(const QString& id, const Bytes& bytes);

    // A connect of this port fails from now on (another program holds it).
    void setBusy(const QString& id, bool busy);

    // Without a MIDI system nothing is listed; finding one again is a setup change, as for the
    // real service.
    void setMidiSystem(bool present);
    bool hasMidiSystem() const override { return m_midiSystem; }

    int connectCount(const QString& id) const { return m_connections.value(id); }
    int listCalls() const { return m_listCalls; }
    const QList<std::pair<QString, Bytes>>& sent() const { return m_sent; }

    QList<MidiPort> ports() override;
    void connectPort(const QString& id) override;
    void disconnectPort(const QString& id) override;
    quint64 send(const QString& id, const Bytes& bytes) override;

private:
    struct Port {
        MidiPort port;
        Receiver receiver;
        bool busy = false;
    };
    QList<Port> m_ports;
    QHash<QString, int> m_connections;
    QList<std::pair<QString, Bytes>> m_sent;
    int m_nextId = 1;
    int m_listCalls = 0;
    bool m_midiSystem = true;
    quint64 m_nextTicket = 1;
    Port* find(const QString& id);
};

} // namespace quirrel::test
