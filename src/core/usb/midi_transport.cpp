/*
 * Connects one transport to a port of the port service and makes it a member of that port's shared
 * PortConversation, through a TransportMember that turns the conversation's calls into this
 * transport's signals. Requests pass through the conversation's queue. Raw confirmed sends are
 * kept in m_rawSends by ticket until the service's sendEnded completes them. Each call to the
 * service for the held port first checks portLost(), because a lost opening's hold has already
 * ended and its id may now belong to a newer opening.
 */
#include "core/usb/midi_transport.h"

#include "core/usb/port_conversation.h"
#include "core/usb/sysex_codec.h"

#include <QCoroSignal>

namespace quirrel {

namespace detail {

// One raw send, until the port service reports its bytes gone out or not.
class PendingSend : public Completion {
public:
    // Sets `sent` only when end() succeeds; if end() fails, it returns false and leaves `sent`
    // unchanged.
    bool complete(bool value)
    {
        if (!end())
            return false;
        sent = value;
        return true;
    }

    bool sent = false;
};

// The transport as a member of its port's conversation.
class TransportMember final : public ConversationMember {
public:
    explicit TransportMember(MidiTransport& transport) : m_transport(transport) {}

    void deliverRaw(const Bytes& bytes) override { emit m_transport.rawMidiReceived(bytes); }
    void deliverPacket(const Bytes& packet) override { emit m_transport.packetReceived(packet); }
    void requestsEnded() override { m_transport.requestsEnded(); }
    // True once beginClosing() has run on the transport.
    bool closingMember() const override { return m_transport.m_pageClosed; }

private:
    MidiTransport& m_transport;
};

} // namespace detail

using detail::PendingRequest;
using detail::PendingSend;
using detail::PortConversation;

MidiTransport::MidiTransport(MidiPortService& service, QObject* parent)
    : QObject(parent), m_service(service), m_member(std::make_unique<detail::TransportMember>(*this))
{
    QObject::connect(&m_service, &MidiPortService::setupChanged, this, &MidiTransport::setupChanged);
    QObject::connect(&m_service, &MidiPortService::sendEnded, this, &MidiTransport::onSendEnded);
    QObject::connect(&m_service, &MidiPortService::connectionCut, this, [this](const QString& portId) {
        // A cut on any other port does not concern this transport.
        if (m_device && m_device->id == portId)
            emit connectionCut();
    });
    // A transport that outlives its service (one still closing when the service goes) lets go of
    // the port without calling it.
    QObject::connect(&m_service, &QObject::destroyed, this, [this] {
        // m_device is cleared first so that disconnect() makes no withdraw or disconnectPort call
        // on the service that is being destroyed.
        m_device.reset();
        disconnect();
    });
}

MidiTransport::~MidiTransport()
{
    dispose();
}

QCoro::Task<QList<MidiPort>> MidiTransport::listDevices()
{
    if (!m_service.isStarted()) {
        // The transport may be destroyed while it waits for started(); the guard then returns an
        // empty list without touching `this`.
        QPointer<MidiTransport> self(this);
        co_await qCoro(&m_service, &MidiPortService::started);
        if (!self)
            co_return {};
    }
    co_return m_service.ports();
}

QCoro::Task<void> MidiTransport::connect(MidiPort port)
{
    if (m_disposed)
        throw MidiPortError("The connection has been closed.");
    // This runs first, so a throw leaves m_device and the conversation as they were.
    m_service.connectPort(port.id); // throws when the port cannot be opened
    // A lost opening's hold ended with it (also when this very connect found its device gone).
    const bool lost = portLost();
    // Moving to another id, or reopening after the old opening was lost, fails the old requests
    // and leaves the old conversation. Reconnecting to the same live id keeps it, with its queue.
    if (m_device && (m_device->id != port.id || lost)) {
        failAll();
        m_conversation->leave(m_member.get());
        m_conversation.reset();
    }
    // The new hold is taken before the old one is released, so reconnecting to the same id counts
    // 1, 2, 1 and the port stays open throughout.
    if (m_device && !lost)
        m_service.disconnectPort(m_device->id);
    m_device = port;
    if (!m_conversation)
        m_conversation = PortConversation::join(m_service, port.id, m_member.get());
    co_return;
}

void MidiTransport::disconnect()
{
    // Cleared so that a requestsEnded() during the leave below does not call disconnect() again.
    m_closing = false;
    failAll(); // withdraws first, while the port is still held
    const bool lost = portLost(); // then its hold ended with it: the id may be another's opening now
    if (m_conversation)
        std::exchange(m_conversation, {})->leave(m_member.get());
    if (m_device && !lost)
        m_service.disconnectPort(m_device->id);
    m_device.reset();
    emit disconnected();
}

void MidiTransport::dispose()
{
    disconnect();
    m_disposed = true;
}

void MidiTransport::disposeWhenIdle()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_closing = true;
    // With requests still queued, the later requestsEnded() call does the disconnect.
    if (!m_conversation || !m_conversation->hasRequestsOf(m_member.get()))
        disconnect();
}

