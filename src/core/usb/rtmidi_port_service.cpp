#include "core/usb/rtmidi_port_service.h"

#include "core/timing.h"
#include "core/usb/jack_midi_client.h"
#include "core/usb/jack_server_probe.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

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
#if defined(QUIRREL_HAVE_JACK)
        // Opening a client to no server costs milliseconds, every retry; a look at files does not.
        return jackServerMayRun();
#else
        return false;
#endif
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

// One open RtMidi output. Sends run on a thread of its own, in the order posted; each ticket is
// reported (on the sender thread) once sendMessage has returned. finish() lets the thread send
// what is queued, close the output and end, without waiting for it.
class Sender {
public:
    using Report = std::function<void(quint64 ticket, bool sent)>;

    Sender(std::unique_ptr<RtMidiOut> out, Report report)
        : m_out(std::move(out)), m_report(std::move(report)), m_thread([this] { run(); })
    {
    }

    ~Sender()
    {
        finish();
        m_thread.join();
    }

    void post(quint64 ticket, Bytes bytes)
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back({ticket, std::move(bytes)});
        }
        m_wake.notify_one();
    }

    // True when the ticket was still queued: it is not sent.
    bool withdraw(quint64 ticket)
    {
        std::lock_guard lock(m_mutex);
        return std::erase_if(m_queue, [ticket](const Queued& q) { return q.ticket == ticket; }) > 0;
    }

    void finish()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
    }

    bool done() const { return m_done; }

private:
    struct Queued {
        quint64 ticket = 0;
        Bytes bytes;
    };

    void run()
    {
        for (;;) {
            Queued next;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
                if (m_queue.empty())
                    break;
                next = std::move(m_queue.front());
                m_queue.pop_front();
            }
            bool sent = true;
            try {
                m_out->sendMessage(next.bytes.data(), next.bytes.size());
            } catch (...) {
                sent = false; // RtMidi's error is of no use beyond that
            }
            if (next.ticket != 0)
                m_report(next.ticket, sent);
        }
        try {
            m_out.reset();
        } catch (...) {
            // Closing an output that failed: the port is let go either way.
        }
        m_done = true;
    }

    std::unique_ptr<RtMidiOut> m_out;
    Report m_report;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Queued> m_queue;
    bool m_stopping = false;
    std::atomic<bool> m_done{false};
    std::thread m_thread; // last: starts once everything above exists
};

struct InputContext {
    RtMidiPortService* service;
    quint64 serial;
};

// The endpoint names exactly as the backend lists them now, and the ports paired from them.
struct Listing {
    QStringList inputs;
    QStringList outputs;
    QList<MidiEndpointPair> pairs;
    bool read = false; // false when the MIDI system could not be listed
};

QStringList endpointNames(RtMidi& midi)
{
    QStringList names;
    for (unsigned i = 0, n = midi.getPortCount(); i < n; ++i)
        names.append(QString::fromStdString(midi.getPortName(i)));
    return names;
}

// The endpoint's index in the object's listing of this moment: opening one of our own endpoints
// adds to the listings, so an index from an earlier listing may name another endpoint.
int indexNow(RtMidi& midi, const QString& name)
{
    return static_cast<int>(endpointNames(midi).indexOf(name));
}

} // namespace

struct RtMidiPortService::Impl {
    struct Open {
        int refs = 0;
        quint64 serial = 0; // tells input of this opening from input of an earlier one
        std::unique_ptr<InputContext> context;
        std::unique_ptr<RtMidiIn> in; // after its context, so it goes first
        std::unique_ptr<Sender> sender;
        bool jack = false; // served by the JACK client, as its pair `serial`
        bool cutTold = false; // its connection's cut was told, and it has not been made again
    };

