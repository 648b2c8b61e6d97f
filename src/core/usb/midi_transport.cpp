#include "core/usb/midi_transport.h"

#include "core/usb/sysex_codec.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QTimer>
#include <algorithm>
#include <coroutine>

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
    PendingRequest(Bytes p, Millis t) : packet(std::move(p)), timeout(t) {}

    bool complete(std::optional<Bytes> value)
    {
        if (!end())
            return false;
        result = std::move(value);
        return true;
    }

    Bytes packet;
    Millis timeout;
    quint64 ticket = 0; // of the sent packet, while its bytes may still be on their way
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

} // namespace detail

using detail::PendingRequest;
using detail::PendingSend;

MidiTransport::MidiTransport(MidiPortService& service, QObject* parent)
    : QObject(parent), m_service(service)
{
    QObject::connect(&m_service, &MidiPortService::setupChanged, this, &MidiTransport::setupChanged);
    QObject::connect(&m_service, &MidiPortService::sendEnded, this, &MidiTransport::onSendEnded);
    m_timeout.setSingleShot(true);
    QObject::connect(&m_timeout, &QTimer::timeout, this, &MidiTransport::onTimeout);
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
    // The waiters of what ended here resume on the next turn all the same.
    if (!m_finished.empty() && QCoreApplication::instance())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [finished = std::move(m_finished)] { resumeAll(finished); },
            Qt::QueuedConnection);
}

template <class Pending, class Value>
void MidiTransport::complete(const std::shared_ptr<Pending>& pending, Value value)
{
    if (pending->complete(std::move(value))) {
        m_finished.push_back(pending);
        postResume();
    }
}

// One posted call per turn of the loop, whatever ended in it.
void MidiTransport::postResume()
{
    if (!std::exchange(m_resumePosted, true))
        QMetaObject::invokeMethod(this, &MidiTransport::resumeFinished, Qt::QueuedConnection);
}

// The waiters resume in the order their requests ended; then the next request goes out, after
// the finished one's waiter has resumed. What ends meanwhile waits for the next turn.
void MidiTransport::resumeFinished()
{
    m_resumePosted = false;
    const auto finished = std::exchange(m_finished, {});
    const bool startPending = std::exchange(m_startPending, false);
    const QPointer<MidiTransport> alive(this);
    resumeAll(finished);
    if (alive && startPending)
        startNext();
}

void MidiTransport::resumeAll(const std::vector<std::shared_ptr<detail::Completion>>& finished)
{
    for (const auto& completion : finished)
        completion->resumeWaiter();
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
    if (m_device)
        m_service.disconnectPort(m_device->id);
    if (!m_device || m_device->id != port.id)
        m_reassembly = {}; // a message begun on another port never completes on this one
    m_device = port;
    if (!m_inputConnection)
        m_inputConnection = QObject::connect(&m_service, &MidiPortService::input, this, &MidiTransport::onData);
    co_return;
}

void MidiTransport::disconnect()
{
    m_closing = false;
    if (m_closeBound)
        m_closeBound->stop();
    failAll(); // withdraws first, while the port is still held
    if (m_device)
        m_service.disconnectPort(m_device->id);
    m_device.reset();
    QObject::disconnect(m_inputConnection);
    m_inputConnection = {};
    m_reassembly = {};
    emit disconnected();
}

void MidiTransport::dispose()
{
    disconnect();
    m_disposed = true;
}

void MidiTransport::disposeWhenIdle(Millis bound)
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_closing = true;
    m_closeBound = new QTimer(this);
    m_closeBound->setSingleShot(true);
    QObject::connect(m_closeBound, &QTimer::timeout, this, &MidiTransport::disconnect);
    m_closeBound->start(bound);
    disconnectWhenIdle();
}

void MidiTransport::disconnectWhenIdle()
{
    if (m_closing && !m_current && m_queue.empty())
        disconnect();
}