void MidiTransport::beginClosing()
{
    m_pageClosed = true;
    if (m_conversation)
        m_conversation->endQueuedOf(m_member.get(), true);
}

StopEnd MidiTransport::endAtStop()
{
    const StopEnd ended = m_conversation ? m_conversation->endAtStop(m_member.get()) : StopEnd{};
    // Ending at the stop can leave no request behind. Treating that as requestsEnded() lets a
    // pending disposeWhenIdle() finish.
    if (m_conversation && !m_conversation->hasRequestsOf(m_member.get()))
        requestsEnded();
    return ended;
}

void MidiTransport::requestsEnded()
{
    if (m_closing)
        disconnect();
}

QCoro::Task<std::optional<Bytes>> MidiTransport::request(Bytes packet, Millis timeout)
{
    RequestResult result = co_await ask(std::move(packet), timeout);
    co_return std::move(result.reply);
}

QCoro::Task<RequestResult> MidiTransport::ask(Bytes packet, Millis timeout)
{
    const detail::ConversationMember* owner = m_member.get();
    auto req = std::make_shared<PendingRequest>(std::move(packet), timeout, owner);
    // The flag is read at ask time, so only requests asked inside a Farewell's scope are marked.
    req->farewell = m_askingFarewells;
    // With no conversation, or once disposed, the request ends at once, unsent, with no reply.
    if (!m_conversation || m_disposed)
        detail::complete(req, std::nullopt, false);
    else
        m_conversation->enqueue(req);
    co_await req->wait();
    co_return RequestResult{std::move(req->result), req->sent};
}

bool MidiTransport::portLost() const
{
    return m_conversation && m_conversation->portLost();
}

void MidiTransport::failAll()
{
    if (m_conversation)
        m_conversation->endRequestsOf(m_member.get());
    // The map is emptied first, so a sendEnded that arrives later finds no ticket to complete.
    const auto sends = std::exchange(m_rawSends, {});
    for (auto it = sends.begin(); it != sends.end(); ++it) {
        withdrawTicket(it.key());
        detail::complete(it.value(), false);
    }
}

quint64 MidiTransport::sendToDevice(const Bytes& bytes, MidiPortService::EndReport report)
{
    // Ticket 0 means nothing was queued.
    return m_device && !portLost() ? m_service.send(m_device->id, bytes, report) : 0;
}

void MidiTransport::withdrawTicket(quint64 ticket)
{
    if (m_device && ticket && !portLost())
        m_service.withdraw(m_device->id, ticket);
}

void MidiTransport::send(const Bytes& packet)
{
    sendToDevice(SysexCodec::toMidi(packet));
}

void MidiTransport::sendRaw(const Bytes& bytes)
{
    sendToDevice(bytes);
}

QCoro::Task<bool> MidiTransport::sendRawConfirmed(CheckedMidiWire wire)
{
    auto pending = std::make_shared<PendingSend>();
    const bool empty = wire.bytes().empty();
    // The port id may be another device's opening once ours was lost.
    const bool held = m_device && !m_disposed && !portLost();
    // An empty wire on a held port gets no ticket and completes true. With no port held, it
    // completes false.
    const quint64 ticket = !held || empty
        ? 0
        : m_service.sendChecked(m_device->id, std::move(wire), MidiPortService::EndReport::AtOnce);
    if (ticket)
        m_rawSends.insert(ticket, pending);
    else
        detail::complete(pending, empty && held); // nothing to carry: all of it is out
    co_await pending->wait();
    co_return pending->sent;
}

void MidiTransport::onSendEnded(const QString& portId, quint64 ticket, bool sent)
{
    // Tickets are per port, so an end reported for another id is ignored.
    if (!m_device || portId != m_device->id)
        return;
    if (const auto pending = m_rawSends.take(ticket))
        detail::complete(pending, sent);
}

std::optional<std::size_t> MidiTransport::maxMessageSize() const
{
    return m_device ? m_service.maxMessageSize(m_device->id) : std::nullopt;
}

quint64 MidiTransport::foreignConnections() const
{
    return m_device ? m_service.foreignConnections(m_device->id) : 0;
}

} // namespace quirrel