    RtMidiPortService* self = nullptr;
    MidiBackend requested;
    bool started = false;
    std::optional<MidiBackend> backend;
    bool jackLost = false; // the JACK server in use went away: said until a MIDI system is found
    ErrorSink errors;
    std::unique_ptr<RtMidiIn> listIn;
    std::unique_ptr<RtMidiOut> listOut;
    std::atomic<bool> relistQueued{false}; // a re-list for the JACK client's report of ports is on its way
#if defined(QUIRREL_HAVE_JACK)
    JackMidiClient::Handle jack;
    std::unique_ptr<QSocketNotifier> jackWake; // on the client's wake-up file; goes first
    // Without a MIDI system: the folders a starting server's files appear in, and the server
    // files the last look at JACK found (a look is made once for each new one).
    std::unique_ptr<QFileSystemWatcher> serverWatch;
    QString serverSignLooked;
#endif
    std::map<quint64, QString> tickets; // sent and not yet reported, with their port
    QTimer relistTimer;
    QElapsedTimer sinceLastTry;
    QList<MidiEndpointPair> listed;
    std::map<QString, Open> open;
    std::multimap<QString, std::unique_ptr<Sender>> closing; // outputs still sending their last bytes
    std::map<quint64, QString> serials;                       // of the open ports, for their input
    quint64 nextSerial = 1;
    quint64 nextTicket = 1;

#if defined(QUIRREL_HAVE_JACK)
    // The JACK client's pair that serves the open port; none for a port RtMidi serves.
    std::optional<int> jackPair(const QString& id) const
    {
        const auto it = open.find(id);
        if (it == open.end() || !it->second.jack || !jack)
            return std::nullopt;
        return static_cast<int>(it->second.serial);
    }
#endif

    bool chooseBackend()
    {
        sinceLastTry.start();
#if defined(QUIRREL_HAVE_JACK)
        serverSignLooked = jackServerSign();
#endif
        for (MidiBackend candidate : candidates(requested)) {
            if (!backendPresent(candidate))
                continue;
            if (candidate == MidiBackend::Jack ? openJack() : openRtMidi(candidate)) {
                backend = candidate;
                stopWatchingForServer();
                return true;
            }
        }
        watchForServer();
        return false;
    }

    // A JACK server that starts while there is no MIDI system is seen by its files appearing, so
    // it is picked up at once rather than by the next look of the retry period.
    void watchForServer()
    {
#if defined(QUIRREL_HAVE_JACK)
        const std::vector<MidiBackend> tried = candidates(requested);
        const QStringList folders = jackServerFolders();
        if (serverWatch || folders.isEmpty() || std::find(tried.begin(), tried.end(), MidiBackend::Jack) == tried.end())
            return;
        // A child of the service, so one let go of with deleteLater never outlives it.
        serverWatch = std::make_unique<QFileSystemWatcher>(folders, self);
        serverWatch->setObjectName(QStringLiteral("jackServerWatch")); // so tests can hold it
        QObject::connect(serverWatch.get(), &QFileSystemWatcher::directoryChanged, self,
                         [this] { lookAtNewServer(); });
#endif
    }

    void stopWatchingForServer()
    {
#if defined(QUIRREL_HAVE_JACK)
        // Not at once: this may run inside the watcher's own signal.
        if (serverWatch)
            serverWatch.release()->deleteLater();
#endif
    }

    // Something changed where a server's files appear: a look for the MIDI system is made once
    // for each server's files not looked at before (a killed server leaves its files behind, and
    // one started again makes them anew).
    void lookAtNewServer()
    {
#if defined(QUIRREL_HAVE_JACK)
        const QString sign = jackServerSign();
        if (!started || backend || sign.isEmpty() || sign == serverSignLooked)
            return;
        if (chooseBackend()) {
            pace();
            self->notifySetupChanged();
        }
#endif
    }

