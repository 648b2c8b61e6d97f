#pragma once

#include "core/usb/midi_port_service.h"

#include <QHash>
#include <deque>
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
    // Unplugged: holders of the open port lose it, as portLost() says.
    void removePort(const QString& id);
    // Unplugged and plugged in again at once, under the same id: holders of the open port lose
    // it; a connect from then on opens the device anew.
    void replugPort(const QString& id);
    // Unplugged (false): no longer listed, connects fail and holders of the open port lose it;
    // plugged in again (true) under the same id, as a system that names the device as before.
    void setPlugged(const QString& id, bool plugged);
    void renamePort(const QString& id, const QString& name);

    // Input from the port's device to the program (queued).
    void deliver(const QString& id, const Bytes& bytes);

    // A connect of this port fails from now on (another program holds it).
    void setBusy(const QString& id, bool busy);

    // While held, what is sent to the port waits in its queue instead of reaching the device, as
    // under JACK while a foreign connection exists. Released, the queue goes out in order.
    void holdOutput(const QString& id, bool held);
    std::size_t heldSends(const QString& id) const;
    // What the held queue holds never goes: each send ends unsent, as on a JACK port whose
    // connection was cut.
    void dropHeldSends(const QString& id);
    // Another program connected to the port, and its connection was found and removed: counted,
    // as the JACK service counts them.
    void addForeignConnection(const QString& id);
    // The longest message the port carries from now on; none: no limit. A port with a limit also
    // refuses bytes that are not whole messages, as a JACK port does.
    void setMaxMessageSize(const QString& id, std::optional<std::size_t> limit);

    // Without a MIDI system nothing is listed; finding one again is a setup change, as for the
    // real service.
    void setMidiSystem(bool present);
    bool hasMidiSystem() const override { return m_midiSystem; }
    // Why the ports cannot be used at all, as the real service says once its MIDI system has gone.
    void setUnusableReason(const QString& reason) { m_unusableReason = reason; }
    QString unusableReason() const override { return m_unusableReason; }

    int connectCount(const QString& id) const { return m_connections.value(id); }
    int listCalls() const { return m_listCalls; }
    // What reached each port's device, in order.
    const QList<std::pair<QString, Bytes>>& sent() const { return m_sent; }

    QList<MidiPort> ports() override;
    void connectPort(const QString& id) override;
    void disconnectPort(const QString& id) override;
    using MidiPortService::send;
    // Reports every end at once, whatever the sender asks.
    quint64 send(const QString& id, const Bytes& bytes, EndReport report) override;
    quint64 sendChecked(const QString& id, CheckedMidiWire wire, EndReport report) override;
    std::optional<std::size_t> maxMessageSize(const QString& id) const override;
    void withdraw(const QString& id, quint64 ticket) override;
    quint64 foreignConnections(const QString& id) const override;

private:
    struct Queued {
        quint64 ticket = 0;
        Bytes bytes;
    };
    struct Port {
        MidiPort port;
        Receiver receiver;
        bool busy = false;
        bool plugged = true;
        bool held = false;
        std::optional<std::size_t> limit;
        quint64 foreign = 0;
        std::deque<Queued> queue; // sends held back
    };
    QList<Port> m_ports;
    QHash<QString, int> m_connections;
    QList<std::pair<QString, Bytes>> m_sent;
    int m_nextId = 1;
    int m_listCalls = 0;
    bool m_midiSystem = true;
    QString m_unusableReason;
    quint64 m_nextTicket = 1;

    Port* find(const QString& id);
    const Port* find(const QString& id) const;
    quint64 sendIfItFits(const QString& id, const Bytes& bytes, const std::function<bool(std::size_t limit)>& fits);
    void handOver(Port& port, const Bytes& bytes);
    void loseOpening(const QString& id);
    // Ends the tickets of the port's held sends unsent, as a closing port does.
    void dropQueue(Port& port);
    // sendEnded, on a later turn, as a real backend tells it.
    void postEnded(const QString& id, quint64 ticket, bool sent);
};

} // namespace quirrel::test