QCoro::Task<std::optional<Bytes>> MidiTransport::request(Bytes packet, Millis timeout)
{
    auto req = std::make_shared<PendingRequest>(std::move(packet), timeout);
    if (!m_device || m_disposed) {
        complete(req, std::nullopt);
    } else {
        m_queue.push_back(req);
        if (!m_current)
            startNext();
    }
    co_await req->wait();
    co_return std::move(req->result);
}

void MidiTransport::startNext()
{
    while (!m_current && !m_queue.empty()) {
        m_current = m_queue.front();
        m_queue.pop_front();
        if (m_current->completed) { // already ended by failAll
            m_current.reset();
            continue;
        }
        auto* req = m_current.get();
        // The time-out runs from the send.
        m_timeout.start(req->timeout);
        req->ticket = sendToDevice(SysexCodec::toMidi(req->packet));
        if (!req->ticket) {
            finishCurrent(std::nullopt); // nothing went out, so no answer can come
            return;
        }
    }
    disconnectWhenIdle();
}

void MidiTransport::onTimeout()
{
    if (!m_current)
        return;
    withdrawTicket(m_current->ticket);
    finishCurrent(std::nullopt);
}

void MidiTransport::finishCurrent(std::optional<Bytes> reply)
{
    auto finished = std::move(m_current);
    m_current.reset();
    m_timeout.stop();
    m_startPending = true;
    complete(finished, std::move(reply));
}

void MidiTransport::failAll()
{
    m_timeout.stop();
    if (m_current) {
        withdrawTicket(m_current->ticket);
        complete(std::exchange(m_current, {}), std::nullopt);
    }
    for (auto& req : std::exchange(m_queue, {}))
        complete(req, std::nullopt);
    const auto sends = std::exchange(m_rawSends, {});
    for (auto it = sends.begin(); it != sends.end(); ++it) {
        withdrawTicket(it.key());
        complete(it.value(), false);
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

QCoro::Task<bool> MidiTransport::sendRawConfirmed(Bytes bytes)
{
    auto pending = std::make_shared<PendingSend>();
    const quint64 ticket =
        m_disposed || bytes.empty() ? 0 : sendToDevice(bytes, MidiPortService::EndReport::AtOnce);
    if (ticket)
        m_rawSends.insert(ticket, pending);
    else
        complete(pending, bytes.empty() && m_device && !m_disposed); // nothing to carry: all of it is out
    co_await pending->wait();
    co_return pending->sent;
}

void MidiTransport::onSendEnded(const QString& portId, quint64 ticket, bool sent)
{
    if (!m_device || portId != m_device->id)
        return;
    if (const auto pending = m_rawSends.take(ticket))
        complete(pending, sent);
}

std::optional<std::size_t> MidiTransport::maxMessageSize() const
{
    return m_device ? m_service.maxMessageSize(m_device->id) : std::nullopt;
}

quint64 MidiTransport::foreignConnections() const
{
    return m_device ? m_service.foreignConnections(m_device->id) : 0;
}

void MidiTransport::onData(const QString& portId, const Bytes& bytes)
{
    // Another port's input is another device's business: a monitor or a page must not see it.
    if (!m_device || portId != m_device->id)
        return;
    QPointer<MidiTransport> alive(this);
    emit rawMidiReceived(bytes);
    // A listener may have disconnected or connected elsewhere meanwhile.
    const auto stillOurs = [&] { return alive && m_inputConnection && m_device && m_device->id == portId; };
    if (!stillOurs())
        return;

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
            if (!r.overflow && r.buffer.size() + static_cast<std::size_t>(run - it) > maxSysexSize) {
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
            if (!dropped) {
                onMessage(std::move(packet));
                if (!stillOurs())
                    return;
            }
        }
    }
}

void MidiTransport::onMessage(Bytes packet)
{
    QPointer<MidiTransport> alive(this);
    emit packetReceived(packet);
    if (!alive)
        return;
    // Only a protocol reply answers our request; the device's own messages must not be taken
    // for it. (Other ports' input never gets here.)
    const bool ours = packet.size() >= 2 && packet[0] == 0x00 && packet[1] == 0x59;
    if (ours && m_current)
        finishCurrent(std::move(packet));
}

} // namespace quirrel