    // Without a MIDI system, looking for one again is kept to every few seconds. One found by a
    // later look is a setup change: listers that rested while there was none list again.
    bool chooseBackendThrottled()
    {
        const bool lookedBefore = sinceLastTry.isValid();
        if (lookedBefore && sinceLastTry.elapsed() < timing().midiRetry.count()) {
            watchForServer();
            return false;
        }
        if (!chooseBackend())
            return false;
        if (lookedBefore)
            self->notifySetupChanged();
        return true;
    }

    bool openRtMidi(MidiBackend candidate)
    {
        try {
            auto in = std::make_unique<RtMidiIn>(rtMidiApi(candidate), clientName.toStdString());
            in->setErrorCallback(&ErrorSink::callback, &errors);
            auto out = std::make_unique<RtMidiOut>(rtMidiApi(candidate), clientName.toStdString());
            out->setErrorCallback(&ErrorSink::callback, &errors);
            listIn = std::move(in);
            listOut = std::move(out);
            return true;
        } catch (...) {
            return false;
        }
    }

    bool openJack()
    {
#if defined(QUIRREL_HAVE_JACK)
        // The client hands input, ends of sends and changes to our connections to this thread
        // through its wake-up file; a change to our connections is a setup change too.
        RtMidiPortService* service = self;
        JackMidiClient::Events events;
        events.input = [service](int pair, const Bytes& bytes) {
            service->deliverInput(static_cast<quint64>(pair), bytes);
        };
        events.sendEnded = [service](int, quint64 ticket, bool sent) { service->endTicket(ticket, sent); };
        events.connectionsChanged = [service] {
            service->d->followGraph();
            service->notifySetupChanged();
        };
        // A client that starts brings many ports at once: one re-list serves them all.
        events.portsChanged = [service, queued = &relistQueued] {
            if (queued->exchange(true))
                return;
            QMetaObject::invokeMethod(
                service,
                [service, queued] {
                    queued->store(false);
                    service->relist();
                },
                Qt::QueuedConnection);
        };
        jack = JackMidiClient::open(clientName.toUtf8().constData(), std::move(events));
        if (!jack)
            return false;
        jackWake = std::make_unique<QSocketNotifier>(jack->wakeFd(), QSocketNotifier::Read);
        QObject::connect(jackWake.get(), &QSocketNotifier::activated, service, [service] {
            JackMidiClient* client = service->d->jack.get();
            if (!client)
                return;
            // A port whose close the server was slow to see may end the client's reports here.
            const bool reporting = client->reportsPortChanges();
            client->pump();
            if (service->d->jack && reporting != client->reportsPortChanges())
                service->d->pace();
        });
        return true;
#else
        return false;
#endif
    }

    bool jackReportsPortChanges() const
    {
#if defined(QUIRREL_HAVE_JACK)
        return jack && jack->reportsPortChanges();
#else
        return false;
#endif
    }

    bool jackGone() const
    {
#if defined(QUIRREL_HAVE_JACK)
        return jack && jack->serverGone();
#else
        return false;
#endif
    }

    // The JACK server went away, stopped or killed: a stop of the MIDI system. Every port of it
    // is lost for its holders, as an unplugged device's is. It is a setup change also when no
    // port was listed.
    void dropJack()
    {
        std::vector<QString> lost;
        for (const auto& [id, o] : open)
            lost.push_back(id);
        open.clear();
        serials.clear();
#if defined(QUIRREL_HAVE_JACK)
        jackWake.reset();
        // Not at once: this may run inside the client's pump(), from a listener of its input.
        QTimer::singleShot(0, self, [client = std::shared_ptr<JackMidiClient>(std::move(jack))] {});
#endif
        backend.reset();
        jackLost = true;
        // Nothing more leaves on the server's ports.
        for (const auto& [ticket, port] : tickets)
            QTimer::singleShot(0, self, [service = self, ticket] { service->endTicket(ticket, false); });
        self->notifySetupChanged();
        for (const QString& id : lost)
            emit self->portLost(id);
    }

