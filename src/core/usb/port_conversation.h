#pragma once

// The one conversation with one device port, shared by every transport connected to it. Only
// midi_transport.cpp (and the tests that drive a request's time-out) use it.

#include "core/bytes.h"
#include "core/timing.h"
#include "core/usb/midi_port_service.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <coroutine>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quirrel {
struct StopEnd;
}

namespace quirrel::detail {

// Something a coroutine waits for (co_await wait()). The wait always suspends: it is resumed on a
// later turn of the loop, never inside the call that ended it.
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

// Ends what waits (once) and has its waiter resumed on a later turn of the loop, in the order
// they ended; it resumes even when whatever ended it is gone by then.
template <class Pending, class... Values>
void complete(const std::shared_ptr<Pending>& pending, Values... values)
{
    if (pending->complete(std::move(values)...))
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [pending] { pending->resumeWaiter(); }, Qt::QueuedConnection);
}

// What a conversation needs of a transport that takes part in it.
class ConversationMember {
public:
    virtual void deliverRaw(const Bytes& bytes) = 0;
    virtual void deliverPacket(const Bytes& packet) = 0;
    // No request of the member's is left in the conversation.
    virtual void requestsEnded() = 0;
    // A closed page's: its requests go before the others', and it sends no more reads.
    virtual bool closingMember() const = 0;

protected:
    ~ConversationMember() = default;
};

// One request in a conversation's queue.
class PendingRequest : public Completion {
public:
    PendingRequest(Bytes p, Millis t, const ConversationMember* o) : packet(std::move(p)), timeout(t), owner(o) {}

    bool complete(std::optional<Bytes> value, bool wasSent)
    {
        if (!end())
            return false;
        result = std::move(value);
        sent = wasSent;
        return true;
    }

    // A write, a commit or an erase: what a closed page may still send.
    bool writes() const;

    Bytes packet;
    Millis timeout;
    const ConversationMember* owner; // the member that waits for it; none once it has let go
    quint64 ticket = 0;              // of the sent packet, while its bytes may still be on their way
    int tries = 0;
    quint64 foreignAtSend = 0; // other programs' connections found on the port before this try
    std::optional<Bytes> result;
    bool sent = false; // its bytes were handed to the port: an answer could have come
    // It undoes what an earlier write of its owner to the same address did to the device.
    bool farewell = false;
};

// The one conversation with one port of one port service: the queue every member shares, the
// reassembly of the port's input, and the members it is delivered to. Once the port's device has
// gone, nothing more goes out or is taken, every request ends at once, and a member that joins
// the port afterwards begins a new conversation.
class PortConversation : public QObject, public std::enable_shared_from_this<PortConversation> {
public:
    PortConversation(MidiPortService& service, QString portId);
    ~PortConversation() override;

    // The port's conversation, begun when it has none.
    static std::shared_ptr<PortConversation> join(MidiPortService& service, const QString& portId,
                                                  ConversationMember* member);
    // The port's conversation, or null when it has none.
    static std::shared_ptr<PortConversation> find(const MidiPortService& service, const QString& portId);
    void leave(ConversationMember* member);

    // Ends it unsent at once when it can never go: the port gone, or its owner a closed page
    // whose device left a write unanswered, or a closed page's read.
    void enqueue(std::shared_ptr<PendingRequest> request);
    // Ends the member's requests with null. One already sent still holds the queue until its
    // reply or time-out while other members remain, so that reply is taken by none of theirs;
    // without them it is withdrawn.
    void endRequestsOf(const ConversationMember* member);
    // Ends the member's requests not yet sent (only its reads, with readsOnly); how many.
    int endQueuedOf(const ConversationMember* member, bool readsOnly = false);
    // At a stop's bound: ends the member's requests not yet sent, but a farewell goes on unless
    // the write it undoes (an earlier one of the member's to the same address) is ended with them,
    // never having left.
    StopEnd endAtStop(const ConversationMember* member);
    bool hasRequestsOf(const ConversationMember* member) const;
    // The port's device has gone: nothing is sent any more.
    bool portLost() const { return m_lost; }

private:
    struct Reassembly {
        Bytes buffer;
        bool inSysex = false;
        bool overflow = false;
    };
    // A request that timed out after it was sent, whose reply may still come.
    struct LateReply {
        Bytes request;
        quint64 ticket = 0;
    };
    using Key = std::pair<const MidiPortService*, QString>;
    static std::map<Key, std::weak_ptr<PortConversation>>& registry();

    void onData(const QString& portId, const Bytes& bytes);
    void onMessage(Bytes packet);
    void onSendEnded(const QString& portId, quint64 ticket, bool sent);
    void onPortLost(const QString& portId);
    void startNext();
    void sendCurrent();
    void onTimeout();
    void expectLateReply(const PendingRequest& timedOut);
    void onLateReply(const Bytes& packet);
    void forgetLateReply(std::vector<LateReply>::iterator late);
    bool awaitsLateReplyFor(const PendingRequest& request) const;
    void startNextWhenIdle();
    void finishCurrent(std::optional<Bytes> reply, bool sent = true);
    void giveUpClosedPages();
    bool refuses(const PendingRequest& request) const;
    void withdraw(quint64 ticket);
    void tellMembersWithoutRequests();
    // Calls f for each member, also when a call lets one go: only those still joined get it.
    template <class F>
    void forEachMember(F f);

    QPointer<MidiPortService> m_service;
    const Key m_key;
    QString m_portId;
    std::vector<ConversationMember*> m_members;
    // Closed pages whose device left one of their writes unanswered: nothing more of theirs goes.
    std::vector<const ConversationMember*> m_givenUp;
    Reassembly m_reassembly;
    std::deque<std::shared_ptr<PendingRequest>> m_queue;
    std::shared_ptr<PendingRequest> m_current;
    QTimer m_timeout{this}; // of the current request; its object name is "requestTimeout"
    // Requests that timed out with their bytes sent: the device may still answer them, and in
    // order, so until those replies come (or their bytes are found never to have left) or the
    // quiet period passes, no request that such a reply could end is sent.
    std::vector<LateReply> m_lateReplies;
    QTimer m_quiet;
    bool m_resuming = false; // the next request goes out once the finished one's waiter resumed
    bool m_lost = false;
};

} // namespace quirrel::detail
