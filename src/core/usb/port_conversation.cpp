#include "core/usb/port_conversation.h"

#include "core/usb/midi_transport.h"
#include "core/usb/sysex_codec.h"

#include <QDebug>
#include <algorithm>

namespace quirrel::detail {

namespace {

std::uint8_t commandOf(const Bytes& packet)
{
    return packet.size() >= 3 ? packet[2] : 0;
}

// The reply command that answers a request's command; none: any protocol reply does.
std::optional<std::uint8_t> replyCommandOf(const Bytes& request)
{
    if (request.size() < 3)
        return std::nullopt;
    switch (commandOf(request)) {
    case command::identify:
    case command::read: return commandOf(request);
    case command::write:
    case command::erase: return command::reply;
    default: return std::nullopt;
    }
}

// The request's own bytes coming back (a port of ours fed by another of ours) are no answer.
bool answers(const Bytes& request, const Bytes& reply)
{
    if (reply.size() < 3 || reply[0] != 0x00 || reply[1] != 0x59 || reply == request)
        return false;
    const std::optional<std::uint8_t> expected = replyCommandOf(request);
    return !expected || reply[2] == *expected;
}

// One reply could end either request.
bool shareReplies(const Bytes& a, const Bytes& b)
{
    const std::optional<std::uint8_t> x = replyCommandOf(a);
    const std::optional<std::uint8_t> y = replyCommandOf(b);
    return !x || !y || *x == *y;
}

// Where a write puts its bytes: its area and address.
Bytes placeOf(const Bytes& packet)
{
    const std::size_t begin = std::min(packet.size(), SysexCodec::headerSize);
    const std::size_t end = std::min(packet.size(), SysexCodec::headerSize + 5);
    return Bytes(packet.begin() + static_cast<std::ptrdiff_t>(begin), packet.begin() + static_cast<std::ptrdiff_t>(end));
}

} // namespace

bool PendingRequest::writes() const
{
    const std::uint8_t command = commandOf(packet);
    return command == command::write || command == command::erase;
}

PortConversation::PortConversation(MidiPortService& service, QString portId)
    : m_service(&service), m_key(&service, portId), m_portId(std::move(portId))
{
    m_timeout.setObjectName(QStringLiteral("requestTimeout"));
    m_timeout.setSingleShot(true);
    QObject::connect(&m_timeout, &QTimer::timeout, this, &PortConversation::onTimeout);
    m_quiet.setSingleShot(true);
    QObject::connect(&m_quiet, &QTimer::timeout, this, [this] {
        m_lateReplies.clear();
        startNextWhenIdle();
    });
    QObject::connect(&service, &MidiPortService::input, this, &PortConversation::onData);
    QObject::connect(&service, &MidiPortService::sendEnded, this, &PortConversation::onSendEnded);
    // Direct: the service tells it before it opens the port anew for anyone else.
    QObject::connect(&service, &MidiPortService::portLost, this, &PortConversation::onPortLost);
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
                                                         ConversationMember* member)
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

std::shared_ptr<PortConversation> PortConversation::find(const MidiPortService& service, const QString& portId)
{
    const auto it = registry().find(Key(&service, portId));
    return it == registry().end() ? nullptr : it->second.lock();
}

void PortConversation::leave(ConversationMember* member)
{
    endRequestsOf(member);
    std::erase(m_members, member);
    std::erase(m_givenUp, member);
}

template <class F>
void PortConversation::forEachMember(F f)
{
    const std::vector<ConversationMember*> members = m_members;
    for (ConversationMember* member : members)
        if (std::find(m_members.begin(), m_members.end(), member) != m_members.end())
            f(*member);
}

bool PortConversation::refuses(const PendingRequest& request) const
{
    if (m_lost)
        return true;
    const ConversationMember* owner = request.owner;
    if (!owner || !owner->closingMember())
        return false;
    return !request.writes() || std::find(m_givenUp.begin(), m_givenUp.end(), owner) != m_givenUp.end();
}

void PortConversation::enqueue(std::shared_ptr<PendingRequest> request)
{
    if (refuses(*request)) {
        complete(request, std::nullopt, false);
        return;
    }
    m_queue.push_back(std::move(request));
    startNextWhenIdle();
}

void PortConversation::startNextWhenIdle()
{
    if (!m_current && !m_resuming)
        startNext();
}

void PortConversation::endRequestsOf(const ConversationMember* member)
{
    if (m_current && m_current->owner == member) {
        m_current->owner = nullptr;
        complete(m_current, std::nullopt, true);
        const bool othersRemain =
            std::any_of(m_members.begin(), m_members.end(), [member](const auto* m) { return m != member; });
        if (!othersRemain) {
            m_timeout.stop();
            withdraw(std::exchange(m_current, {})->ticket);
        }
    }
    endQueuedOf(member);
}

int PortConversation::endQueuedOf(const ConversationMember* member, bool readsOnly)
{
    int ended = 0;
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if ((*it)->owner == member && !(readsOnly && (*it)->writes())) {
            complete(*it, std::nullopt, false);
            it = m_queue.erase(it);
            ++ended;
        } else {
            ++it;
        }
    }
    return ended;
}

