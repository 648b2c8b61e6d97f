#include "core/usb/rtmidi_port_service.h"

#include "core/timing.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <rtmidi/RtMidi.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#if defined(QUIRREL_HAVE_JACK)
#include <jack/jack.h>
#endif
#if defined(__linux__)
#include <unistd.h>
#endif

namespace quirrel {

// ---------------------------------------------------------------------------------------------
// Pairing and naming of the endpoints

namespace {

struct Endpoint {
    QString key;  // equal for the input and the output of one device port
    QString name; // the device's name
    bool own = false;
};

QString backendTag(MidiBackend backend)
{
    switch (backend) {
    case MidiBackend::Alsa: return QStringLiteral("alsa");
    case MidiBackend::Jack: return QStringLiteral("jack");
    case MidiBackend::WindowsMm: return QStringLiteral("winmm");
    case MidiBackend::Automatic: break;
    }
    return QStringLiteral("midi");
}

// ALSA: "CLIENT:PORT C:P", e.g. "BRENK:BRENK MIDI 1 20:0". The client name is the device's name.
// The numeric address is left out of the key: it changes when the device is plugged in again,
// and a program that serves a device through two sequencer clients gives each its own number.
Endpoint alsaEndpoint(const QString& raw, const QString& own)
{
    static const QRegularExpression address(QStringLiteral("^(.*) \\d+:\\d+$"));
    const auto m = address.match(raw);
    const QString head = m.hasMatch() ? m.captured(1) : raw;
    const QString client = head.section(QLatin1Char(':'), 0, 0);
    const QString port = head.section(QLatin1Char(':'), 1);
    return {client + QLatin1Char(':') + port, client, client == own};
}

// JACK: "CLIENT:PORT". A client's k-th source pairs with its k-th destination (e.g. "in"/"out",
// "system:midi_capture_1"/"system:midi_playback_1"). The ALSA bridge client "a2j" names its
// ports "DEVICE [N] (capture): PORT" and "DEVICE [N] (playback): PORT".
QList<Endpoint> jackEndpoints(const QStringList& raws, const QString& own)
{
    static const QRegularExpression bridged(QStringLiteral("^(.*) \\[(\\d+)\\] \\((?:capture|playback)\\): (.*)$"));
    const QRegularExpression ownDuplicate(
        QStringLiteral("^%1-\\d+$").arg(QRegularExpression::escape(own)));
    QHash<QString, int> ordinal;
    QList<Endpoint> out;
    for (const QString& raw : raws) {
        const QString client = raw.section(QLatin1Char(':'), 0, 0);
        const QString port = raw.section(QLatin1Char(':'), 1);
        if (client == own || ownDuplicate.match(client).hasMatch()) {
            out.append({raw, client, true});
            continue;
        }
        if (client == QLatin1String("a2j")) {
            const auto m = bridged.match(port);
            if (m.hasMatch()) {
                out.append({QStringLiteral("a2j:%1 [%2]:%3").arg(m.captured(1), m.captured(2), m.captured(3)),
                            m.captured(1), false});
                continue;
            }
        }
        const int k = ordinal[client]++;
        out.append({client + QLatin1Char(':') + QString::number(k), client, false});
    }
    return out;
}

// WinMM: RtMidi appends " INDEX" to every name to make them unique; Windows itself prefixes
// "2- ", "3- " ... to the second and later devices of one name. The index differs between the
// input and the output listing, so it is dropped from the key; the prefix stays in the key (it
// tells the devices apart) but not in the name (it is not part of the device's name).
Endpoint winMmEndpoint(const QString& raw, int index)
{
    static const QRegularExpression numbered(QStringLiteral("^\\d+- (.+)$"));
    QString key = raw;
    const QString suffix = QLatin1Char(' ') + QString::number(index);
    if (key.endsWith(suffix))
        key.chop(suffix.size());
    const auto m = numbered.match(key);
    return {key, m.hasMatch() ? m.captured(1) : key, false};
}

QList<Endpoint> endpoints(MidiBackend backend, const QStringList& raws, const QString& own)
{
    if (backend == MidiBackend::Jack)
        return jackEndpoints(raws, own);
    QList<Endpoint> out;
    for (int i = 0; i < raws.size(); ++i)
        out.append(backend == MidiBackend::Alsa ? alsaEndpoint(raws[i], own) : winMmEndpoint(raws[i], i));
    return out;
}

} // namespace

QList<MidiEndpointPair> pairMidiEndpoints(MidiBackend backend, const QStringList& inputs,
                                          const QStringList& outputs, const QString& ownClient)
{
    const QList<Endpoint> ins = endpoints(backend, inputs, ownClient);
    const QList<Endpoint> outs = endpoints(backend, outputs, ownClient);
    std::vector<bool> used(static_cast<std::size_t>(outs.size()), false);
    QSet<QString> ids;
    QList<MidiEndpointPair> pairs;
    for (int i = 0; i < ins.size(); ++i) {
        if (ins[i].own)
            continue;
        for (int o = 0; o < outs.size(); ++o) {
            if (used[static_cast<std::size_t>(o)] || outs[o].own || outs[o].key != ins[i].key)
                continue;
            used[static_cast<std::size_t>(o)] = true;
            // Two identical devices give equal keys; the listing order tells them apart.
            const QString base = backendTag(backend) + QLatin1Char(':') + ins[i].key;
            QString id = base;
            for (int n = 2; ids.contains(id); ++n)
                id = base + QLatin1Char('#') + QString::number(n);
            ids.insert(id);
            pairs.append({{id, ins[i].name}, i, o});
            break;
        }
    }
    return pairs;
}

// ---------------------------------------------------------------------------------------------
// The service

namespace {

RtMidi::Api rtMidiApi(MidiBackend backend)
{
    switch (backend) {
    case MidiBackend::Alsa: return RtMidi::LINUX_ALSA;
    case MidiBackend::Jack: return RtMidi::UNIX_JACK;
    case MidiBackend::WindowsMm: return RtMidi::WINDOWS_MM;
    case MidiBackend::Automatic: break;
    }
    return RtMidi::UNSPECIFIED;
}

// RtMidi prints its errors and, without a callback, throws them from wherever they happen. This
// sink keeps it quiet and records the last error of a call made on the owning thread.
struct ErrorSink {
    std::thread::id owner = std::this_thread::get_id();
    std::string lastError;