    Listing enumerate()
    {
        if (!started)
            return {};
        if (jackGone())
            dropJack();
        if (!backend && !chooseBackendThrottled())
            return {};
        Listing listing;
        try {
#if defined(QUIRREL_HAVE_JACK)
            if (jack) {
                listing.inputs = jack->sources();
                listing.outputs = jack->sinks();
            } else
#endif
            {
                errors.reset();
                listing.inputs = endpointNames(*listIn);
                listing.outputs = endpointNames(*listOut);
            }
        } catch (...) {
            return {};
        }
        listing.pairs = pairMidiEndpoints(*backend, listing.inputs, listing.outputs, clientName);
        listing.read = true;
        return listing;
    }

    // The re-list runs once a period has passed without a listing: about once a second with a
    // MIDI system, only every few seconds without one. Each listing starts the period anew, so
    // while someone else lists often enough (the home page's port poll) the re-list never wakes
    // the program on its own. While a port is open on JACK, the server reports every change of
    // its ports and the re-list waits for those reports instead.
    void pace()
    {
        // Precise: a coarse timer may fire a little early, inside the retry period, and so wake
        // the program for a look that the throttle then refuses.
        relistTimer.setTimerType(Qt::PreciseTimer);
        if (jackReportsPortChanges())
            relistTimer.stop();
        else
            relistTimer.start(backend ? timing().midiRelist : timing().midiRetry);
    }

    void reapClosing()
    {
        for (auto it = closing.begin(); it != closing.end();)
            it = it->second->done() ? closing.erase(it) : std::next(it);
    }

    Open openJackPair(quint64 serial, const QString& source, const QString& sink)
    {
        Open opened;
#if defined(QUIRREL_HAVE_JACK)
        jack->openPair(static_cast<int>(serial), source, sink);
        opened.jack = true;
#else
        (void)serial;
        (void)source;
        (void)sink;
#endif
        return opened;
    }

    // Each endpoint is looked up by its name right before it is opened and checked right after,
    // so a listing that moved meanwhile fails the connect instead of opening another endpoint.
    Open openRtMidiPair(quint64 serial, const QString& inName, const QString& outName, const QString& deviceName)
    {
        const RtMidi::Api api = rtMidiApi(*backend);
        const MidiPortError cannotOpen(
            QStringLiteral("The MIDI port %1 cannot be opened. Another program may be using it.")
                .arg(deviceName)
                .toStdString());
        Open opened;
        try {
            errors.reset();
            auto in = std::make_unique<RtMidiIn>(api, clientName.toStdString());
            in->setErrorCallback(&ErrorSink::callback, &errors);
#if defined(_WIN32)
            // A full read reply is 1173 bytes on the wire; WinMM's 1 KiB buffers drop it silently.
            in->setBufferSize(4096, 4);
#endif
            // SysEx must pass: it is the whole protocol. Clock and active sensing are of no use here.
            in->ignoreTypes(false, true, true);
            opened.context = std::make_unique<InputContext>(InputContext{self, serial});
            in->setCallback(
                [](double, std::vector<unsigned char>* message, void* user) {
                    if (!message || message->empty())
                        return;
                    const auto* c = static_cast<InputContext*>(user);
                    QMetaObject::invokeMethod(
                        c->service,
                        [service = c->service, serial = c->serial, bytes = Bytes(message->begin(), message->end())] {
                            service->deliverInput(serial, bytes);
                        },
                        Qt::QueuedConnection);
                },
                opened.context.get());
            const int inIndex = indexNow(*in, inName);
            if (inIndex < 0)
                throw MidiPortError("The MIDI port is no longer available.");
            in->openPort(static_cast<unsigned>(inIndex), "in");
            if (errors.failed() || !in->isPortOpen() || indexNow(*in, inName) != inIndex)
                throw cannotOpen;

            auto out = std::make_unique<RtMidiOut>(api, clientName.toStdString());
            out->setErrorCallback(&ErrorSink::callback, &errors);
            const int outIndex = indexNow(*out, outName);
            if (outIndex < 0)
                throw MidiPortError("The MIDI port is no longer available.");
            out->openPort(static_cast<unsigned>(outIndex), "out");
            if (errors.failed() || !out->isPortOpen() || indexNow(*out, outName) != outIndex)
                throw cannotOpen;
            opened.in = std::move(in);
            opened.sender = std::make_unique<Sender>(std::move(out), [service = self](quint64 ticket, bool sent) {
                QMetaObject::invokeMethod(
                    service, [service, ticket, sent] { service->endTicket(ticket, sent); }, Qt::QueuedConnection);
            });
        } catch (const MidiPortError&) {
            throw;
        } catch (...) {
            throw cannotOpen;
        }
        return opened;
    }

