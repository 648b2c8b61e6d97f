#include "core/usb/midi_transport.h"

#include "core/usb/sysex_codec.h"

#include <QCoroSignal>
#include <QTimer>

namespace quirrel {

namespace detail {

// One queued request. It is a QObject of its own so its completion can be posted to it even
// while the transport is being destroyed.
class PendingRequest : public QObject {
    Q_OBJECT
public:
    PendingRequest(Bytes p, Millis t) : packet(std::move(p)), timeout(t) {}

    // Completes once; the waiting coroutine resumes on a later turn of the event loop.
    void complete(std::optional<Bytes> value)
    {
        if (completed)
            return;
        completed = true;
        timer.stop();
        result = std::move(value);
        QTimer::singleShot(0, this, [this] { emit done(); });
    }

    Bytes packet;
    Millis timeout;
    QTimer timer;
    bool completed = false;
    std::optional<Bytes> result;

signals:
    void done();
};

} // namespace detail

using detail::PendingRequest;

MidiTransport::MidiTransport(MidiPortService& service, QObject* parent)
    : QObject(parent), m_service(service)
{
    QObject::connect(&m_service, &MidiPortService::setupChanged, this, &MidiTransport::setupChanged);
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
    if (m_device)
        m_service.disconnectPort(m_device->id);
    m_device.reset();
    QObject::disconnect(m_inputConnection);
    m_inputConnection = {};
    m_reassembly = {};
    failAll();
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
        req->complete(std::nullopt);
    } else {
        m_queue.push_back(req);
        if (!m_current)
            startNext();
    }
    // Completion is always posted, so the wait below is in place before it can fire.
    co_await qCoro(req.get(), &PendingRequest::done);
    co_return req->result;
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
        req->timer.setSingleShot(true);
        QObject::connect(&req->timer, &QTimer::timeout, this, [this, req] {
            if (m_current.get() == req)
                finishCurrent(std::nullopt);
        });
        // The time-out runs from the send.
        req->timer.start(req->timeout);
        send(req->packet);
    }
    disconnectWhenIdle();
}

void MidiTransport::finishCurrent(std::optional<Bytes> reply)
{
    auto finished = std::move(m_current);
    m_current.reset();
    finished->complete(std::move(reply));
    // The next request goes out on a later turn, after the finished one's waiter has resumed.
    QTimer::singleShot(0, this, [this] { startNext(); });
}

void MidiTransport::failAll()
{
    if (m_current) {
        m_current->complete(std::nullopt);
        m_current.reset();
    }
    for (auto& req : m_queue)
        req->complete(std::nullopt);
    m_queue.clear();
}

void MidiTransport::send(const Bytes& packet)
{
    if (m_device)
        m_service.send(m_device->id, SysexCodec::toMidi(packet));
}

void MidiTransport::sendRaw(const Bytes& bytes)
{
    if (m_device)
        m_service.send(m_device->id, bytes);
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
    for (std::uint8_t b : bytes) {
        if (b == SysexCodec::sysexStart) {
            r.inSysex = true;
            r.overflow = false;
            r.buffer.clear();
            r.buffer.push_back(b);
        } else if (!r.inSysex) {
            continue; // notes, clock and a stray F7 belong to the raw stream only
        } else if (b == SysexCodec::sysexEnd) {
            r.inSysex = false;
            const bool dropped = r.overflow;
            r.buffer.push_back(b);
            Bytes packet = dropped ? Bytes{} : SysexCodec::fromMidi(r.buffer);
            r.buffer.clear();
            r.overflow = false;
            if (!dropped) {
                onMessage(packet);
                if (!stillOurs())
                    return;
            }
        } else if (r.buffer.size() >= maxSysexSize) {
            r.overflow = true; // keep nothing more of an oversized message
            r.buffer.clear();
        } else if (!r.overflow) {
            r.buffer.push_back(b);
        }
    }
}

void MidiTransport::onMessage(const Bytes& packet)
{
    QPointer<MidiTransport> alive(this);
    emit packetReceived(packet);
    if (!alive)
        return;
    // Only a protocol reply answers our request; the device's own messages must not be taken
    // for it. (Other ports' input never gets here.)
    const bool ours = packet.size() >= 2 && packet[0] == 0x00 && packet[1] == 0x59;
    if (ours && m_current)
        finishCurrent(packet);
}

} // namespace quirrel

#include "midi_transport.moc"