    void reset() { lastError.clear(); }
    bool failed() const { return !lastError.empty(); }

    static void callback(RtMidiError::Type type, const std::string& text, void* self)
    {
        auto* sink = static_cast<ErrorSink*>(self);
        if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING)
            return;
        if (std::this_thread::get_id() == sink->owner)
            sink->lastError = text.empty() ? std::string("error") : text;
    }
};

#if defined(QUIRREL_HAVE_JACK)
void quietJack(const char*) {}

// A client of our own on the JACK server, without ports, that learns when the server goes away
// (RtMidi's clients would go on listing the ports of a server that is gone). Never starts a
// server. libjack's messages are silenced for the whole process: a missing server is a normal
// case here, not worth a line on the console.
class JackWatch {
public:
    JackWatch()
    {
        jack_set_error_function(quietJack);
        jack_set_info_function(quietJack);
        jack_status_t status{};
        m_client = jack_client_open("Quirrel", JackNoStartServer, &status);
        if (m_client)
            jack_on_shutdown(m_client, &JackWatch::onShutdown, this);
    }
    ~JackWatch()
    {
        if (m_client)
            jack_client_close(m_client);
    }
    JackWatch(const JackWatch&) = delete;
    JackWatch& operator=(const JackWatch&) = delete;

    bool serverRunning() const { return m_client && !m_gone; }

private:
    static void onShutdown(void* self) { static_cast<JackWatch*>(self)->m_gone = true; }

