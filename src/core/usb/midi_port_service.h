#pragma once

#include "core/bytes.h"
#include "core/usb/midi_messages.h"

#include <QList>
#include <QObject>
#include <QString>
#include <cstddef>
#include <optional>
#include <stdexcept>

namespace quirrel {

// One MIDI port as the port service lists it: one input and one output endpoint of a device.
struct MidiPort {
    QString id;   // unique among the listed ports; the key the program tells ports apart by
    QString name; // the device's name as the operating system shows it
    friend bool operator==(const MidiPort&, const MidiPort&) = default;
};

// The one error type of the port service; its text is fit to show to the user.
class MidiPortError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The process-wide access to the operating system's MIDI ports. All signals arrive on the UI
// thread, whatever thread the backend receives on.
class MidiPortService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The current ports; an empty list when there is no MIDI system. Never lists the service's
    // own ports.
    virtual QList<MidiPort> ports() = 0;

    // Opens the port (reference-counted: every connect needs its disconnect). Throws
    // MidiPortError, with a message in plain words, when the port is gone or cannot be opened.
    virtual void connectPort(const QString& id) = 0;

    // Releases one connect of the port; closes it with the last. Unknown ids are ignored. Not
    // for the holders of an opening that was lost (portLost()): their connects ended with it.
    virtual void disconnectPort(const QString& id) = 0;

    // How soon sendEnded() follows once a ticket's bytes have left. A sender that waits for the
    // end asks for it at once; one that does not lets it come with the service's next report
    // (input, another end), so that it costs the UI thread no wake-up of its own.
    enum class EndReport { AtOnce, WithNextReport };

    // Queues the bytes for the port with the id, or for every connected port when the id is
    // empty. Never blocks. Returns the ticket that sendEnded() reports on (to one port only), or
    // 0 when nothing is sent: no such open port, or a message longer than maxMessageSize() (then
    // none of the bytes go).
    virtual quint64 send(const QString& id, const Bytes& bytes, EndReport report) = 0;
    quint64 send(const QString& id, const Bytes& bytes) { return send(id, bytes, EndReport::AtOnce); }
    // The same for bytes a check found to be whole messages: a port that carries whole messages
    // only then need not look at them again. By default they go as any bytes do.
    virtual quint64 sendChecked(const QString& id, CheckedMidiWire wire, EndReport report)
    {
        return send(id, wire.bytes(), report);
    }

    // The longest single MIDI message (a SysEx message from F0 to F7 included) the port can
    // carry; none when the MIDI system sets no limit.
    virtual std::optional<std::size_t> maxMessageSize(const QString& /*id*/) const { return std::nullopt; }

    // Withdraws what of the ticket's bytes has not left yet: none of it goes out later, and
    // sendEnded() reports it unsent unless it had all left already.
    virtual void withdraw(const QString& /*id*/, quint64 /*ticket*/) {}

    // How many connections another program made to the open port's endpoints have been found
    // since it was opened. Each is removed at once, but what came in while it existed was dropped:
    // a reply then may have been lost. 0 where the MIDI system does not guard its connections.
    virtual quint64 foreignConnections(const QString& /*id*/) const { return 0; }

    // False while the service has not yet opened the MIDI system (the application opens it after
    // its first frame); started() follows. Until then ports() is empty and connects fail.
    virtual bool isStarted() const { return true; }

    // False while there is no MIDI system to list (not started, or none found yet): ports() is
    // empty then, and setupChanged() follows when one is found.
    virtual bool hasMidiSystem() const { return isStarted(); }

    // Why the MIDI ports cannot be used at all, in plain words (also the text connects fail
    // with); empty when nothing stands in the way.
    virtual QString unusableReason() const { return {}; }

signals:
    // The service has opened (or looked for) the MIDI system; sent once.
    void started();
    // One input packet of a connected port.
    void input(const QString& portId, const quirrel::Bytes& bytes);
    // Ports appeared or vanished, or the service connected or disconnected one.
    void setupChanged();
    // Once per ticket, after send() returned it: its bytes have all left on the port (sent), or
    // never will (withdrawn, the port closed or its connection cut). As soon as the send's
    // EndReport asks.
    void sendEnded(const QString& portId, quint64 ticket, bool sent);
    // The open port's device went away (unplugged, its ports gone, the MIDI system gone), at
    // once, before the service opens the id again: nothing more goes out or comes in on this
    // opening, and what of it was still on its way ends unsent. Every connect of it ends with it,
    // so its holders do not disconnect it: the service cannot tell which holder calls, and takes
    // every disconnect of the id for one of the opening made after. A connect of the id from now
    // on opens the device listed then.
    void portLost(const QString& portId);
    // Another program removed the open port's connection to its device while the device's ports
    // remain: until a program makes it again, or a connect of the id does, nothing goes out or
    // comes in, and what is sent ends unsent. Once per cut.
    void connectionCut(const QString& portId);
};

} // namespace quirrel
