#include "core/usb/midi_transport.h"

#include "core/usb/sysex_codec.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QTimer>
#include <QDebug>
#include <algorithm>
#include <coroutine>
#include <deque>
#include <map>

namespace quirrel {

namespace detail {

// Something a coroutine waits for (co_await wait()). The wait always suspends: the transport
// resumes the waiter on a later turn of the loop, never inside the call that ended it.
class Completion {
public:
    Completion() = default;
    Completion(const Completion&) = delete;
    Completion& operator=(const Completion&) = delete;
    virtual ~Completion() = default;

    bool completed = false;

    // A separate awaiter: a coroutine's promise may copy what it awaits.
    struct Wait {
        Completion* completion;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) const noexcept { completion->m_waiter = waiter; }
        void await_resume() const noexcept {}
    };
    Wait wait() { return {this}; }

    void resumeWaiter()
    {
        if (const auto waiter = std::exchange(m_waiter, {}))
            waiter.resume();
    }

protected:
    // False when it had ended already.
    bool end() { return !std::exchange(completed, true); }

private:
    std::coroutine_handle<> m_waiter;
};

// One queued request.
class PendingRequest : public Completion {
public:
    PendingRequest(Bytes p, Millis t, const MidiTransport* o) : packet(std::move(p)), timeout(t), owner(o) {}

    bool complete(std::optional<Bytes> value)
    {
        if (!end())
            return false;
        result = std::move(value);
        return true;
    }

    Bytes packet;
    Millis timeout;
    const MidiTransport* owner; // the transport that waits for it; none once it has let go
    quint64 ticket = 0;         // of the sent packet, while its bytes may still be on their way
    int tries = 0;
    quint64 foreignAtSend = 0; // other programs' connections found on the port before the send
    std::optional<Bytes> result;
};

// One raw send, until the port service reports its bytes gone out or not.
class PendingSend : public Completion {
public:
    bool complete(bool value)
    {
        if (!end())
            return false;
        sent = value;
        return true;
    }

    bool sent = false;
};

namespace {

// Ends what waits (once) and has its waiter resumed on a later turn of the loop, in the order
// they ended; it resumes even when whatever ended it is gone by then.
template <class Pending, class Value>
void complete(const std::shared_ptr<Pending>& pending, Value value)
{
    if (pending->complete(std::move(value)))
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [pending] { pending->resumeWaiter(); }, Qt::QueuedConnection);
}

// The reply command that answers a request's command; any protocol reply for another command.
bool answers(const Bytes& request, const Bytes& reply)
{
    if (reply.size() < 3 || reply[0] != 0x00 || reply[1] != 0x59)
        return false;
    if (request.size() < 3)
        return true;
    switch (request[2]) {
    case command::identify:
    case command::read: return reply[2] == request[2];
    case command::write:
    case command::erase: return reply[2] == command::reply;
    default: return true;
    }
}

} // namespace

// The one conversation with one port of one port service: the queue every transport connected to
// the port shares, the reassembly of the port's input, and the members it is delivered to.
class PortConversation : public QObject, public std::enable_shared_from_this<PortConversation> {
public:
    PortConversation(MidiPortService& service, QString portId);
    ~PortConversation() override;

    // The port's conversation, begun when it has none.
    static std::shared_ptr<PortConversation> join(MidiPortService& service, const QString& portId,
                                                  MidiTransport* member);
    void leave(MidiTransport* member);

    void enqueue(std::shared_ptr<PendingRequest> request);
    // Ends the member's requests with null. One already sent still holds the queue until its
    // reply or time-out while other members remain, so that reply is taken by none of theirs;
    // without them it is withdrawn.
    void endRequestsOf(const MidiTransport* member);
    // Ends the member's requests not yet sent; how many.
    int endQueuedOf(const MidiTransport* member);
    bool hasRequestsOf(const MidiTransport* member) const;

private:
    struct Reassembly {
        Bytes buffer;
        bool inSysex = false;
        bool overflow = false;
    };
    using Key = std::pair<const MidiPortService*, QString>;
    static std::map<Key, std::weak_ptr<PortConversation>>& registry();