    jack_client_t* m_client = nullptr;
    std::atomic<bool> m_gone{false};
};
#else
struct JackWatch {
    bool serverRunning() const { return false; }
};
#endif

// Whether the backend can be tried at all; asking RtMidi would make it and ALSA print errors.
bool backendPresent(MidiBackend backend)
{
    switch (backend) {
    case MidiBackend::Alsa:
#if defined(__linux__)
        return ::access("/dev/snd/seq", R_OK | W_OK) == 0;
#else
        return false;
#endif
    case MidiBackend::Jack:
        return true; // a JackWatch tells
    case MidiBackend::WindowsMm:
#if defined(_WIN32)
        return true;
#else
        return false;
#endif
    case MidiBackend::Automatic: break;
    }
    return false;
}

std::vector<MidiBackend> candidates(MidiBackend requested)
{
    if (requested != MidiBackend::Automatic)
        return {requested};
#if defined(_WIN32)
    return {MidiBackend::WindowsMm};
#else
    return {MidiBackend::Alsa, MidiBackend::Jack};
#endif
}

// Takes a client (or what its callbacks use) of a JACK server that has gone and never frees it:
// libjack crashes when a client is closed after its server has gone. Each is kept in an allocation
// made here, so the leak checker's suppression can name this function and nothing else.
template <typename T>
[[gnu::noinline]] void keepClientOfLostJackServer(std::unique_ptr<T> client)
{
    (void)new std::unique_ptr<T>(std::move(client));
}

// One open output. Sends run on a thread of its own, in the order posted. finish() lets the
// thread send what is queued, close the output and end, without waiting for it.
class Sender {
public:
    explicit Sender(std::unique_ptr<RtMidiOut> out) : m_out(std::move(out)), m_thread([this] { run(); }) {}

    ~Sender()
    {
        finish();
        m_thread.join();
    }

    void post(Bytes bytes)
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(bytes));
        }
        m_wake.notify_one();
    }

    void finish()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
    }

    // As finish(), but the output is left open: its JACK server is gone, and closing a client of
    // a server that is gone crashes libjack.
    void abandon()
    {
        {
            std::lock_guard lock(m_mutex);
            m_abandoned = true;
            m_stopping = true;
        }
        m_wake.notify_one();
    }

    bool done() const { return m_done; }

private:
    void run()
    {
        for (;;) {
            Bytes bytes;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
                if (m_queue.empty())
                    break;
                bytes = std::move(m_queue.front());
                m_queue.pop_front();
            }
            try {
                m_out->sendMessage(bytes.data(), bytes.size());
            } catch (...) {
                // A send reports nothing; the device's silence shows in the request's time-out.
            }
        }
        bool abandoned = false;
        {
            std::lock_guard lock(m_mutex);
            abandoned = m_abandoned;
        }
        try {
            if (abandoned)
                keepClientOfLostJackServer(std::move(m_out));
            else
                m_out.reset();
        } catch (...) {
        }
        m_done = true;
    }

    std::unique_ptr<RtMidiOut> m_out;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Bytes> m_queue;
    bool m_stopping = false;
    bool m_abandoned = false;
    std::atomic<bool> m_done{false};
    std::thread m_thread; // last: starts once everything above exists
};

struct InputContext {
    RtMidiPortService* service;
    QString id;
    quint64 serial;
};

} // namespace

struct RtMidiPortService::Impl {
    struct Open {
        int refs = 0;
        std::unique_ptr<InputContext> context;
        std::unique_ptr<RtMidiIn> in;
        std::unique_ptr<Sender> sender;
    };

    MidiBackend requested;
    std::optional<MidiBackend> backend;
    std::unique_ptr<JackWatch> jackWatch;
    ErrorSink errors;
    std::unique_ptr<RtMidiIn> listIn;
    std::unique_ptr<RtMidiOut> listOut;
    QTimer relistTimer;
    QList<MidiEndpointPair> listed;
    bool listedOnce = false;
    std::map<QString, Open> open;
    std::multimap<QString, std::unique_ptr<Sender>> closing; // outputs still sending their last bytes
    quint64 nextSerial = 1;