StopEnd PortConversation::endAtStop(const ConversationMember* member)
{
    StopEnd end;
    std::vector<Bytes> neverLeft; // the places of the member's writes ended here
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        PendingRequest& request = **it;
        if (request.owner != member) {
            ++it;
            continue;
        }
        const Bytes place = placeOf(request.packet);
        const bool undoneNeverLeft = std::find(neverLeft.begin(), neverLeft.end(), place) != neverLeft.end();
        if (request.farewell && !undoneNeverLeft) {
            ++end.farewellsGoing;
            ++it;
            continue;
        }
        ++(request.farewell ? end.farewellsUnsent : end.unsent);
        if (request.writes())
            neverLeft.push_back(place);
        complete(*it, std::nullopt, false);
        it = m_queue.erase(it);
    }
    return end;
}

bool PortConversation::hasRequestsOf(const ConversationMember* member) const
{
    return (m_current && m_current->owner == member)
        || std::any_of(m_queue.begin(), m_queue.end(), [member](const auto& r) { return r->owner == member; });
}

void PortConversation::startNext()
{
    const auto keep = shared_from_this();
    m_resuming = false;
    while (!m_current && !m_queue.empty()) {
        // A closed page's last writes go before the first reads of a page opened after it.
        auto next = std::find_if(m_queue.begin(), m_queue.end(),
                                 [](const auto& r) { return r->owner && r->owner->closingMember(); });
        if (next == m_queue.end())
            next = m_queue.begin();
        if (awaitsLateReplyFor(**next))
            break; // sent now, it could be taken as answered by the reply still to come
        m_current = std::move(*next);
        m_queue.erase(next);
        sendCurrent();
    }
    tellMembersWithoutRequests();
}