    void onData(const QString& portId, const Bytes& bytes);
    void onMessage(Bytes packet);
    void startNext();
    void sendCurrent();
    void onTimeout();
    void finishCurrent(std::optional<Bytes> reply);
    void withdraw(quint64 ticket);
    std::vector<QPointer<MidiTransport>> snapshot() const;
    // Calls f for each member, also when a call lets one go: only those still joined get it.
    template <class F>
    void forEachMember(F f);

    QPointer<MidiPortService> m_service;
    const Key m_key;
    QString m_portId;
    std::vector<MidiTransport*> m_members;
    Reassembly m_reassembly;
    std::deque<std::shared_ptr<PendingRequest>> m_queue;
    std::shared_ptr<PendingRequest> m_current;
    QTimer m_timeout; // of the current request
    bool m_resuming = false; // the next request goes out once the finished one's waiter resumed
};

PortConversation::PortConversation(MidiPortService& service, QString portId)
    : m_service(&service), m_key(&service, portId), m_portId(std::move(portId))
{
    m_timeout.setSingleShot(true);
    QObject::connect(&m_timeout, &QTimer::timeout, this, &PortConversation::onTimeout);
    QObject::connect(&service, &MidiPortService::input, this, &PortConversation::onData);
}

PortConversation::~PortConversation()
{
    auto& conversations = registry();
    if (const auto it = conversations.find(m_key); it != conversations.end() && it->second.expired())
        conversations.erase(it);
}

std::map<PortConversation::Key, std::weak_ptr<PortConversation>>& PortConversation::registry()
{
    static std::map<Key, std::weak_ptr<PortConversation>> conversations;
    return conversations;
}

std::shared_ptr<PortConversation> PortConversation::join(MidiPortService& service, const QString& portId,
                                                         MidiTransport* member)
{
    std::weak_ptr<PortConversation>& slot = registry()[Key(&service, portId)];
    std::shared_ptr<PortConversation> conversation = slot.lock();
    if (!conversation) {
        conversation = std::make_shared<PortConversation>(service, portId);
        slot = conversation;
    }
    conversation->m_members.push_back(member);
    return conversation;
}

void PortConversation::leave(MidiTransport* member)
{
    endRequestsOf(member);
    std::erase(m_members, member);
}

std::vector<QPointer<MidiTransport>> PortConversation::snapshot() const
{
    return {m_members.begin(), m_members.end()};
}

template <class F>
void PortConversation::forEachMember(F f)
{
    for (const QPointer<MidiTransport>& member : snapshot())
        if (member && std::find(m_members.begin(), m_members.end(), member.data()) != m_members.end())
            f(*member);
}

void PortConversation::enqueue(std::shared_ptr<PendingRequest> request)
{
    m_queue.push_back(std::move(request));
    if (!m_current && !m_resuming)
        startNext();
}

void PortConversation::endRequestsOf(const MidiTransport* member)
{
    if (m_current && m_current->owner == member) {
        m_current->owner = nullptr;
        complete(m_current, std::nullopt);
        const bool othersRemain =
            std::any_of(m_members.begin(), m_members.end(), [member](const auto* m) { return m != member; });
        if (!othersRemain) {
            m_timeout.stop();
            withdraw(std::exchange(m_current, {})->ticket);
        }
    }
    endQueuedOf(member);
}

int PortConversation::endQueuedOf(const MidiTransport* member)
{
    int ended = 0;
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if ((*it)->owner == member) {
            complete(*it, std::nullopt);
            it = m_queue.erase(it);
            ++ended;
        } else {
            ++it;
        }
    }
    return ended;
}

bool PortConversation::hasRequestsOf(const MidiTransport* member) const
{
    return (m_current && m_current->owner == member)
        || std::any_of(m_queue.begin(), m_queue.end(), [member](const auto& r) { return r->owner == member; });
}