    // The device of the open port went away: its opening ends at once, with every connect of it,
    // and its holders are told before anyone can open the id again.
    void lose(const QString& id)
    {
        const auto it = open.find(id);
        if (it == open.end())
            return;
        it->second.refs = 0;
        release(it);
        emit self->portLost(id);
    }

    // Loses every open port the test picks out; they are picked first, as a loss changes `open`.
    template <class Test>
    void loseWhere(Test picked)
    {
        std::vector<QString> ids;
        for (const auto& [id, o] : open)
            if (picked(id, o))
                ids.push_back(id);
        for (const QString& id : ids)
            lose(id);
    }

    // Pairs whose device's ports went are lost; a cut by another program is told once.
    void followGraph()
    {
#if defined(QUIRREL_HAVE_JACK)
        if (!jack)
            return;
        loseWhere([this](const QString&, const Open& o) {
            return o.jack && jack->deviceLeft(static_cast<int>(o.serial));
        });
        std::vector<QString> cut;
        for (auto& [id, o] : open) {
            const bool isCut = o.jack && jack->isCut(static_cast<int>(o.serial));
            if (isCut && !o.cutTold)
                cut.push_back(id);
            o.cutTold = isCut;
        }
        for (const QString& id : cut)
            emit self->connectionCut(id);
#endif
    }

    // The user asked for the device again: a cut connection is made again.
    bool rejoin(Open& o)
    {
#if defined(QUIRREL_HAVE_JACK)
        if (o.jack && jack && !jack->rejoin(static_cast<int>(o.serial)))
            return false;
#endif
        o.cutTold = false;
        return true;
    }

    // Open ports the listing no longer has are lost.
    void loseUnlisted(const Listing& listing)
    {
        if (!listing.read)
            return;
        loseWhere([&listing](const QString& id, const Open&) {
            return std::none_of(listing.pairs.begin(), listing.pairs.end(),
                                [&id](const MidiEndpointPair& p) { return p.port.id == id; });
        });
    }

    // Whether the open port still serves the endpoints the listing has for its id; a device
    // plugged in again under the same names has new ones.
    bool servesListed(const Open& o, const Listing& listing, const MidiEndpointPair& pair) const
    {
#if defined(QUIRREL_HAVE_JACK)
        if (o.jack && jack)
            return jack->serves(static_cast<int>(o.serial), listing.inputs[pair.input], listing.outputs[pair.output]);
#else
        (void)o;
        (void)listing;
        (void)pair;
#endif
        return true;
    }

    // Closes the opening and lets its output finish its queue.
    void release(std::map<QString, Open>::iterator it)
    {
        close(it->second);
        if (it->second.sender) {
            it->second.sender->finish();
            closing.emplace(it->first, std::move(it->second.sender));
        }
        open.erase(it);
        pace(); // the JACK client may have stopped its reports
        self->notifySetupChanged();
    }

    void close(Open& o)
    {
#if defined(QUIRREL_HAVE_JACK)
        if (o.jack && jack)
            jack->closePair(static_cast<int>(o.serial));
#endif
        try {
            o.in.reset();
        } catch (...) {
            // Closing an input that failed: the port is let go either way.
        }
        serials.erase(o.serial);
    }
};