void PortConversation::tellMembersWithoutRequests()
{
    // A member that closes once its requests are answered goes now.
    forEachMember([this](ConversationMember& member) {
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
        finishCurrent(std::nullopt, false); // nothing went out, so no answer can come
}

void PortConversation::onSendEnded(const QString& portId, quint64 ticket, bool sent)
{
    if (sent || portId != m_portId)
        return;
    // Bytes that never left (the pair cut, the port closing, withdrawn at a time-out) can be
    // answered by nobody.
    if (m_current && ticket == m_current->ticket) {
        finishCurrent(std::nullopt, false);
        return;
    }
    const auto late = std::find_if(m_lateReplies.begin(), m_lateReplies.end(),
                                   [ticket](const LateReply& l) { return l.ticket == ticket; });
    if (late != m_lateReplies.end())
        forgetLateReply(late);
}

void PortConversation::onTimeout()
{
    if (!m_current)
        return;
    withdraw(m_current->ticket);
    // Another program's connection found meanwhile may have taken the reply with it (what comes
    // in while one exists is dropped): the same bytes to the same address are asked again.
    const bool foreign = m_service && m_service->foreignConnections(m_portId) != m_current->foreignAtSend;
    if (foreign && m_current->owner && !refuses(*m_current) && m_current->tries < MidiTransport::requestTries) {
        qDebug() << "a request's reply may have been dropped with another program's connection to" << m_portId
                 << "- asked again";
        sendCurrent();
        return;
    }
    if (foreign)
        qDebug() << "no reply on" << m_portId << "after" << m_current->tries
                 << "tries: another program kept connecting to the port";
    const bool closedPagesWrite = m_current->owner && m_current->owner->closingMember() && m_current->writes();
    expectLateReply(*m_current);
    finishCurrent(std::nullopt);
    if (closedPagesWrite)
        giveUpClosedPages();
}

void PortConversation::expectLateReply(const PendingRequest& timedOut)
{
    m_lateReplies.push_back({timedOut.packet, timedOut.ticket});
    // A reply later than twice its time-out is taken as never coming.
    m_quiet.start(timedOut.timeout);
}

bool PortConversation::awaitsLateReplyFor(const PendingRequest& request) const
{
    return std::any_of(m_lateReplies.begin(), m_lateReplies.end(),
                       [&request](const LateReply& late) { return shareReplies(late.request, request.packet); });
}

void PortConversation::onLateReply(const Bytes& packet)
{
    const auto late = std::find_if(m_lateReplies.begin(), m_lateReplies.end(),
                                   [&packet](const LateReply& l) { return answers(l.request, packet); });
    if (late != m_lateReplies.end())
        forgetLateReply(late);
}

void PortConversation::forgetLateReply(std::vector<LateReply>::iterator late)
{
    m_lateReplies.erase(late);
    if (m_lateReplies.empty())
        m_quiet.stop();
    startNextWhenIdle();
}

// The device left a closed page's write unanswered: it may answer nothing any more, and a page
// opened meanwhile must not wait for every write of the closed ones.
void PortConversation::giveUpClosedPages()
{
    int ended = 0;
    for (ConversationMember* member : m_members) {
        if (!member->closingMember())
            continue;
        if (std::find(m_givenUp.begin(), m_givenUp.end(), member) == m_givenUp.end())
            m_givenUp.push_back(member);
        ended += endQueuedOf(member);
    }
    qDebug() << "the device on" << m_portId << "left a closed page's write unanswered;" << ended
             << "queued requests of closed pages end unsent";
    tellMembersWithoutRequests();
}

void PortConversation::onPortLost(const QString& portId)
{
    if (portId != m_portId || m_lost)
        return;
    const auto keep = shared_from_this();
    m_lost = true;
    // Whoever opens the port from now on talks to the device found then, in a conversation of its own.
    auto& conversations = registry();
    if (const auto it = conversations.find(m_key); it != conversations.end() && it->second.lock() == keep)
        conversations.erase(it);
    m_timeout.stop();
    m_quiet.stop();
    m_lateReplies.clear();
    // The request on its way may have reached the device: it failed, rather than went unsent.
    if (m_current)
        complete(std::exchange(m_current, {}), std::nullopt, true);
    for (const auto& queued : std::exchange(m_queue, {}))
        complete(queued, std::nullopt, false);
    tellMembersWithoutRequests();
}

void PortConversation::finishCurrent(std::optional<Bytes> reply, bool sent)
{
    auto finished = std::exchange(m_current, {});
    m_timeout.stop();
    // An earlier try may have reached the device: such a request failed, rather than went unsent.
    complete(finished, std::move(reply), sent || finished->tries > 1);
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
    if (m_service && ticket && !m_lost)
        m_service->withdraw(m_portId, ticket);
}

void PortConversation::onData(const QString& portId, const Bytes& bytes)
{
    // Another port's input is another device's business: a monitor or a page must not see it.
    if (portId != m_portId || m_lost)
        return;
    const auto keep = shared_from_this(); // a member may let go of the port meanwhile
    forEachMember([&bytes](ConversationMember& member) { member.deliverRaw(bytes); });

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
    forEachMember([&packet](ConversationMember& member) { member.deliverPacket(packet); });
    // Only the reply that answers the request ends it; the device's own messages, a probe's
    // reply or a late reply of another kind must not be taken for it.
    if (m_current && answers(m_current->packet, packet))
        finishCurrent(std::move(packet));
    else
        onLateReply(packet);
}

} // namespace quirrel::detail