    bool chooseBackend()
    {
        for (MidiBackend candidate : candidates(requested)) {
            if (!backendPresent(candidate))
                continue;
            std::unique_ptr<JackWatch> watch;
            if (candidate == MidiBackend::Jack) {
                watch = std::make_unique<JackWatch>();
                if (!watch->serverRunning())
                    continue;
            }
            try {
                auto in = std::make_unique<RtMidiIn>(rtMidiApi(candidate), clientName.toStdString());
                in->setErrorCallback(&ErrorSink::callback, &errors);
                auto out = std::make_unique<RtMidiOut>(rtMidiApi(candidate), clientName.toStdString());
                out->setErrorCallback(&ErrorSink::callback, &errors);
                listIn = std::move(in);
                listOut = std::move(out);
                jackWatch = std::move(watch);
                backend = candidate;
                return true;
            } catch (...) {
            }
        }
        return false;
    }

    // The JACK server went away: every port of it is gone. Transports that still hold one get
    // nothing more; their disconnects are ignored. The clients of the server are left unclosed
    // on purpose, as libjack crashes when they are closed after the server has gone.
    void abandonBackend()
    {
        for (auto& [id, o] : open) {
            keepClientOfLostJackServer(std::move(o.in));
            keepClientOfLostJackServer(std::move(o.context));
            o.sender->abandon();
            closing.emplace(id, std::move(o.sender));
        }
        for (auto& [id, sender] : closing)
            sender->abandon();
        open.clear();
        keepClientOfLostJackServer(std::move(listIn));
        keepClientOfLostJackServer(std::move(listOut));
        keepClientOfLostJackServer(std::move(jackWatch));
        backend.reset();
    }

    bool backendGone() const { return jackWatch && !jackWatch->serverRunning(); }

    QList<MidiEndpointPair> enumerate()
    {
        if (backendGone())
            abandonBackend();
        if (!backend && !chooseBackend())
            return {};
        QStringList inputs;
        QStringList outputs;
        try {
            errors.reset();
            for (unsigned i = 0, n = listIn->getPortCount(); i < n; ++i)
                inputs.append(QString::fromStdString(listIn->getPortName(i)));
            for (unsigned i = 0, n = listOut->getPortCount(); i < n; ++i)
                outputs.append(QString::fromStdString(listOut->getPortName(i)));
        } catch (...) {
            return {};
        }
        return pairMidiEndpoints(*backend, inputs, outputs, clientName);
    }

    void reapClosing()
    {
        for (auto it = closing.begin(); it != closing.end();)
            it = it->second->done() ? closing.erase(it) : std::next(it);
    }
};

RtMidiPortService::RtMidiPortService(MidiBackend backend, QObject* parent)
    : MidiPortService(parent), d(std::make_unique<Impl>())
{
    d->requested = backend;
    d->chooseBackend();
    d->listed = d->enumerate();
    d->listedOnce = true;
    QObject::connect(&d->relistTimer, &QTimer::timeout, this, &RtMidiPortService::relist);
    d->relistTimer.start(timing().midiRelist);
}

RtMidiPortService::~RtMidiPortService()
{
    if (d->backendGone())
        d->abandonBackend();
    // Inputs first, so no callback runs into a half-destroyed service; then every output
    // finishes its queue.
    for (auto& [id, open] : d->open) {
        try {
            open.in.reset();
        } catch (...) {
        }
    }
    d->open.clear();
    d->closing.clear();
}

std::optional<MidiBackend> RtMidiPortService::activeBackend() const
{
    return d->backend;
}

QList<MidiPort> RtMidiPortService::ports()
{
    d->reapClosing();
    const QList<MidiEndpointPair> now = d->enumerate();
    QSet<QString> before;
    QSet<QString> after;
    for (const auto& p : d->listed)
        before.insert(p.port.id);
    for (const auto& p : now)
        after.insert(p.port.id);
    d->listed = now;
    if (before != after)
        notifySetupChanged();
    QList<MidiPort> out;
    for (const auto& p : now)
        out.append(p.port);
    return out;
}

void RtMidiPortService::relist()
{
    ports();
}