RtMidiPortService::RtMidiPortService(MidiBackend backend, QObject* parent)
    : RtMidiPortService(backend, StartNow, parent)
{
}

RtMidiPortService::RtMidiPortService(MidiBackend backend, StartMode mode, QObject* parent)
    : MidiPortService(parent), d(std::make_unique<Impl>())
{
    d->self = this;
    d->requested = backend;
    // Named, so tests can drive it instead of racing it.
    d->relistTimer.setParent(this);
    d->relistTimer.setObjectName(QStringLiteral("midiRelist"));
    QObject::connect(&d->relistTimer, &QTimer::timeout, this, &RtMidiPortService::relist);
    if (mode == StartNow)
        start();
}

RtMidiPortService::~RtMidiPortService()
{
    // Inputs first, so no callback runs into a half-destroyed service; then every output
    // finishes its queue.
    for (auto& [id, open] : d->open)
        d->close(open);
    d->open.clear();
#if defined(QUIRREL_HAVE_JACK)
    d->jackWake.reset();
    d->jack.reset();
#endif
    d->closing.clear();
}

void RtMidiPortService::start()
{
    if (d->started)
        return;
    d->started = true;
    d->listed = d->enumerate().pairs;
    d->pace();
    emit started();
}

bool RtMidiPortService::isStarted() const
{
    return d->started;
}

bool RtMidiPortService::hasMidiSystem() const
{
    return d->started && d->backend.has_value();
}

QString RtMidiPortService::unusableReason() const
{
    if (!d->jackLost || d->backend)
        return {};
    return QStringLiteral("The MIDI system has gone: the JACK server stopped.");
}

std::optional<MidiBackend> RtMidiPortService::activeBackend() const
{
    return d->backend;
}

QList<MidiPort> RtMidiPortService::ports()
{
    d->reapClosing();
    const Listing listing = d->enumerate();
    d->loseUnlisted(listing);
    const QList<MidiEndpointPair>& now = listing.pairs;
    if (d->started)
        d->pace();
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
    const Listing listing = d->enumerate();
    if (!d->backend)
        throw MidiPortError("No MIDI system is available.");
#if defined(QUIRREL_HAVE_JACK)
    // What the server has reported so far counts: a device that left is not served again.
    if (d->jack && d->jack->takeReports())
        d->followGraph();
#endif
    const auto held = d->open.find(id);
    const auto pair = std::find_if(listing.pairs.begin(), listing.pairs.end(),
                                   [&](const MidiEndpointPair& p) { return p.port.id == id; });
    if (held != d->open.end()) {
        if (pair != listing.pairs.end() && d->servesListed(held->second, listing, *pair) && d->rejoin(held->second)) {
            ++held->second.refs;
            notifySetupChanged();
            return;
        }
        d->lose(id); // its device went: whoever connects now gets the one listed now
    }
    if (pair == listing.pairs.end())
        throw MidiPortError("The MIDI port is no longer available.");

    // A port closed a moment ago may still be sending its last bytes; it must be closed before
    // it can be opened again.
    d->closing.erase(id);

    const quint64 serial = d->nextSerial++;
    const QString& inName = listing.inputs[pair->input];
    const QString& outName = listing.outputs[pair->output];
    Impl::Open open = d->backend == MidiBackend::Jack
        ? d->openJackPair(serial, inName, outName)
        : d->openRtMidiPair(serial, inName, outName, pair->port.name);
    open.refs = 1;
    open.serial = serial;
    d->serials.emplace(serial, id);
    d->open.emplace(id, std::move(open));
    d->pace(); // the JACK client may have started its reports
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
    d->release(it);
}

quint64 RtMidiPortService::send(const QString& id, const Bytes& bytes, EndReport report)
{
    return sendBytes(id, bytes, nullptr, report);
}

