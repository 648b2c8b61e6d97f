#pragma once

#include "core/bytes.h"
#include "core/timing.h"
#include "core/usb/midi_port_service.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QCoroTask>
#include <memory>
#include <optional>
#include <vector>

namespace quirrel {

namespace detail {
class PendingSend;
class PortConversation;
class TransportMember;
}

// How a request ended: its reply, or none; and whether its bytes were handed to the port, so
// that an answer could have come (a write then may have reached the device).
struct RequestResult {
    std::optional<Bytes> reply;
    bool sent = false;
};

// What a stop's bound ended of a transport's requests not yet sent, and what it let go on.
struct StopEnd {
    int unsent = 0;          // requests ended unsent
    int farewellsUnsent = 0; // farewells ended with the write they undo, which never left
    int farewellsGoing = 0;  // farewells whose undone write may have reached the device
};

// One connection to one MIDI port: frames the program's packets as SysEx and runs requests
// strictly one after another, each with its own time-out. Every transport connected to a port
// takes part in the port's one conversation: their requests wait in one queue, and each is
// answered by its own reply, so a page still writing as it closes and a page just opened on the
// same device never take each other's replies.
class MidiTransport : public QObject {
    Q_OBJECT
public:
    // Unframed SysEx messages larger than this are dropped while they are being received.
    static constexpr std::size_t maxSysexSize = 64 * 1024;

    explicit MidiTransport(MidiPortService& service, QObject* parent = nullptr);
    ~MidiTransport() override;

    // The port service's current ports (empty when it gives none); waits for the service to
    // start.
    QCoro::Task<QList<MidiPort>> listDevices();

    // Opens the port and listens to its input. Throws MidiPortError when the port cannot be
    // opened; nothing is stored then.
    QCoro::Task<void> connect(MidiPort port);

    // Closes the port at once. Every queued or waiting request ends with null, and every raw send
    // still on its way with false, on the next turn of the event loop. What of the raw sends has
    // not left yet is withdrawn; so is the request on its way, unless another transport shares
    // the port: that request then holds the port's queue until its reply or time-out, so the
    // reply is taken by none of the others'.
    void disconnect();

    // disconnect(), and no request is accepted any more.
    void dispose();
    // No request is accepted any more; those already made still go out and are answered (each
    // within its own time-out), then the transport disconnects as dispose() does.
    void disposeWhenIdle();

    // While it lives, the transport's requests are farewells: each undoes what an earlier write
    // of the transport did at its address (a screen the device was put on). Requests are queued
    // as they are asked for, so those a call makes in its scope are marked.
    class Farewell {
    public:
        explicit Farewell(MidiTransport& transport) : m_transport(transport) { m_transport.m_askingFarewells = true; }
        Farewell(const Farewell&) = delete;
        Farewell& operator=(const Farewell&) = delete;
        ~Farewell() { m_transport.m_askingFarewells = false; }

    private:
        MidiTransport& m_transport;
    };
    // A stop's bound: ends this transport's requests that have not been sent yet with null, but
    // a farewell whose undone write may have reached the device (that write not among those
    // ended); the one on its way goes on.
    StopEnd endAtStop();
    // Its page has closed: from now on its requests go before those of the port's other
    // transports (a closing page's last writes before the first reads of a page opened after
    // it), and only its writes go: a read queued or asked for ends unsent, and one on its way is
    // not asked again. Once the device leaves a write of a closed page unanswered, every request
    // the closed pages queued on the port, and any they ask for later, ends unsent at once.
    void beginClosing();

    std::optional<MidiPort> device() const { return m_device; }

    // The first protocol reply (unframed, beginning 00 59) of the kind that answers the packet's
    // command, from this transport's own port after the packet was sent, or null at the time-out,
    // when no port is held or on any error. What of the packet has not left at the time-out is
    // withdrawn: a request that failed never reaches the device later. A request whose reply may
    // have been dropped with another program's connection to the port is asked again, up to
    // requestTries in all (a closed page's read is not). The late reply of a request that timed
    // out is never taken for a later one: a request such a reply could answer is sent once it
    // has come, or once as long again as that time-out has passed.
    QCoro::Task<std::optional<Bytes>> request(Bytes packet, Millis timeout);
    // request(), telling also whether the bytes were handed to the port. Those that can never go
    // (no port held, the port's device gone, the bytes cut off before they left) end at once,
    // unsent.
    QCoro::Task<RequestResult> ask(Bytes packet, Millis timeout);
    static constexpr int requestTries = 3;
    // The held port's device has gone: nothing is sent to it any more.
    bool portLost() const;

    // Frames and sends a packet to the held port; sends nothing when no port is held.
    void send(const Bytes& packet);
    // Sends bytes as they are to the held port; sends nothing when no port is held.
    void sendRaw(const Bytes& bytes);
    // Sends checked bytes as they are to the held port, outside the request order, and completes
    // once they have all left: true then. False when nothing was sent (no port held, its device
    // gone, or a message longer than maxMessageSize(): then none of the bytes go), or when they
    // were withdrawn, cut off by the port closing, or the transport disconnected first.
    QCoro::Task<bool> sendRawConfirmed(CheckedMidiWire wire);
    // The longest single message the held port carries; none when no port is held or the MIDI
    // system sets no limit.
    std::optional<std::size_t> maxMessageSize() const;
    // The port service's count of other programs' connections found on the held port (0 when
    // none is held): a request that failed while it grew may have lost its reply to one.
    quint64 foreignConnections() const;

signals:
    // Every complete SysEx message of the held port, unframed.
    void packetReceived(const quirrel::Bytes& packet);
    // A copy of every input packet of the held port, before reassembly.
    void rawMidiReceived(const quirrel::Bytes& bytes);
    // The port service's setup-change notices.
    void setupChanged();
    // The port was let go (disconnect, dispose, or the end of disposeWhenIdle).
    void disconnected();
    // Another program removed the held port's connection to its device (the port service's
    // connectionCut): requests end unsent until it is made again.
    void connectionCut();

private:
    friend class detail::TransportMember;
    // No request of ours is left in the port's conversation.
    void requestsEnded();
    void failAll();
    // Only a raw send that completes on its end waits for it; every other end may come later.
    quint64 sendToDevice(const Bytes& bytes,
                         MidiPortService::EndReport report = MidiPortService::EndReport::WithNextReport);
    void withdrawTicket(quint64 ticket);
    void onSendEnded(const QString& portId, quint64 ticket, bool sent);

    MidiPortService& m_service;
    std::optional<MidiPort> m_device;
    std::unique_ptr<detail::TransportMember> m_member; // what the port's conversation knows of us
    std::shared_ptr<detail::PortConversation> m_conversation; // of the held port
    QHash<quint64, std::shared_ptr<detail::PendingSend>> m_rawSends; // by ticket, until they end
    bool m_disposed = false;
    bool m_closing = false; // disposeWhenIdle: disconnect once no request of ours is left
    bool m_pageClosed = false; // beginClosing
    bool m_askingFarewells = false;
};

} // namespace quirrel