void RtMidiPortService::connectPort(const QString& id)
{
    if (auto it = d->open.find(id); it != d->open.end()) {
        ++it->second.refs;
        notifySetupChanged();
        return;
    }
    if (!d->backend && !d->chooseBackend())
        throw MidiPortError("No MIDI system is available.");

    std::optional<MidiEndpointPair> pair;
    for (const auto& p : d->enumerate())
        if (p.port.id == id)
            pair = p;
    if (!pair)
        throw MidiPortError("The MIDI port is no longer available.");

    // A port closed a moment ago may still be sending its last bytes; it must be closed before
    // it can be opened again.
    d->closing.erase(id);

    const RtMidi::Api api = rtMidiApi(*d->backend);
    const std::string name = pair->port.name.toStdString();
    const QString cannotOpen = QStringLiteral("The MIDI port %1 cannot be opened. Another program may be using it.")
                                   .arg(pair->port.name);
    Impl::Open open;
    open.refs = 1;
    open.context = std::make_unique<InputContext>(InputContext{this, id, d->nextSerial++});
    try {
        d->errors.reset();
        auto in = std::make_unique<RtMidiIn>(api, clientName.toStdString());
        in->setErrorCallback(&ErrorSink::callback, &d->errors);
#if defined(_WIN32)
        // A full read reply is 1173 bytes on the wire; WinMM's 1 KiB buffers drop it silently.
        in->setBufferSize(4096, 4);
#endif
        // SysEx must pass: it is the whole protocol. Clock and active sensing are of no use here.
        in->ignoreTypes(false, true, true);
        in->setCallback(
            [](double, std::vector<unsigned char>* message, void* user) {
                if (!message || message->empty())
                    return;
                auto* c = static_cast<InputContext*>(user);
                Bytes bytes(message->begin(), message->end());
                QMetaObject::invokeMethod(
                    c->service,
                    [service = c->service, id = c->id, serial = c->serial, bytes = std::move(bytes)] {
                        service->deliverInput(id, serial, bytes);
                    },
                    Qt::QueuedConnection);
            },
            open.context.get());
        if (QString::fromStdString(in->getPortName(static_cast<unsigned>(pair->input))).isEmpty())
            throw MidiPortError("The MIDI port is no longer available.");
        in->openPort(static_cast<unsigned>(pair->input), "in");
        if (d->errors.failed() || !in->isPortOpen())
            throw MidiPortError(cannotOpen.toStdString());

        auto out = std::make_unique<RtMidiOut>(api, clientName.toStdString());
        out->setErrorCallback(&ErrorSink::callback, &d->errors);
        out->openPort(static_cast<unsigned>(pair->output), "out");
        if (d->errors.failed() || !out->isPortOpen())
            throw MidiPortError(cannotOpen.toStdString());
        open.in = std::move(in);
        open.sender = std::make_unique<Sender>(std::move(out));
    } catch (const MidiPortError&) {
        throw;
    } catch (...) {
        throw MidiPortError(cannotOpen.toStdString());
    }
    d->open.emplace(id, std::move(open));
    notifySetupChanged();
}

void RtMidiPortService::disconnectPort(const QString& id)
{
    auto it = d->open.find(id);
    if (it == d->open.end())
        return;
    if (--it->second.refs > 0) {
        notifySetupChanged();
        return;
    }
    try {
        it->second.in.reset();
    } catch (...) {
    }
    it->second.sender->finish();
    d->closing.emplace(id, std::move(it->second.sender));
    d->open.erase(it);
    notifySetupChanged();
}

void RtMidiPortService::send(const QString& id, const Bytes& bytes)
{
    for (auto& [openId, open] : d->open)
        if (id.isEmpty() || openId == id)
            open.sender->post(bytes);
}

void RtMidiPortService::deliverInput(const QString& id, quint64 serial, const Bytes& bytes)
{
    // Input queued before a disconnect (or from an earlier opening of the port) is dropped.
    const auto it = d->open.find(id);
    if (it != d->open.end() && it->second.context->serial == serial)
        emit input(id, bytes);
}

void RtMidiPortService::notifySetupChanged()
{
    // Queued, so a listener that lists or connects in response never re-enters this service.
    QTimer::singleShot(0, this, [this] { emit setupChanged(); });
}

} // namespace quirrel