quint64 RtMidiPortService::sendChecked(const QString& id, CheckedMidiWire wire, EndReport report)
{
    // Bytes for every port are each port's own.
    if (id.isEmpty())
        return sendBytes(id, wire.bytes(), nullptr, report);
    return sendBytes(id, wire.bytes(), &wire, report);
}

quint64 RtMidiPortService::sendBytes(const QString& id, const Bytes& bytes,
                                     [[maybe_unused]] CheckedMidiWire* checked,
                                     [[maybe_unused]] EndReport report)
{
    // To every connected port only when the id is empty; then no ticket is reported.
    const auto one = id.isEmpty() ? d->open.end() : d->open.find(id);
    if (id.isEmpty() ? d->open.empty() : one == d->open.end())
        return 0;
    const quint64 ticket = id.isEmpty() ? 0 : d->nextTicket++;
    bool queued = false;
    const auto sendTo = [&](Impl::Open& open) {
#if defined(QUIRREL_HAVE_JACK)
        // Refuses, whole, a message longer than the port carries.
        if (open.jack && d->jack) {
            const int pair = static_cast<int>(open.serial);
            const bool prompt = report == EndReport::AtOnce;
            queued = (checked ? d->jack->send(pair, ticket, std::move(*checked), prompt)
                              : d->jack->send(pair, ticket, bytes, prompt))
                || queued;
            return; // the bytes may have been moved on
        }
#endif
        if (open.sender) {
            open.sender->post(ticket, bytes);
            queued = true;
        }
    };
    if (id.isEmpty()) {
        for (auto& [openId, open] : d->open)
            sendTo(open);
    } else {
        sendTo(one->second);
    }
    if (!queued || ticket == 0)
        return 0;
    d->tickets.emplace(ticket, id);
    return ticket;
}

std::optional<std::size_t> RtMidiPortService::maxMessageSize(const QString& id) const
{
#if defined(QUIRREL_HAVE_JACK)
    if (const auto pair = d->jackPair(id))
        return d->jack->maxMessageSize(*pair);
#else
    (void)id;
#endif
    return std::nullopt; // RtMidi sets none
}

quint64 RtMidiPortService::foreignConnections(const QString& id) const
{
#if defined(QUIRREL_HAVE_JACK)
    if (const auto pair = d->jackPair(id))
        return d->jack->foreignConnections(*pair);
#else
    (void)id;
#endif
    return 0; // RtMidi's ports are not guarded
}

void RtMidiPortService::withdraw(const QString& id, quint64 ticket)
{
    if (!d->tickets.contains(ticket))
        return;
#if defined(QUIRREL_HAVE_JACK)
    if (const auto pair = d->jackPair(id)) {
        d->jack->withdraw(*pair, ticket);
        return;
    }
#endif
    const auto it = d->open.find(id);
    bool withdrawn = false;
    if (it != d->open.end() && it->second.sender)
        withdrawn = it->second.sender->withdraw(ticket);
    for (auto [from, to] = d->closing.equal_range(id); from != to; ++from)
        withdrawn = from->second->withdraw(ticket) || withdrawn;
    if (withdrawn)
        QTimer::singleShot(0, this, [this, ticket] { endTicket(ticket, false); });
}

void RtMidiPortService::endTicket(quint64 ticket, bool sent)
{
    const auto it = d->tickets.find(ticket);
    if (it == d->tickets.end())
        return; // reported already
    const QString port = it->second;
    d->tickets.erase(it);
    emit sendEnded(port, ticket, sent);
}

void RtMidiPortService::deliverInput(quint64 serial, const Bytes& bytes)
{
    // Input queued before a disconnect (or from an earlier opening of the port) is dropped.
    const auto it = d->serials.find(serial);
    if (it != d->serials.end())
        emit input(it->second, bytes);
}

void RtMidiPortService::notifySetupChanged()
{
    // Queued, so a listener that lists or connects in response never re-enters this service.
    QTimer::singleShot(0, this, [this] { emit setupChanged(); });
}

} // namespace quirrel