void PortConversation::startNext()
{
    const auto keep = shared_from_this();
    m_resuming = false;
    while (!m_current && !m_queue.empty()) {
        auto next = std::find_if(m_queue.begin(), m_queue.end(),
                                 [](const auto& r) { return r->owner && r->owner->m_first; });
        if (next == m_queue.end())
            next = m_queue.begin();
        m_current = std::move(*next);
        m_queue.erase(next);
        sendCurrent();
    }
    // A member that closes once its requests are answered goes now.
    forEachMember([this](MidiTransport& member) {
        if (!hasRequestsOf(&member))
            member.requestsEnded();
    });
}

void PortConversation::sendCurrent()
{
    PendingRequest& req = *m_current;
    ++req.tries;
    req.foreignAtSend = m_service ? m_service->foreignConnections(m_portId) : 0;
    // The time-out runs from the send.
    m_timeout.start(req.timeout);
    req.ticket = m_service ? m_service->send(m_portId, SysexCodec::toMidi(req.packet),
                                             MidiPortService::EndReport::WithNextReport)
                           : 0;
    if (!req.ticket)
        finishCurrent(std::nullopt); // nothing went out, so no answer can come
}

void PortConversation::onTimeout()
{
    if (!m_current)
        return;
    withdraw(m_current->ticket);
    // Another program's connection found meanwhile may have taken the reply with it (what comes
    // in while one exists is dropped): the same bytes to the same address are asked again.
    const bool foreign = m_service && m_service->foreignConnections(m_portId) != m_current->foreignAtSend;
    if (foreign && m_current->owner && m_current->tries < MidiTransport::requestTries) {
        qDebug() << "a request's reply may have been dropped with another program's connection to" << m_portId
                 << "- asked again";
        sendCurrent();
        return;
    }
    if (foreign)
        qDebug() << "no reply on" << m_portId << "after" << m_current->tries
                 << "tries: another program kept connecting to the port";
    finishCurrent(std::nullopt);
}

void PortConversation::finishCurrent(std::optional<Bytes> reply)
{
    auto finished = std::exchange(m_current, {});
    m_timeout.stop();
    complete(finished, std::move(reply));
    // The next request goes out after the finished one's waiter has resumed: it may end what
    // waits behind it first.
    if (!std::exchange(m_resuming, true)) {
        const std::weak_ptr<PortConversation> self = weak_from_this();
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (const auto conversation = self.lock())
                    conversation->startNext();
            },
            Qt::QueuedConnection);
    }
}

void PortConversation::withdraw(quint64 ticket)
{
    if (m_service && ticket)
        m_service->withdraw(m_portId, ticket);
}

void PortConversation::onData(const QString& portId, const Bytes& bytes)
{
    // Another port's input is another device's business: a monitor or a page must not see it.
    if (portId != m_portId)
        return;
    const auto keep = shared_from_this(); // a member may let go of the port meanwhile
    forEachMember([&bytes](MidiTransport& member) { member.deliverRaw(bytes); });

    Reassembly& r = m_reassembly;
    const auto end = bytes.end();
    for (auto it = bytes.begin(); it != end; ++it) {
        const std::uint8_t b = *it;
        if (b == SysexCodec::sysexStart) {
            r.inSysex = true;
            r.overflow = false;
            r.buffer.clear();
            r.buffer.push_back(b);
        } else if (!r.inSysex) {
            continue; // notes, clock and a stray F7 belong to the raw stream only
        } else if (b != SysexCodec::sysexEnd) {
            // The message's bytes up to its next start or end, taken at once; one that grows
            // past the bound keeps nothing more.
            const auto run = std::find_if(it, end, [](std::uint8_t x) {
                return x == SysexCodec::sysexStart || x == SysexCodec::sysexEnd;
            });
            if (!r.overflow && r.buffer.size() + static_cast<std::size_t>(run - it) > MidiTransport::maxSysexSize) {
                r.overflow = true;
                r.buffer.clear();
            }
            if (!r.overflow)
                r.buffer.insert(r.buffer.end(), it, run);
            it = run - 1; // the loop goes on at the start or end
        } else {
            r.inSysex = false;
            const bool dropped = r.overflow;
            r.buffer.push_back(b);
            Bytes packet = dropped ? Bytes{} : SysexCodec::fromMidi(r.buffer);
            r.buffer.clear();
            r.overflow = false;
            if (!dropped)
                onMessage(std::move(packet));
        }
    }
}

void PortConversation::onMessage(Bytes packet)
{
    forEachMember([&packet](MidiTransport& member) { member.deliverPacket(packet); });
    // Only the reply that answers the request ends it; the device's own messages, a probe's
    // reply or a late reply of another kind must not be taken for it.
    if (m_current && answers(m_current->packet, packet))
        finishCurrent(std::move(packet));
}

} // namespace detail

using detail::PendingRequest;
using detail::PendingSend;
using detail::PortConversation;

MidiTransport::MidiTransport(MidiPortService& service, QObject* parent)
    : QObject(parent), m_service(service)
{
    QObject::connect(&m_service, &MidiPortService::setupChanged, this, &MidiTransport::setupChanged);
    QObject::connect(&m_service, &MidiPortService::sendEnded, this, &MidiTransport::onSendEnded);
    // A transport that outlives its service (one still closing when the service goes) lets go of
    // the port without calling it.
    QObject::connect(&m_service, &QObject::destroyed, this, [this] {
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
    m_service.connectPort(port.id); // throws when the port cannot be opened
    if (m_device && m_device->id != port.id) {
        failAll();
        m_conversation->leave(this);
        m_conversation.reset();
    }
    if (m_device)
        m_service.disconnectPort(m_device->id);
    m_device = port;
    if (!m_conversation)
        m_conversation = PortConversation::join(m_service, port.id, this);
    co_return;
}

void MidiTransport::disconnect()
{
    m_closing = false;
    failAll(); // withdraws first, while the port is still held
    if (m_conversation)
        std::exchange(m_conversation, {})->leave(this);
    if (m_device)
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
    if (!m_conversation || !m_conversation->hasRequestsOf(this))
        disconnect();
}

int MidiTransport::endQueuedRequests()
{
    const int ended = m_conversation ? m_conversation->endQueuedOf(this) : 0;
    if (m_conversation && !m_conversation->hasRequestsOf(this))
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
    auto req = std::make_shared<PendingRequest>(std::move(packet), timeout, this);
    if (!m_conversation || m_disposed)
        detail::complete(req, std::nullopt);
    else
        m_conversation->enqueue(req);
    co_await req->wait();
    co_return std::move(req->result);
}

void MidiTransport::failAll()
{
    if (m_conversation)
        m_conversation->endRequestsOf(this);
    const auto sends = std::exchange(m_rawSends, {});
    for (auto it = sends.begin(); it != sends.end(); ++it) {
        withdrawTicket(it.key());
        detail::complete(it.value(), false);
    }
}

quint64 MidiTransport::sendToDevice(const Bytes& bytes, MidiPortService::EndReport report)
{
    return m_device ? m_service.send(m_device->id, bytes, report) : 0;
}

void MidiTransport::withdrawTicket(quint64 ticket)
{
    if (m_device && ticket)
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
    const quint64 ticket = m_disposed || empty || !m_device
        ? 0
        : m_service.sendChecked(m_device->id, wire, MidiPortService::EndReport::AtOnce);
    if (ticket)
        m_rawSends.insert(ticket, pending);
    else
        detail::complete(pending, empty && m_device && !m_disposed); // nothing to carry: all of it is out
    co_await pending->wait();
    co_return pending->sent;
}

void MidiTransport::onSendEnded(const QString& portId, quint64 ticket, bool sent)
{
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
