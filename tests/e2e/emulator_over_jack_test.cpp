// The whole MIDI path on a real MIDI system: the application's port service, transport and
// device commands against the emulator program, both on a JACK server of the test's own.

#include <QtGlobal>
#if defined(QUIRREL_HAVE_JACK)

#include "core/devices/dovrel/dovrel_data.h"
#include "core/usb/midi_transport.h"
#include "desktop/desktop_app.h"
#include "desktop/navigation.h"
#include "desktop/pages/editor_page_view.h"
#include "desktop/pages/keyboard/keyboard_controllers.h"
#include "desktop/widgets/app_bar.h"
#include "desktop/widgets/floating_notice.h"
#include "desktop/pages/dovrel/dovrel_desktop_page.h"
#include "core/usb/jack_midi_client.h"
#include "core/usb/jack_server_probe.h"
#include "core/usb/sysex_codec.h"
#include "core/usb/rtmidi_port_service.h"
#include "core/usb/usb_connect.h"
#include "desktop/pages/orlun/orlun_page_controller.h"
#include "support/async.h"
#include "support/child_process.h"
#include "support/jack_server.h"
#include "support/page_poll.h"
#include "support/page_probe.h"
#include "support/scripted_page_ui.h"

#include <QCoreApplication>
#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <QScopeGuard>
#include <dlfcn.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <functional>
#include <mutex>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

using namespace quirrel;
using namespace quirrel::test;

namespace {

// Another program's client on the test's server, closed (and so taken off the graph) with the
// object; null when the server did not take it. A class's last member, it closes first, before
// what the client's callbacks use.
class OtherJackClient {
public:
    explicit OtherJackClient(const char* name, int options = JackNoStartServer)
    {
        jack_status_t status{};
        m_client = jack_client_open(name, JackOptions(options), &status);
    }
    ~OtherJackClient()
    {
        if (!m_client)
            return;
        jack_deactivate(m_client);
        jack_client_close(m_client);
    }
    OtherJackClient(const OtherJackClient&) = delete;
    OtherJackClient& operator=(const OtherJackClient&) = delete;
    operator jack_client_t*() const { return m_client; }

    // Serves a device of the test's own, "NAME:in" and "NAME:out", listed as the port NAME: the
    // two ports are registered into `ports` (which the callback reads), then the client runs the
    // process callback. Nothing without a client.
    struct DevicePorts {
        jack_port_t* in = nullptr;
        jack_port_t* out = nullptr;
    };
    void serveDevice(DevicePorts& ports, JackProcessCallback process, void* argument)
    {
        if (!m_client)
            return;
        ports.in = jack_port_register(m_client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        ports.out = jack_port_register(m_client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(m_client, process, argument);
        jack_activate(m_client);
    }

private:
    jack_client_t* m_client = nullptr;
};

// A client of the test's own that looks at the server's other clients and, as a patchbay or a
// graph editor would, connects and disconnects their ports.
class JackObserver {
public:
    bool hasClient(const char* name) const
    {
        char* uuid = m_client ? jack_get_uuid_for_client_name(m_client, name) : nullptr;
        jack_free(uuid);
        return uuid != nullptr;
    }
    bool connect(const QString& from, const QString& to) const
    {
        return jack_connect(m_client, from.toUtf8().constData(), to.toUtf8().constData()) == 0;
    }
    bool disconnect(const QString& from, const QString& to) const
    {
        return jack_disconnect(m_client, from.toUtf8().constData(), to.toUtf8().constData()) == 0;
    }
    // The ports whose names match the pattern.
    QStringList ports(const char* pattern) const { return names(jack_get_ports(m_client, pattern, nullptr, 0)); }
    QStringList connections(const QString& port) const
    {
        const jack_port_t* p = jack_port_by_name(m_client, port.toUtf8().constData());
        return p ? names(jack_port_get_all_connections(m_client, p)) : QStringList{};
    }
    // The port's uuid; 0 for no such port.
    jack_uuid_t uuid(const QString& port) const
    {
        const jack_port_t* p = jack_port_by_name(m_client, port.toUtf8().constData());
        return p ? jack_port_uuid(p) : 0;
    }
    // The output of the application's only open port.
    QString applicationOutput() const { return ports("^Quirrel:out-").value(0); }
    // The application's port that is connected to the named one.
    QString applicationPortTo(const QString& other) const
    {
        for (const QString& own : ports("^Quirrel:"))
            if (connections(own).contains(other))
                return own;
        return {};
    }

private:
    static QStringList names(const char** list)
    {
        QStringList out;
        for (int i = 0; list && list[i]; ++i)
            out.append(QString::fromUtf8(list[i]));
        jack_free(list);
        return out;
    }

    OtherJackClient m_client{"QuirrelTestObserver"};
};

// Another program's client that sends one message in every cycle in which its output is
// connected, and counts those cycles.
class JackSender {
public:
    explicit JackSender(Bytes message) : m_message(std::move(message))
    {
        if (!m_client)
            return;
        m_out = jack_port_register(m_client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(m_client, &JackSender::process, this);
        jack_activate(m_client);
    }
    QString output() const { return QStringLiteral("OtherProgram:out"); }
    int cyclesSent() const { return m_cycles; }

private:
    static int process(jack_nframes_t frames, void* self)
    {
        auto* sender = static_cast<JackSender*>(self);
        void* buffer = jack_port_get_buffer(sender->m_out, frames);
        jack_midi_clear_buffer(buffer);
        if (jack_port_connected(sender->m_out) > 0
            && jack_midi_event_write(buffer, 0, sender->m_message.data(), sender->m_message.size()) == 0)
            ++sender->m_cycles;
        return 0;
    }

    Bytes m_message;
    jack_port_t* m_out = nullptr;
    std::atomic<int> m_cycles{0};
    OtherJackClient m_client{"OtherProgram"};
};

// A device of the test's own on the server ("NAME:in", "NAME:out", listed as the port NAME): it
// counts what reaches its input, on its own process thread.
class JackDevice {
public:
    explicit JackDevice(const char* name) : m_client(name, JackNoStartServer | JackUseExactName)
    {
        m_client.serveDevice(m_ports, &JackDevice::process, this);
    }
    std::size_t bytes() const { return m_bytes; }
    std::size_t events() const { return m_events; }
    std::size_t largest() const { return m_largest; }

private:
    static int process(jack_nframes_t frames, void* self)
    {
        auto* device = static_cast<JackDevice*>(self);
        void* buffer = jack_port_get_buffer(device->m_ports.in, frames);
        for (jack_nframes_t i = 0, n = jack_midi_get_event_count(buffer); i < n; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) != 0)
                continue;
            device->m_bytes += event.size;
            ++device->m_events;
            device->m_largest = std::max<std::size_t>(device->m_largest, event.size);
        }
        return 0;
    }

    OtherJackClient::DevicePorts m_ports;
    std::atomic<std::size_t> m_bytes{0};
    std::atomic<std::size_t> m_events{0};
    std::atomic<std::size_t> m_largest{0};
    OtherJackClient m_client;
};

// A device of the test's own ("NAME:in", "NAME:out") that answers each SysEx message it gets with
// the same reply, but only as far as the test has let it: so the test chooses the cycle in which a
// reply goes out.
class HeldReplyDevice {
public:
    HeldReplyDevice(const char* name, Bytes reply)
        : m_reply(std::move(reply)), m_client(name, JackNoStartServer | JackUseExactName)
    {
        m_client.serveDevice(m_ports, &HeldReplyDevice::process, this);
    }
    int requests() const { return m_requests; }
    int answered() const { return m_answered; }
    // The device may answer this many requests in all.
    void allow(int replies) { m_allowed = replies; }

private:
    static int process(jack_nframes_t frames, void* self)
    {
        auto* device = static_cast<HeldReplyDevice*>(self);
        void* in = jack_port_get_buffer(device->m_ports.in, frames);
        for (jack_nframes_t i = 0, n = jack_midi_get_event_count(in); i < n; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, in, i) == 0 && event.size > 0 && event.buffer[0] == 0xF0)
                ++device->m_requests;
        }
        void* out = jack_port_get_buffer(device->m_ports.out, frames);
        jack_midi_clear_buffer(out);
        if (device->m_answered < std::min(device->m_requests.load(), device->m_allowed.load())
            && jack_midi_event_write(out, 0, device->m_reply.data(), device->m_reply.size()) == 0)
            ++device->m_answered;
        return 0;
    }

    const Bytes m_reply;
    OtherJackClient::DevicePorts m_ports;
    std::atomic<int> m_requests{0};
    std::atomic<int> m_answered{0};
    std::atomic<int> m_allowed{0};
    OtherJackClient m_client;
};

// A patchbay rule: every new port of the application is connected, from another thread as soon
// as the server reports it, to the given ports of another client (an empty name leaves that side
// of ours alone).
class PatchbayRule {
public:
    PatchbayRule(QString sink, QString source) : m_sink(std::move(sink)), m_source(std::move(source))
    {
        if (!m_client)
            return;
        jack_set_port_registration_callback(m_client, &PatchbayRule::registered, this);
        jack_activate(m_client);
        m_thread = std::thread([this] { run(); });
    }
    ~PatchbayRule()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }
    int connectionsMade() const { return m_made; }

private:
    static void registered(jack_port_id_t id, int added, void* self)
    {
        auto* rule = static_cast<PatchbayRule*>(self);
        if (!added)
            return;
        {
            std::lock_guard lock(rule->m_mutex);
            rule->m_new.push_back(id);
        }
        rule->m_wake.notify_one();
    }
    void run()
    {
        for (;;) {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_new.empty(); });
            if (m_stopping)
                return;
            const jack_port_id_t id = m_new.front();
            m_new.pop_front();
            lock.unlock();
            const jack_port_t* port = jack_port_by_id(m_client, id);
            const QString name = port ? QString::fromUtf8(jack_port_name(port)) : QString();
            if (!name.startsWith(QStringLiteral("Quirrel:")))
                continue;
            const bool output = jack_port_flags(port) & JackPortIsOutput;
            const QByteArray ours = name.toUtf8();
            const QByteArray other = (output ? m_sink : m_source).toUtf8();
            if (other.isEmpty())
                continue;
            if (output ? jack_connect(m_client, ours, other) == 0 : jack_connect(m_client, other, ours) == 0)
                ++m_made;
        }
    }

    QString m_sink;
    QString m_source;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<jack_port_id_t> m_new;
    bool m_stopping = false;
    std::atomic<int> m_made{0};
    std::thread m_thread;
    OtherJackClient m_client{"QuirrelTestPatchbay"};
};

// One SysEx message of the given length, F0 and F7 included.
Bytes sysexOfLength(std::size_t length)
{
    Bytes message(length, 0x11);
    message.front() = 0xF0;
    message.back() = 0xF7;
    return message;
}

// Spins, without turning the event loop, until the condition holds.
bool spinUntil(const std::function<bool()>& condition)
{
    const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(generousWaitMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > bound)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// A device of the test's own ("NAME:in", "NAME:out") whose ports the test unregisters and
// registers again under the same names, as a device unplugged and plugged in again, or killed and
// started again, does. It counts the SysEx messages that reach its input and answers none.
class ReplugDevice {
public:
    explicit ReplugDevice(const char* name) : m_client(name, JackNoStartServer | JackUseExactName)
    {
        if (!m_client)
            return;
        registerPorts();
        jack_set_process_callback(m_client, &ReplugDevice::process, this);
        jack_activate(m_client);
    }
    void unregisterPorts()
    {
        jack_port_t* in = m_in.exchange(nullptr);
        jack_port_t* out = m_out.exchange(nullptr);
        // Once no cycle of its own reads them any more.
        spinUntil([this] { return !m_inCycle; });
        jack_port_unregister(m_client, in);
        jack_port_unregister(m_client, out);
    }
    void registerPorts()
    {
        m_in = jack_port_register(m_client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        m_out = jack_port_register(m_client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    }
    int requests() const { return m_requests; }

private:
    static int process(jack_nframes_t frames, void* self)
    {
        auto* device = static_cast<ReplugDevice*>(self);
        device->m_inCycle = true;
        if (jack_port_t* in = device->m_in) {
            void* buffer = jack_port_get_buffer(in, frames);
            for (jack_nframes_t i = 0, n = jack_midi_get_event_count(buffer); i < n; ++i) {
                jack_midi_event_t event;
                if (jack_midi_event_get(&event, buffer, i) == 0 && event.size > 0 && event.buffer[0] == 0xF0)
                    ++device->m_requests;
            }
        }
        if (jack_port_t* out = device->m_out)
            jack_midi_clear_buffer(jack_port_get_buffer(out, frames));
        device->m_inCycle = false;
        return 0;
    }

    std::atomic<jack_port_t*> m_in{nullptr};
    std::atomic<jack_port_t*> m_out{nullptr};
    std::atomic<bool> m_inCycle{false};
    std::atomic<int> m_requests{0};
    OtherJackClient m_client;
};

QString request(int command, int area, long long address, long long length)
{
    return QStringLiteral("request command=0x%1 area=%2 address=%3 length=%4")
        .arg(command, 2, 16, QLatin1Char('0'))
        .arg(area)
        .arg(address)
        .arg(length);
}

QCoro::Task<void> listInto(MidiTransport& transport, QList<MidiPort>* out, bool* done)
{
    *out = co_await transport.listDevices();
    *done = true;
}

class EmulatorOverJack : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.emplace();
        ASSERT_TRUE(server->failure().isEmpty()) << qPrintable(server->failure());
        startEmulators();
    }

    // The controllers each test of the fixture begins with.
    virtual void startEmulators() { startEmulator(QStringLiteral("BRENK"), QStringLiteral("BRENK_7")); }

    // Starts an emulated controller with a 4 KiB area 5 and waits until its ports are up.
    void startEmulator(const QString& name, const QString& identity,
                       const QStringList& extra = {QStringLiteral("--area"), QStringLiteral("5:4096")})
    {
        auto& child = emulators[name];
        child = std::make_unique<ChildProcess>(QStringLiteral(QUIRREL_EMULATOR_PATH),
                                        QStringList{"--backend", "jack", "--name", name, "--identity", identity} + extra);
        ASSERT_TRUE(waitUntil([&] { return !child->lines().isEmpty() || !child->running(); }, 10000));
        ASSERT_EQ(child->lines().value(0), "ready jack " + name) << qPrintable(child->errors());
    }

    QStringList requestsSeen(const QString& name = QStringLiteral("BRENK"))
    {
        return emulators.at(name)->lines().mid(1);
    }

    // Waits until the service lists a port of each name and gives the listing.
    QList<MidiPort> waitForPorts(RtMidiPortService& service, const QStringList& names)
    {
        QList<MidiPort> ports;
        waitUntil(
            [&] {
                ports = service.ports();
                QStringList listed;
                for (const MidiPort& port : ports)
                    listed.append(port.name);
                listed.sort();
                return listed == names;
            },
            5000);
        return ports;
    }

    static MidiPort portNamed(const QList<MidiPort>& ports, const QString& name)
    {
        for (const MidiPort& port : ports)
            if (port.name == name)
                return port;
        return {};
    }

    std::optional<JackServer> server;
    std::map<QString, std::unique_ptr<ChildProcess>> emulators; // stopped before the server
};

TEST_F(EmulatorOverJack, IdentifiesReadsWritesAndCommitsThroughTheRealPortService)
{
    RtMidiPortService service(MidiBackend::Jack);
    ASSERT_EQ(service.activeBackend(), MidiBackend::Jack);

    QList<MidiPort> ports;
    ASSERT_TRUE(waitUntil([&] { return !(ports = service.ports()).isEmpty(); }, 5000));
    // The emulator's two endpoints are one port, named as the device; nothing of our own shows.
    ASSERT_EQ(ports.size(), 1);
    EXPECT_EQ(ports[0].name, "BRENK");

    MidiTransport transport(service);
    QSignalSpy changes(&service, &MidiPortService::setupChanged);
    await(transport.connect(ports[0]));
    EXPECT_TRUE(waitUntil([&] { return !changes.isEmpty(); })) << "its own connect is a setup change";
    EXPECT_EQ(service.ports(), ports) << "the service's own endpoints must not be listed";
    UsbConnect usb(transport);

    const auto identity = await(usb.queryNameAndVersion());
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->name, "BRENK");
    EXPECT_EQ(identity->version, 7);

    const auto blank = await(usb.flashRead(memory_area::presets, 0, 2500));
    ASSERT_TRUE(blank.has_value());
    EXPECT_EQ(*blank, Bytes(2500, 0));

    Bytes pattern(2500);
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<std::uint8_t>(i * 7 + 3);
    EXPECT_TRUE(await(usb.flashWrite(memory_area::presets, 0, pattern)));
    EXPECT_TRUE(await(usb.flashSave0(memory_area::presets)));
    EXPECT_EQ(await(usb.flashRead(memory_area::presets, 0, 2500)), pattern);
    changes.clear();
    transport.disconnect();
    EXPECT_TRUE(waitUntil([&] { return !changes.isEmpty(); })) << "and so is its own disconnect";

    const QStringList reads{request(0x23, 5, 0, 1009), request(0x23, 5, 1009, 1009), request(0x23, 5, 2018, 482)};
    const QStringList expected = QStringList{request(0x11, 0, 0, 0)} + reads
        + QStringList{request(0x22, 5, 0, 1024), request(0x22, 5, 1024, 1024), request(0x22, 5, 2048, 452),
                      request(0x22, 5, 0, 0)}
        + reads;
    EXPECT_TRUE(waitUntil([&] { return requestsSeen().size() >= expected.size(); }, 3000));
    EXPECT_EQ(requestsSeen(), expected);
}

TEST_F(EmulatorOverJack, PortsVanishWhenTheServerStopsAndNothingBreaks)
{
    ShortTimings timings;
    timing().midiRelist = heldPeriod; // with a port open, the server's report must tell
    RtMidiPortService service(MidiBackend::Jack);
    QList<MidiPort> ports;
    ASSERT_TRUE(waitUntil([&] { return !(ports = service.ports()).isEmpty(); }, 5000));
    MidiTransport transport(service);
    QSignalSpy changes(&service, &MidiPortService::setupChanged);
    await(transport.connect(ports[0]));
    ASSERT_TRUE(waitUntil([&] { return !changes.isEmpty(); })) << "its own connect is a setup change";
    changes.clear();

    server->stop();
    EXPECT_TRUE(waitUntil([&] { return !changes.isEmpty(); }, 3000)) << "the shutdown must be noticed";
    EXPECT_TRUE(service.ports().isEmpty());
    EXPECT_FALSE(service.activeBackend().has_value());
    // A page that still holds the port: its request times out, its disconnect is harmless.
    EXPECT_FALSE(await(UsbConnect(transport).queryNameAndVersion()).has_value());
    transport.disconnect();
}

// The server stops while a port is open. The listing's changes are told on the UI thread alone,
// from pump(), and that the server has gone once.
TEST_F(EmulatorOverJack, TheClientTellsTheUiThreadOnceThatTheServerHasGone)
{
    const std::thread::id uiThread = std::this_thread::get_id();
    int toldOnUiThread = 0;
    std::atomic<int> toldElsewhere{0};
    JackMidiClient::Events events;
    events.portsChanged = [&] {
        if (std::this_thread::get_id() == uiThread)
            ++toldOnUiThread;
        else
            ++toldElsewhere;
    };
    const JackMidiClient::Handle client = JackMidiClient::open("Quirrel", std::move(events));
    ASSERT_TRUE(client);
    client->openPair(1, QStringLiteral("BRENK:out"), QStringLiteral("BRENK:in"));
    EXPECT_TRUE(waitUntil([&] {
        client->pump();
        return toldOnUiThread > 0;
    })) << "its own ports were reported";

    server->stop();
    ASSERT_TRUE(waitUntil([&] { return client->serverGone(); }));
    const int before = toldOnUiThread;
    client->pump();
    client->pump();
    EXPECT_EQ(toldOnUiThread, before + 1);
    EXPECT_EQ(toldElsewhere.load(), 0);
    EXPECT_TRUE(client->sources().isEmpty());
}

// What the window says once the JACK server has gone.
const QString midiSystemGone = QStringLiteral("The MIDI system has gone: the JACK server stopped.");

// The server is killed outright (as the OOM killer does) under an open page: no shutdown handshake,
// and its files are left behind, so the service's next look for a server opens a client. Nothing
// crashes, then or when everything closes; the window says that the MIDI system has gone; the
// page's write fails as for an unplugged device; a server started again is picked up.
TEST_F(EmulatorOverJack, AServerKilledUnderAnOpenPageIsAStopOfTheMidiSystem)
{
    const QStringList keyboard{QStringLiteral("--model"), QStringLiteral("BRENK")};
    emulators.clear();
    startEmulator(QStringLiteral("BRENK"), QStringLiteral("BRENK_7"), keyboard);
    ShortTimings timings;
    RtMidiPortService service(MidiBackend::Jack);
    waitForPorts(service, {"BRENK"});
    auto app = std::make_unique<DesktopApp>(service);
    showMainWindow(app.get(), "1.0.0");
    const auto openCard = [&]() -> EditorPageView* {
        QAbstractButton* card = nullptr;
        if (!waitUntil([&] {
                card = app->findChild<QAbstractButton*>(QStringLiteral("deviceCard"));
                return card && card->isVisible();
            }))
            return nullptr;
        clickThroughWindow(card);
        if (!waitUntil([&] { return app->pages()->depth() == 2; }))
            return nullptr;
        auto* page = qobject_cast<EditorPageView*>(app->pages()->currentWidget());
        return page && waitUntil([&] { return !page->controller().loading(); }) ? page : nullptr;
    };
    EditorPageView* page = openCard();
    ASSERT_TRUE(page);
    ASSERT_FALSE(page->controller().errorText());
    const pid_t serverPid = server->serverPid();
    ASSERT_GT(serverPid, 0);

    // A killed server keeps its registry entry: a server of its name started again takes it back
    // (and stops cleanly with the fixture), also when the test ends early.
    bool restarted = false;
    const auto restart = [&] {
        if (std::exchange(restarted, true))
            return;
        server->stop();
        server->start();
    };
    const auto restartOnFailure = qScopeGuard(restart);
    ASSERT_EQ(::kill(serverPid, SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return !service.hasMidiSystem(); })) << "the death must be noticed";
    EXPECT_TRUE(waitUntil([&] { return floatingNoticeText(app.get()) == midiSystemGone; }))
        << qPrintable(floatingNoticeText(app.get()));
    page->controller().startWriteShowingFailure(memory_area::global, 0, {0});
    EXPECT_TRUE(waitUntil([&] { return floatingNoticeText(app.get()) == QStringLiteral("Write failed"); }));

    const auto back = [&] {
        clickThroughWindow(page->appBar()->backButton());
        return waitUntil([&] {
            deliverDeferredDeletes();
            return app->pages()->depth() == 1;
        });
    };
    ASSERT_TRUE(back());
    const auto* homeText = app->homePage()->findChild<QLabel*>(QStringLiteral("emptyText"));
    ASSERT_TRUE(homeText);
    EXPECT_TRUE(waitUntil([&] { return homeText->isVisible() && homeText->text() == midiSystemGone; }))
        << qPrintable(homeText->text());

    emulators.clear(); // its client died with the server
    restart();
    ASSERT_TRUE(server->failure().isEmpty()) << qPrintable(server->failure());
    startEmulator(QStringLiteral("BRENK"), QStringLiteral("BRENK_7"), keyboard);
    page = openCard();
    ASSERT_TRUE(page) << "the new server's keyboard gets its card";
    EXPECT_FALSE(page->controller().errorText());
    EXPECT_EQ(page->appBar()->subtitle(), "v7");
    ASSERT_TRUE(back());
    app.reset();
}

// The server stops while no port is listed: the listing stays empty, and the MIDI system has gone
// all the same. The window says so and the home page goes on saying it until a server runs again.
TEST_F(EmulatorOverJack, AServerThatStopsWhileNothingIsListedIsSaidToHaveGone)
{
    emulators.clear();
    ShortTimings timings;
    RtMidiPortService service(MidiBackend::Jack);
    DesktopApp app(service);
    showMainWindow(&app, "1.0.0");
    const auto* homeText = app.homePage()->findChild<QLabel*>(QStringLiteral("emptyText"));
    ASSERT_TRUE(homeText);
    const QString noDevices = QStringLiteral("No available devices found");
    ASSERT_TRUE(waitUntil([&] { return homeText->isVisible() && homeText->text() == noDevices; }))
        << qPrintable(homeText->text());

    server->stop();
    EXPECT_TRUE(waitUntil([&] { return floatingNoticeText(&app) == midiSystemGone; }))
        << qPrintable(floatingNoticeText(&app));
    EXPECT_TRUE(waitUntil([&] { return homeText->text() == midiSystemGone; })) << qPrintable(homeText->text());
    server->start();
    ASSERT_TRUE(server->failure().isEmpty()) << qPrintable(server->failure());
    EXPECT_TRUE(waitUntil([&] { return service.hasMidiSystem() && homeText->text() == noDevices; }))
        << qPrintable(homeText->text());
}

// While a port is open the server reports every port that comes or goes, so nothing is polled;
// once the last port is closed the re-list's period is back.
TEST_F(EmulatorOverJack, WhileAPortIsOpenTheServerReportsControllersComingAndGoing)
{
    ShortTimings timings;
    timing().midiRelist = heldPeriod;
    RtMidiPortService service(MidiBackend::Jack);
    QTimer& relist = timerOf(service, "midiRelist");
    const MidiPort brenk = portNamed(waitForPorts(service, {"BRENK"}), QStringLiteral("BRENK"));
    MidiTransport transport(service);
    QSignalSpy changes(&service, &MidiPortService::setupChanged);
    // Each change runs the event loop (the start of an emulator too): the notice may come before
    // it returns.
    const auto noticedAfter = [&](const std::function<void()>& change, const char* what) {
        changes.clear();
        change();
        EXPECT_TRUE(waitUntil([&] { return !changes.isEmpty(); })) << what;
    };

    noticedAfter([&] { await(transport.connect(brenk)); }, "its own connect");
    EXPECT_FALSE(relist.isActive()) << "nothing is polled while a port is open";
    noticedAfter([&] { startEmulator(QStringLiteral("AAA"), QStringLiteral("AAA_1")); }, "a controller that came");
    noticedAfter([&] { EXPECT_TRUE(emulators.at(QStringLiteral("AAA"))->terminateCleanly()); },
                 "a controller that left");

    noticedAfter([&] { transport.disconnect(); }, "its own disconnect");
    ASSERT_TRUE(relist.isActive()) << "with no port open the re-list's period is back";
    noticedAfter(
        [&] {
            startEmulator(QStringLiteral("CCC"), QStringLiteral("CCC_1"));
            fire(relist);
        },
        "the re-list, with no port open");
}

// JACK reuses the ids of a client that left. Our own endpoints, registered during the connect,
// then take the lowest ids and shift a listing made before them.
TEST_F(EmulatorOverJack, AClientLeavingJustBeforeTheConnectDoesNotShiftTheEndpoints)
{
    emulators.clear(); // AAA first, so its ports hold the lower ids
    startEmulator(QStringLiteral("AAA"), QStringLiteral("AAA_1"));
    startEmulator(QStringLiteral("BRENK"), QStringLiteral("BRENK_7"));
    RtMidiPortService service(MidiBackend::Jack);
    const MidiPort brenk = portNamed(waitForPorts(service, {"AAA", "BRENK"}), QStringLiteral("BRENK"));

    // The emulator, too, closes its client on SIGTERM: it is gone from the server at once.
    JackObserver observer;
    EXPECT_TRUE(emulators.at(QStringLiteral("AAA"))->terminateCleanly());
    EXPECT_FALSE(observer.hasClient("AAA"));
    MidiTransport transport(service);
    await(transport.connect(brenk));
    const auto identity = await(UsbConnect(transport).queryNameAndVersion());
    ASSERT_TRUE(identity.has_value()) << "the request went elsewhere";
    EXPECT_EQ(identity->name, "BRENK");
    EXPECT_TRUE(waitUntil([&] { return !requestsSeen().isEmpty(); }));
    EXPECT_EQ(requestsSeen(), QStringList{request(0x11, 0, 0, 0)});
    EXPECT_EQ(waitForPorts(service, {"BRENK"}), QList<MidiPort>{brenk}) << "nothing of our own is listed";
}

TEST_F(EmulatorOverJack, WithTwoControllersEveryRequestReachesTheChosenOneOnly)
{
    startEmulator(QStringLiteral("BRENKII"), QStringLiteral("BRENKII_3"));
    RtMidiPortService service(MidiBackend::Jack);
    const QList<MidiPort> ports = waitForPorts(service, {"BRENK", "BRENKII"});

    // Both open at once, each opened while the other's endpoints exist.
    MidiTransport first(service);
    MidiTransport second(service);
    await(first.connect(portNamed(ports, QStringLiteral("BRENKII"))));
    await(second.connect(portNamed(ports, QStringLiteral("BRENK"))));
    UsbConnect toBrenkII(first);
    UsbConnect toBrenk(second);
    QSignalSpy firstPackets(&first, &MidiTransport::packetReceived);
    QSignalSpy secondRaw(&second, &MidiTransport::rawMidiReceived);
    for (int round = 0; round < 2; ++round) {
        const auto a = await(toBrenkII.queryNameAndVersion());
        const auto b = await(toBrenk.queryNameAndVersion());
        ASSERT_TRUE(a.has_value() && b.has_value());
        EXPECT_EQ(a->name, "BRENKII");
        EXPECT_EQ(b->name, "BRENK");
    }
    EXPECT_TRUE(await(toBrenkII.flashWrite(memory_area::presets, 0, Bytes(16, 0x2A))));
    EXPECT_EQ(await(toBrenk.flashRead(memory_area::presets, 0, 16)), Bytes(16, 0));

    const QString identify = request(0x11, 0, 0, 0);
    const QStringList brenkII{identify, identify, request(0x22, 5, 0, 16)};
    const QStringList brenk{identify, identify, request(0x23, 5, 0, 16)};
    EXPECT_TRUE(waitUntil([&] {
        return requestsSeen("BRENKII").size() >= brenkII.size() && requestsSeen("BRENK").size() >= brenk.size();
    }));
    EXPECT_EQ(requestsSeen("BRENKII"), brenkII);
    EXPECT_EQ(requestsSeen("BRENK"), brenk);
    // Each transport's streams carry its own port's replies only.
    EXPECT_EQ(firstPackets.size(), brenkII.size());
    EXPECT_EQ(secondRaw.size(), brenk.size());
}

TEST_F(EmulatorOverJack, AServiceStartedLaterOpensNothingBeforeAndListsOnceStarted)
{
    JackObserver observer;
    RtMidiPortService service(MidiBackend::Jack, RtMidiPortService::StartLater);
    EXPECT_FALSE(service.isStarted());
    EXPECT_TRUE(service.ports().isEmpty());
    EXPECT_THROW(service.connectPort(QStringLiteral("jack:BRENK:0")), MidiPortError);
    EXPECT_FALSE(observer.hasClient("Quirrel")) << "no JACK client before the start";

    MidiTransport transport(service);
    QList<MidiPort> listed;
    bool done = false;
    listInto(transport, &listed, &done);
    QCoreApplication::processEvents();
    EXPECT_FALSE(done) << "the listing waits for the start";
    service.start();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].name, "BRENK");
    EXPECT_TRUE(observer.hasClient("Quirrel"));
}

// The application program itself, with no display.
std::unique_ptr<ChildProcess> startApplication()
{
    // What the application leaves allocated at its end is not these tests' question.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    return std::make_unique<ChildProcess>(QStringLiteral(QUIRREL_APP_PATH),
                                          QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")},
                                          environment);
}

// The application ends its event loop on SIGTERM; its JACK client is closed on the way out, so
// the server is left as after a clean close.
TEST_F(EmulatorOverJack, TheApplicationClosesItsJackClientOnSigterm)
{
    JackObserver observer;
    const std::unique_ptr<ChildProcess> app = startApplication();
    ASSERT_TRUE(waitUntil([&] { return observer.hasClient("Quirrel") || !app->running(); }, 20000))
        << qPrintable(app->errors());
    ASSERT_TRUE(app->running());
    EXPECT_TRUE(app->terminateCleanly()) << qPrintable(app->errors());
    EXPECT_FALSE(observer.hasClient("Quirrel"));
}

// The application program opens its MIDI ports through the backends it loads after its first
// frame: it lists a controller it knows only by a generic name, and asks it who it is.
TEST_F(EmulatorOverJack, TheApplicationProgramAsksAControllerOnAGenericPortWhoItIs)
{
    emulators.clear();
    startEmulator(QStringLiteral("usb-midi"), QStringLiteral("BRENK_7"));
    const std::unique_ptr<ChildProcess> app = startApplication();
    const QString identify = request(0x11, 0, 0, 0);
    ASSERT_TRUE(waitUntil([&] { return requestsSeen("usb-midi").contains(identify) || !app->running(); }, 20000))
        << qPrintable(app->errors());
    EXPECT_TRUE(app->running()) << qPrintable(app->errors());
    EXPECT_FALSE(app->errors().contains("loading the backends module")) << qPrintable(app->errors());
    EXPECT_TRUE(app->terminateCleanly()) << qPrintable(app->errors());
}

TEST_F(EmulatorOverJack, WithoutAServerTheServiceLooksForOneOnlyOncePerRetryPeriod)
{
    emulators.clear();
    server->stop();
    ShortTimings timings;
    timing().midiRetry = std::chrono::hours(1);
    RtMidiPortService service(MidiBackend::Jack);
    EXPECT_FALSE(service.activeBackend().has_value());
    EXPECT_FALSE(service.hasMidiSystem());
    // Only the listings look here: the watch for a server's files has a test of its own.
    auto* watch = service.findChild<QObject*>(QStringLiteral("jackServerWatch"));
    ASSERT_TRUE(watch);
    watch->blockSignals(true);

    server->start();
    ASSERT_TRUE(server->failure().isEmpty()) << qPrintable(server->failure());
    EXPECT_TRUE(service.ports().isEmpty());
    EXPECT_FALSE(service.activeBackend().has_value()) << "looked again within the retry period";
    int setupChanges = 0;
    QObject::connect(&service, &MidiPortService::setupChanged, [&] { ++setupChanges; });
    timing().midiRetry = Millis{0};
    service.ports();
    EXPECT_EQ(service.activeBackend(), MidiBackend::Jack);
    EXPECT_TRUE(service.hasMidiSystem());
    EXPECT_TRUE(waitUntil([&] { return setupChanges > 0; }))
        << "a MIDI system found later is a setup change, so listers that rested list again";
}

// A server started again while there is no MIDI system is seen by its files appearing: it is
// picked up and its ports listed without a look of the retry period, which the test holds.
TEST_F(EmulatorOverJack, AServerStartedAgainIsPickedUpWithoutWaitingForTheRetry)
{
    emulators.clear();
    ShortTimings timings;
    timing().midiRetry = heldPeriod;
    RtMidiPortService service(MidiBackend::Jack);
    ASSERT_TRUE(service.hasMidiSystem());
    server->stop();
    ASSERT_TRUE(waitUntil([&] {
        service.ports();
        return !service.hasMidiSystem();
    })) << "the stop must be noticed";
    int setupChanges = 0;
    QObject::connect(&service, &MidiPortService::setupChanged, [&] { ++setupChanges; });

    server->start();
    ASSERT_TRUE(server->failure().isEmpty()) << qPrintable(server->failure());
    EXPECT_TRUE(waitUntil([&] { return service.hasMidiSystem(); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return setupChanges > 0; })) << "listers that rested list again";
    startEmulator(QStringLiteral("BRENK"), QStringLiteral("BRENK_7"));
    EXPECT_EQ(waitForPorts(service, {"BRENK"}).size(), 1);
}

// A port service that lets another program connect to a port the moment it has been opened, before
// anything is sent on it.
class PatchedOnOpen : public RtMidiPortService {
public:
    using RtMidiPortService::RtMidiPortService;
    void connectPort(const QString& id) override
    {
        RtMidiPortService::connectPort(id);
        if (afterConnect)
            afterConnect();
    }
    std::function<void()> afterConnect;
};

// The home page's probe of a "usb-midi" port, while another program has connected the probe's
// output to a second controller as well.
TEST_F(EmulatorOverJack, TheProbeSendsNothingOverAConnectionAnotherProgramMade)
{
    emulators.clear();
    startEmulator(QStringLiteral("usb-midi"), QStringLiteral("ZARN-PAD_2"));
    startEmulator(QStringLiteral("BRENKII"), QStringLiteral("BRENKII_3"));
    ShortTimings timings;
    PatchedOnOpen service(MidiBackend::Jack);
    const QList<MidiPort> ports = waitForPorts(service, {"BRENKII", "usb-midi"});
    JackObserver patchbay;
    service.afterConnect = [&] {
        service.afterConnect = {};
        EXPECT_TRUE(patchbay.connect(patchbay.applicationOutput(), QStringLiteral("BRENKII:in")));
    };
    DesktopHomePageState home(service, [](MidiPort, DesktopFilterDevice) -> QCoro::Task<bool> { co_return true; });

    home.refresh();
    ASSERT_TRUE(waitUntil([&] { return !home.scanning(); }));
    EXPECT_FALSE(service.afterConnect) << "the probe opened its port";
    QStringList cards;
    for (const Recognized& card : home.devices())
        cards.append(card.row.displayName);
    EXPECT_TRUE(cards.contains(QStringLiteral("ZARN-PAD"))) << qPrintable(cards.join(", "));
    const QString identify = request(0x11, 0, 0, 0);
    // The emulator's line may still be on its way through the pipe.
    EXPECT_TRUE(waitUntil([&] { return !requestsSeen(QStringLiteral("usb-midi")).isEmpty(); }));
    EXPECT_EQ(requestsSeen(QStringLiteral("usb-midi")), QStringList{identify});

    // Whatever reached the second controller shows in its log ahead of an identify of its own.
    MidiTransport transport(service);
    await(transport.connect(portNamed(ports, QStringLiteral("BRENKII"))));
    EXPECT_TRUE(await(UsbConnect(transport).queryNameAndVersion()).has_value());
    EXPECT_TRUE(waitUntil([&] { return !requestsSeen(QStringLiteral("BRENKII")).isEmpty(); }));
    EXPECT_EQ(requestsSeen(QStringLiteral("BRENKII")), QStringList{identify});
}

// Another program connects its output to the application's input: nothing it sends reaches a
// transport, and the connection is removed.
// More reports of connections come between two turns of the UI thread than the client keeps for
// it: the connections as they are then are read off the graph, so a foreign one whose report
// found no room is removed all the same.
TEST_F(EmulatorOverJack, AForeignConnectionWhoseReportFoundNoRoomIsRemovedAllTheSame)
{
    const JackMidiClient::Handle client = JackMidiClient::open("Quirrel", {});
    ASSERT_TRUE(client);
    client->openPair(1, QStringLiteral("BRENK:out"), QStringLiteral("BRENK:in"));
    OtherJackClient other("QuirrelTestOther");
    ASSERT_TRUE(jack_port_register(other, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0));
    ASSERT_TRUE(jack_port_register(other, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0));
    ASSERT_EQ(jack_activate(other), 0);
    JackObserver observer;
    const QString output = QStringLiteral("Quirrel:out-1");
    const QString fed = QStringLiteral("QuirrelTestOther:in");
    const QString foreign = QStringLiteral("QuirrelTestOther:out");
    const QString input = QStringLiteral("Quirrel:in-1");
    // Not pumped meanwhile: each connect and disconnect is a report that waits. Those of the
    // output's come first; the input's one last, when there is no room left.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(observer.connect(output, fed) && observer.disconnect(output, fed));
    ASSERT_TRUE(observer.connect(foreign, input));
    // Reports come in the server's order: one of a port registered now comes after all of them.
    ASSERT_TRUE(jack_port_register(other, "marker", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0));
    ASSERT_TRUE(spinUntil([&] { return client->portsReportWaiting(); }));

    EXPECT_TRUE(waitUntil([&] {
        client->pump();
        return !observer.connections(input).contains(foreign);
    })) << "the foreign connection stays";
    EXPECT_GT(client->foreignConnections(1), 0u);
    EXPECT_TRUE(observer.connections(input).contains(QStringLiteral("BRENK:out")));
}

TEST_F(EmulatorOverJack, InputOverAConnectionAnotherProgramMadeIsDropped)
{
    RtMidiPortService service(MidiBackend::Jack);
    const QList<MidiPort> ports = waitForPorts(service, {"BRENK"});
    MidiTransport transport(service);
    await(transport.connect(ports[0]));
    QSignalSpy raw(&transport, &MidiTransport::rawMidiReceived);
    JackObserver patchbay;
    const QString input = patchbay.ports("^Quirrel:in-").value(0);
    JackSender other({0x90, 0x3C, 0x64});

    ASSERT_TRUE(patchbay.connect(other.output(), input));
    // No turn of the event loop meanwhile, so the connection is not removed during these cycles.
    ASSERT_TRUE(spinUntil([&] { return other.cyclesSent() >= 3; }));
    EXPECT_TRUE(waitUntil([&] { return patchbay.connections(input) == QStringList{"BRENK:out"}; }))
        << qPrintable(patchbay.connections(input).join(", "));
    drainEvents();
    EXPECT_TRUE(raw.isEmpty()) << raw.size() << " messages of the other program reached the transport";
    EXPECT_TRUE(await(UsbConnect(transport).queryNameAndVersion()).has_value()) << "the keyboard still answers";
}

// Another program connects its output to our input after a request has left, and the reply comes
// while that connection exists: the reply is dropped with the other program's input, and the
// request (of any kind: all are the same bytes to the same address) is asked again once the
// connection has been removed.
TEST_F(EmulatorOverJack, ARequestWhoseReplyWasDroppedWithAnotherProgramsInputIsAskedAgain)
{
    emulators.clear();
    ShortTimings timings;
    using Ask = QCoro::Task<bool> (*)(UsbConnect&);
    const Bytes readReply{4, 0, 0, 0, 0, 1, 0, 0, 0x2A}; // the echo of area 4, address 0, length 1
    const struct {
        const char* what;
        Bytes reply;
        Ask ask;
    } cases[] = {
        {"identify", SysexCodec::packet(0x11, {'B', 'R', 'E', 'N', 'K', '_', '7', 0}),
         [](UsbConnect& usb) -> QCoro::Task<bool> {
             const auto identity = co_await usb.queryNameAndVersion();
             co_return identity && identity->toString() == QStringLiteral("BRENK (v7)");
         }},
        {"read", SysexCodec::packet(0x23, readReply),
         [](UsbConnect& usb) -> QCoro::Task<bool> {
             const auto read = co_await usb.flashRead(memory_area::global, 0, 1);
             co_return read && *read == Bytes(1, 0x2A);
         }},
        {"write", SysexCodec::packet(0x00, {0x00}),
         [](UsbConnect& usb) -> QCoro::Task<bool> {
             Bytes one(1, 0x01);
             co_return co_await usb.flashWrite(memory_area::global, 0, std::move(one));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeldReplyDevice device("KEYS", SysexCodec::toMidi(c.reply));
        RtMidiPortService service(MidiBackend::Jack);
        const MidiPort keys = waitForPorts(service, {"KEYS"}).value(0);
        MidiTransport transport(service);
        await(transport.connect(keys));
        JackObserver patchbay;
        const QString input = patchbay.ports("^Quirrel:in-").value(0);
        JackSender other({0x90, 0x3C, 0x64});

        UsbConnect usb(transport);
        std::optional<bool> answered;
        [](UsbConnect& u, Ask ask, std::optional<bool>* out) -> QCoro::Task<void> {
            out->emplace(co_await ask(u));
        }(usb, c.ask, &answered);
        // Spun without turning the event loop, so the connection is not removed meanwhile.
        ASSERT_TRUE(spinUntil([&] { return device.requests() == 1; })) << "the request left";
        ASSERT_TRUE(patchbay.connect(other.output(), input));
        ASSERT_TRUE(spinUntil([&] { return other.cyclesSent() > 0; }));
        device.allow(1);
        ASSERT_TRUE(spinUntil([&] { return device.answered() == 1; }));
        const int sent = other.cyclesSent();
        ASSERT_TRUE(spinUntil([&] { return other.cyclesSent() > sent + 1; })) << "the reply's cycle is over";
        device.allow(2);

        ASSERT_TRUE(waitUntil([&] { return answered.has_value(); }));
        EXPECT_EQ(device.requests(), 2);
        EXPECT_TRUE(*answered) << "the second request was answered";
        EXPECT_EQ(patchbay.connections(input), QStringList{"KEYS:out"});
        transport.disconnect();
    }
}

// While another program feeds our input, a request is held back, as its reply would be dropped
// with that program's input; once the connection has been removed it leaves and is answered.
TEST_F(EmulatorOverJack, ARequestWaitsWhileAnotherProgramFeedsTheInput)
{
    emulators.clear();
    const Bytes identityText{'B', 'R', 'E', 'N', 'K', '_', '7', 0};
    const Bytes reply = SysexCodec::toMidi(SysexCodec::packet(0x11, identityText));
    HeldReplyDevice device("KEYS", reply);
    device.allow(1);
    RtMidiPortService service(MidiBackend::Jack);
    const MidiPort keys = waitForPorts(service, {"KEYS"}).value(0);
    service.connectPort(keys.id);
    QSignalSpy input(&service, &MidiPortService::input);
    JackObserver patchbay;
    const QString ourInput = patchbay.ports("^Quirrel:in-").value(0);
    JackSender other({0x90, 0x3C, 0x64});

    ASSERT_TRUE(patchbay.connect(other.output(), ourInput));
    // Spun without turning the event loop, so the connection is not removed meanwhile; once the
    // other program's cycle sees it, so does ours.
    ASSERT_TRUE(spinUntil([&] { return other.cyclesSent() > 0; }));
    ASSERT_NE(service.send(keys.id, SysexCodec::toMidi(SysexCodec::queryPacket())), 0u);
    const int sent = other.cyclesSent();
    ASSERT_TRUE(spinUntil([&] { return other.cyclesSent() > sent + 4; })) << "cycles ran after the send";
    EXPECT_EQ(device.requests(), 0) << "the request left while another program fed the input";

    EXPECT_TRUE(waitUntil([&] { return patchbay.connections(ourInput) == QStringList{"KEYS:out"}; }))
        << qPrintable(patchbay.connections(ourInput).join(", "));
    ASSERT_TRUE(waitUntil([&] { return !input.isEmpty(); }));
    EXPECT_EQ(device.requests(), 1);
    EXPECT_EQ(input.takeFirst().at(1).value<Bytes>(), reply);
    service.disconnectPort(keys.id);
}

// Two keyboards laid out as the models' own.
class TwoKeyboardsOverJack : public EmulatorOverJack {
protected:
    void startEmulators() override
    {
        startEmulator(QStringLiteral("BRENK"), QStringLiteral("BRENK_7"), {QStringLiteral("--model"), QStringLiteral("BRENK")});
        startEmulator(QStringLiteral("BRENKII"), QStringLiteral("BRENKII_3"),
                      {QStringLiteral("--model"), QStringLiteral("BRENKII")});
    }

    // The keyboard's whole log, made certain by an identify of our own: whatever reached it
    // earlier shows ahead of that identify.
    QStringList everythingSeenBy(RtMidiPortService& service, const MidiPort& port)
    {
        MidiTransport transport(service);
        await(transport.connect(port));
        EXPECT_TRUE(await(UsbConnect(transport).queryNameAndVersion()).has_value());
        EXPECT_TRUE(waitUntil([&] { return requestsSeen(port.name).contains(identify); }));
        return requestsSeen(port.name);
    }

    // Reports come in order: once the client has taken one of a connection another program made
    // just now to the pair's output, it has taken every earlier one.
    static bool takeReportsUpTo(JackMidiClient& client, const JackObserver& observer, int pair)
    {
        const quint64 before = client.foreignConnections(pair);
        const QString output = QStringLiteral("Quirrel:out-%1").arg(pair);
        return observer.connect(output, QStringLiteral("BRENKII:in")) && waitUntil([&] {
            client.pump();
            return client.foreignConnections(pair) > before
                && !observer.connections(output).contains(QStringLiteral("BRENKII:in"));
        });
    }

    // Opens the page as a card does and waits for its load; true once it has loaded without an error.
    static bool loadPage(BrenkPageController& page, ScriptedPageUi& ui)
    {
        page.setUi(&ui);
        page.start();
        return waitUntil([&] { return !page.loading(); }) && !page.errorText();
    }

    const QString identify = request(0x11, 0, 0, 0);
};

// Another program connects the page's output to the second keyboard too (a patchbay rule, a
// restored session), before the page's next poll and before its next write.
TEST_F(TwoKeyboardsOverJack, APageSendsNothingOverAConnectionAnotherProgramMadeAndItIsRemoved)
{
    ShortTimings timings;
    timing().pagePoll = std::chrono::hours(1); // the test fires the poll
    RtMidiPortService service(MidiBackend::Jack);
    const QList<MidiPort> ports = waitForPorts(service, {"BRENK", "BRENKII"});
    ScriptedPageUi ui;
    BrenkPageController page(service, portNamed(ports, QStringLiteral("BRENK")), {"BRENK", {}});
    ASSERT_TRUE(loadPage(page, ui)) << qPrintable(page.errorText().value_or(QString()));
    JackObserver patchbay;
    const QString output = patchbay.applicationOutput();
    ASSERT_EQ(patchbay.connections(output), QStringList{"BRENK:in"});

    struct Step {
        const char* what;
        std::function<void()> act;
        QString request;
    };
    const Step steps[] = {
        {"poll", [&] { fire(timerOf(page, "pollTimer")); }, request(0x23, 4, 0, 19)},
        {"write", [&] { page.startWriteShowingFailure(memory_area::global, 0, {0}); }, request(0x22, 4, 0, 1)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const qsizetype before = requestsSeen().count(step.request);
        ASSERT_TRUE(patchbay.connect(output, QStringLiteral("BRENKII:in")));
        step.act(); // sends before the event loop has run again
        EXPECT_TRUE(waitUntil([&] { return requestsSeen().count(step.request) > before; }));
        EXPECT_TRUE(waitUntil([&] { return patchbay.connections(output) == QStringList{"BRENK:in"}; }))
            << qPrintable(patchbay.connections(output).join(", "));
        EXPECT_TRUE(waitUntil([&] { return !page.pollInFlight(); }));
    }
    EXPECT_TRUE(ui.toasts.isEmpty()) << qPrintable(ui.toasts.join(", "));
    EXPECT_EQ(everythingSeenBy(service, portNamed(ports, QStringLiteral("BRENKII"))), QStringList{identify});
    page.dispose();
}

// Another program removes the connection the application made to the keyboard (a graph editor's
// slip, a patchbay applying its set) and makes it again: while it is cut a request ends at once,
// unsent, and the cut is told once; once made again the same pair serves.
TEST_F(TwoKeyboardsOverJack, WhileAnotherProgramHasCutTheConnectionARequestEndsUnsentAndOnceMadeAgainThePairServes)
{
    ShortTimings timings;
    RtMidiPortService service(MidiBackend::Jack);
    const MidiPort brenk = portNamed(waitForPorts(service, {"BRENK", "BRENKII"}), QStringLiteral("BRENK"));
    MidiTransport transport(service);
    await(transport.connect(brenk));
    UsbConnect usb(transport);
    ASSERT_TRUE(await(usb.queryNameAndVersion()).has_value());
    JackObserver patchbay;
    const QString output = patchbay.applicationOutput();
    QSignalSpy cuts(&transport, &MidiTransport::connectionCut);
    QSignalSpy lost(&service, &MidiPortService::portLost);

    ASSERT_TRUE(patchbay.disconnect(output, QStringLiteral("BRENK:in")));
    ASSERT_TRUE(waitUntil([&] { return !cuts.isEmpty(); })) << "the cut is told";
    EXPECT_FALSE(transport.portLost());
    for (int request = 1; request <= 2; ++request) {
        SCOPED_TRACE(request);
        const RequestResult cut = await(transport.ask(SysexCodec::queryPacket(), Millis{600000}));
        EXPECT_FALSE(cut.sent) << "it ends at once, nothing sent";
    }

    QSignalSpy changes(&service, &MidiPortService::setupChanged);
    ASSERT_TRUE(patchbay.connect(output, QStringLiteral("BRENK:in"))) << "the pair's ports remain";
    ASSERT_TRUE(waitUntil([&] { return !changes.isEmpty(); })) << "made again, it is a setup change";
    EXPECT_TRUE(await(usb.queryNameAndVersion()).has_value()) << "the same pair serves";
    EXPECT_EQ(cuts.size(), 1);
    EXPECT_TRUE(lost.isEmpty());
    transport.disconnect();
    EXPECT_EQ(everythingSeenBy(service, brenk), (QStringList{identify, identify, identify}));
}

// The page says once that another program removed its connection; its poll and its write while
// the connection is cut reach nobody, and once a program makes it again both reach the keyboard.
TEST_F(TwoKeyboardsOverJack, APageSaysOnceThatItsConnectionWasCutAndGoesOnOnceItIsMadeAgain)
{
    ShortTimings timings;
    timing().pagePoll = std::chrono::hours(1); // the test fires the poll
    RtMidiPortService service(MidiBackend::Jack);
    ScriptedPageUi ui;
    BrenkPageController page(service, portNamed(waitForPorts(service, {"BRENK", "BRENKII"}), QStringLiteral("BRENK")),
                             {"BRENK", {}});
    ASSERT_TRUE(loadPage(page, ui)) << qPrintable(page.errorText().value_or(QString()));
    JackObserver patchbay;
    const QString output = patchbay.applicationOutput();
    const QString notice = QStringLiteral("The connection to BRENK was removed by another program.");
    const QString poll = request(0x23, 4, 0, 19);
    const QString write = request(0x22, 4, 0, 1);
    const auto pollAndWrite = [&] {
        fire(timerOf(page, "pollTimer"));
        EXPECT_TRUE(waitUntil([&] { return !page.pollInFlight(); }));
        return await(page.writeReturningResult(memory_area::global, 0, {1}));
    };

    ASSERT_TRUE(patchbay.disconnect(output, QStringLiteral("BRENK:in")));
    ASSERT_TRUE(waitUntil([&] { return !ui.toasts.isEmpty(); }));
    const qsizetype seenBefore = requestsSeen().size();
    EXPECT_FALSE(pollAndWrite()) << "the write reached nobody";
    EXPECT_FALSE(pollAndWrite());
    EXPECT_EQ(ui.toasts, QStringList{notice}) << "said once";

    QSignalSpy changes(&service, &MidiPortService::setupChanged);
    ASSERT_TRUE(patchbay.connect(output, QStringLiteral("BRENK:in")));
    ASSERT_TRUE(waitUntil([&] { return !changes.isEmpty(); }));
    EXPECT_TRUE(pollAndWrite());
    EXPECT_EQ(requestsSeen().mid(seenBefore), (QStringList{poll, write}));
    EXPECT_EQ(ui.toasts, QStringList{notice});
    EXPECT_FALSE(page.errorText());
    page.dispose();
}

// A page opened on the keyboard while the connection another page's port holds is cut (both ways)
// makes it again: the user asked for that device.
TEST_F(TwoKeyboardsOverJack, APageOpenedOnADeviceWhoseConnectionIsCutMakesItAgain)
{
    ShortTimings timings;
    RtMidiPortService service(MidiBackend::Jack);
    const MidiPort brenk = portNamed(waitForPorts(service, {"BRENK", "BRENKII"}), QStringLiteral("BRENK"));
    MidiTransport holder(service);
    await(holder.connect(brenk));
    JackObserver patchbay;
    const QString output = patchbay.applicationOutput();
    const QString input = patchbay.applicationPortTo(QStringLiteral("BRENK:out"));
    QSignalSpy cuts(&holder, &MidiTransport::connectionCut);
    ASSERT_TRUE(patchbay.disconnect(output, QStringLiteral("BRENK:in")));
    ASSERT_TRUE(patchbay.disconnect(QStringLiteral("BRENK:out"), input));
    ASSERT_TRUE(waitUntil([&] { return !cuts.isEmpty(); }));

    ScriptedPageUi ui;
    BrenkPageController page(service, brenk, {"BRENK", {}});
    ASSERT_TRUE(loadPage(page, ui)) << qPrintable(page.errorText().value_or(QString()));
    EXPECT_EQ(patchbay.connections(output), QStringList{"BRENK:in"});
    EXPECT_EQ(patchbay.connections(input), QStringList{"BRENK:out"});
    EXPECT_EQ(requestsSeen().value(0), identify) << "the page reached the keyboard";
    EXPECT_TRUE(await(UsbConnect(holder).queryNameAndVersion()).has_value()) << "the same pair serves both";
    page.dispose();
}

// The pair opened after a lost one belongs to its own holders alone: it closes when its last
// holder leaves, also before the lost pair's holders have, and stays open while one holds it.
TEST_F(TwoKeyboardsOverJack, ThePairOpenedAfterALostOneClosesWithItsOwnLastHolder)
{
    ShortTimings timings;
    RtMidiPortService service(MidiBackend::Jack);
    const MidiPort brenk = portNamed(waitForPorts(service, {"BRENK", "BRENKII"}), QStringLiteral("BRENK"));
    MidiTransport first(service);
    MidiTransport second(service);
    await(first.connect(brenk));
    await(second.connect(brenk));
    JackObserver patchbay;
    // Unplugged and plugged in again.
    ASSERT_TRUE(emulators.at(QStringLiteral("BRENK"))->terminateCleanly());
    ASSERT_TRUE(waitUntil([&] { return first.portLost() && second.portLost(); }));
    const auto ownPortsGone = [&] { return waitUntil([&] { return patchbay.ports("^Quirrel:").isEmpty(); }); };
    ASSERT_TRUE(ownPortsGone()) << "the lost pair is closed";
    startEmulator(QStringLiteral("BRENK"), QStringLiteral("BRENK_7"), {QStringLiteral("--model"), QStringLiteral("BRENK")});
    waitForPorts(service, {"BRENK", "BRENKII"});

    MidiTransport opened(service);
    await(opened.connect(brenk));
    ASSERT_FALSE(patchbay.applicationPortTo(QStringLiteral("BRENK:in")).isEmpty());
    opened.disconnect();
    EXPECT_TRUE(ownPortsGone()) << "closed with its only holder, the lost pair's still there";

    await(opened.connect(brenk));
    first.disconnect();
    second.disconnect();
    UsbConnect usb(opened);
    EXPECT_TRUE(await(usb.queryNameAndVersion()).has_value()) << "open while its holder holds it";
    opened.disconnect();
    EXPECT_TRUE(ownPortsGone()) << "closed with its last holder";
}

// JACK gives a new port the id, and so the handle, of one that went. Another program cuts a pair's
// connection to the keyboard; before that report is taken, the pair is closed and another opened
// to the keyboard, whose ports take the closed pair's ids: the report then names the new pair's
// port. It is no cut of the new pair, which goes on.
TEST_F(TwoKeyboardsOverJack, ALateReportOfAClosedPairsCutDoesNotCutTheNewPairThatTookItsPortIds)
{
    int replies = 0;
    std::map<quint64, bool> ended;
    JackMidiClient::Events events;
    events.input = [&](int pair, const Bytes&) { replies += pair == 3; };
    events.sendEnded = [&](int, quint64 ticket, bool sent) { ended[ticket] = sent; };
    const JackMidiClient::Handle client = JackMidiClient::open("Quirrel", std::move(events));
    ASSERT_TRUE(client);
    // While a pair is open the client stays active, and so is told of every change.
    client->openPair(1, QStringLiteral("BRENKII:out"), QStringLiteral("BRENKII:in"));
    client->openPair(2, QStringLiteral("BRENK:out"), QStringLiteral("BRENK:in"));
    JackObserver observer;
    ASSERT_TRUE(takeReportsUpTo(*client, observer, 2));
    // A port's uuid is made from its id.
    const auto uuids = [&](int pair) {
        return QList<jack_uuid_t>{observer.uuid(QStringLiteral("Quirrel:in-%1").arg(pair)),
                                  observer.uuid(QStringLiteral("Quirrel:out-%1").arg(pair))};
    };
    const QList<jack_uuid_t> closedIds = uuids(2);
    ASSERT_FALSE(closedIds.contains(0));

    // The cut's report has reached the client, which has not taken it yet, once a port
    // registered after the cut has been reported (reports come in the server's order).
    ASSERT_FALSE(client->portsReportWaiting());
    ASSERT_TRUE(observer.disconnect(QStringLiteral("Quirrel:out-2"), QStringLiteral("BRENK:in")));
    OtherJackClient marker("QuirrelTestMarker");
    ASSERT_EQ(jack_activate(marker), 0);
    ASSERT_TRUE(jack_port_register(marker, "marker", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0));
    ASSERT_TRUE(spinUntil([&] { return client->portsReportWaiting(); }));
    client->closePair(2);
    client->openPair(3, QStringLiteral("BRENK:out"), QStringLiteral("BRENK:in"));
    ASSERT_EQ(uuids(3), closedIds) << "the new pair's ports took the closed pair's ids";
    ASSERT_TRUE(takeReportsUpTo(*client, observer, 3));

    const quint64 ticket = 7;
    ASSERT_TRUE(client->send(3, ticket, SysexCodec::toMidi(SysexCodec::queryPacket()), true));
    ASSERT_TRUE(waitUntil([&] {
        client->pump();
        return ended.contains(ticket) && (!ended[ticket] || replies > 0);
    }));
    EXPECT_TRUE(ended[ticket]) << "the new pair was taken for cut";
    EXPECT_EQ(replies, 1);
}

// A device's ports unregistered and registered again under the same names take the same ids, and
// so the same handles: the pair's device has left (the report of its ports going says so), which
// no program's cut is, and the pair never serves the new ports.
TEST_F(TwoKeyboardsOverJack, ADeviceWhosePortsWereRegisteredAgainHasLeftAndIsNoCut)
{
    JackMidiClient::Events events;
    const JackMidiClient::Handle client = JackMidiClient::open("Quirrel", std::move(events));
    ASSERT_TRUE(client);
    ReplugDevice device("Replug");
    const QString source = QStringLiteral("Replug:out");
    const QString sink = QStringLiteral("Replug:in");
    client->openPair(1, source, sink);
    JackObserver observer;
    ASSERT_TRUE(takeReportsUpTo(*client, observer, 1));
    ASSERT_FALSE(client->isCut(1));
    ASSERT_FALSE(client->deviceLeft(1));
    ASSERT_TRUE(client->serves(1, source, sink));
    const QList<jack_uuid_t> ids{observer.uuid(source), observer.uuid(sink)};

    device.unregisterPorts();
    device.registerPorts();
    ASSERT_EQ((QList<jack_uuid_t>{observer.uuid(source), observer.uuid(sink)}), ids) << "the same ids again";
    ASSERT_TRUE(takeReportsUpTo(*client, observer, 1));
    EXPECT_TRUE(client->deviceLeft(1));
    EXPECT_FALSE(client->isCut(1));
    EXPECT_FALSE(client->serves(1, source, sink));
}

// A program with a patchbay rule connects each new port of ours to the second keyboard the
// moment the port appears: the page opens all the same, and nothing reaches the second keyboard.
TEST_F(TwoKeyboardsOverJack, APatchbayRuleThatWiresEveryNewPortKeepsNoPageFromOpening)
{
    ShortTimings timings;
    PatchedOnOpen service(MidiBackend::Jack);
    const QList<MidiPort> ports = waitForPorts(service, {"BRENK", "BRENKII"});
    JackObserver patchbay;
    {
        PatchbayRule rule(QStringLiteral("BRENKII:in"), QStringLiteral("BRENKII:out"));
        // The rule's thread gets in before the page sends anything: its connections are there
        // from the start, not made just after a message (which the second keyboard could then
        // read from the output's buffer of the cycle before, as from any client's port).
        service.afterConnect = [&] {
            service.afterConnect = {};
            EXPECT_TRUE(spinUntil([&] { return rule.connectionsMade() == 2; })) << "the rule connected nothing";
        };
        // A page that failed to open leaves the hook set: it must not outlive the rule it uses.
        const auto unhook = qScopeGuard([&] { service.afterConnect = {}; });
        ScriptedPageUi ui;
        BrenkPageController page(service, portNamed(ports, QStringLiteral("BRENK")), {"BRENK", {}});
        EXPECT_TRUE(loadPage(page, ui)) << qPrintable(page.errorText().value_or(QString()));
        const QString output = patchbay.applicationOutput();
        EXPECT_TRUE(waitUntil([&] { return patchbay.connections(output) == QStringList{"BRENK:in"}; }))
            << qPrintable(patchbay.connections(output).join(", "));
        page.dispose();
    }
    EXPECT_EQ(everythingSeenBy(service, portNamed(ports, QStringLiteral("BRENKII"))), QStringList{identify});
}

// A patchbay rule connects another program's keyboard to each new input of ours the moment it
// appears, as it would to any synthesizer. The home page's probe and the editor page's identify
// still get their replies: whatever opens, the card appears and the page shows its version.
TEST_F(EmulatorOverJack, APatchbayRuleFeedingEveryNewInputLosesNoReply)
{
    emulators.clear();
    startEmulator(QStringLiteral("usb-midi"), QStringLiteral("BRENKII_3"),
                  {QStringLiteral("--model"), QStringLiteral("BRENKII")});
    ShortTimings timings;
    RtMidiPortService service(MidiBackend::Jack);
    const MidiPort generic = waitForPorts(service, {"usb-midi"}).value(0);
    JackSender keyboard({0x90, 0x3C, 0x64}); // plays while connected
    PatchbayRule rule({}, keyboard.output());
    JackObserver patchbay;
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        const int ruleConnections = rule.connectionsMade();
        auto app = std::make_unique<DesktopApp>(service); // a new window probes anew
        showMainWindow(app.get(), "1.0.0");
        DesktopHomePageState& home = app->homePage()->state();
        ASSERT_TRUE(waitUntil([&] { return !home.scanning() && home.hasProbeResult(generic.id); }));
        const auto cards = app->findChildren<QAbstractButton*>(QStringLiteral("deviceCard"));
        ASSERT_EQ(cards.size(), 1) << "the probe found the keyboard";

        clickThroughWindow(cards[0]);
        ASSERT_TRUE(waitUntil([&] { return app->pages()->depth() == 2; }));
        auto* page = qobject_cast<EditorPageView*>(app->pages()->currentWidget());
        ASSERT_TRUE(page);
        ASSERT_TRUE(waitUntil([&] { return !page->controller().loading(); }));
        EXPECT_FALSE(page->controller().errorText());
        EXPECT_EQ(page->appBar()->title(), "BRENKII");
        EXPECT_EQ(page->appBar()->subtitle(), "v3") << "the identify was answered";
        EXPECT_GE(rule.connectionsMade() - ruleConnections, 2) << "the rule fed the probe's input and the page's";
        clickThroughWindow(page->appBar()->backButton());
        ASSERT_TRUE(waitUntil([&] { return app->pages()->depth() == 1; }));
        app.reset();
        ASSERT_TRUE(waitUntil([&] { return patchbay.ports("^Quirrel:").isEmpty(); }));
    }
}

// Another program connects our output to a port of its own and renames that port at once: the
// connection is found by the port, not by the name it had, and removed.
TEST_F(TwoKeyboardsOverJack, AConnectionIsRemovedAlsoWhenItsOtherEndHasBeenRenamed)
{
    RtMidiPortService service(MidiBackend::Jack);
    const MidiPort brenk = portNamed(waitForPorts(service, {"BRENK", "BRENKII"}), QStringLiteral("BRENK"));
    MidiTransport transport(service);
    await(transport.connect(brenk));
    JackObserver patchbay;
    const QString output = patchbay.applicationOutput();
    jack_status_t status{};
    jack_client_t* other = jack_client_open("Renamer", JackNoStartServer, &status);
    ASSERT_TRUE(other);
    jack_port_t* port = jack_port_register(other, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    ASSERT_TRUE(port);
    ASSERT_EQ(jack_activate(other), 0);
    QString name = QStringLiteral("Renamer:in");
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(patchbay.connect(output, name));
        const QString shortName = QStringLiteral("in-%1").arg(round);
        ASSERT_EQ(jack_port_rename(other, port, shortName.toUtf8().constData()), 0);
        name = QStringLiteral("Renamer:") + shortName;
        EXPECT_TRUE(waitUntil([&] { return patchbay.connections(output) == QStringList{"BRENK:in"}; }))
            << qPrintable(patchbay.connections(output).join(", "));
    }
    jack_client_close(other);
    EXPECT_TRUE(await(UsbConnect(transport).queryNameAndVersion()).has_value());
}

// Another program renames a port of ours and connects it at once, to the second keyboard or from
// a program of its own: the connection is found by our port, not by the name it had, and removed;
// requests are answered again, and nothing reached the second keyboard.
TEST_F(TwoKeyboardsOverJack, AConnectionIsRemovedAlsoWhenOurOwnPortHasBeenRenamed)
{
    ShortTimings timings;
    RtMidiPortService service(MidiBackend::Jack);
    const QList<MidiPort> ports = waitForPorts(service, {"BRENK", "BRENKII"});
    MidiTransport transport(service);
    await(transport.connect(portNamed(ports, QStringLiteral("BRENK"))));
    UsbConnect usb(transport);
    JackObserver patchbay;
    JackSender other({0x90, 0x3C, 0x64});
    OtherJackClient renamer("Renamer");
    ASSERT_TRUE(renamer != nullptr);
    struct Case {
        const char* ours;
        const char* renamed;
        QString otherEnd;
        QString device; // our port's one connection once the other is removed
    };
    const Case cases[] = {
        {"^Quirrel:out-", "renamed-out", QStringLiteral("BRENKII:in"), QStringLiteral("BRENK:in")},
        {"^Quirrel:in-", "renamed-in", other.output(), QStringLiteral("BRENK:out")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ours);
        const QByteArray port = patchbay.ports(c.ours).value(0).toUtf8();
        ASSERT_EQ(jack_port_rename(renamer, jack_port_by_name(renamer, port.constData()), c.renamed), 0);
        const QString renamed = QStringLiteral("Quirrel:") + QLatin1String(c.renamed);
        const bool output = port.contains(":out-");
        ASSERT_TRUE(output ? patchbay.connect(renamed, c.otherEnd) : patchbay.connect(c.otherEnd, renamed));
        EXPECT_TRUE(waitUntil([&] { return patchbay.connections(renamed) == QStringList{c.device}; }))
            << qPrintable(patchbay.connections(renamed).join(", "));
        EXPECT_TRUE(await(usb.queryNameAndVersion()).has_value());
    }
    transport.disconnect();
    EXPECT_EQ(everythingSeenBy(service, portNamed(ports, QStringLiteral("BRENKII"))), QStringList{identify});
}

// Another program renames the keyboard's ports while its page is open (as a session manager
// does): the page's connections are to those very ports, so it goes on polling and writing.
TEST_F(TwoKeyboardsOverJack, APageGoesOnWhileAnotherProgramHasRenamedTheKeyboardsPorts)
{
    ShortTimings timings;
    timing().pagePoll = std::chrono::hours(1); // the test fires the poll
    RtMidiPortService service(MidiBackend::Jack);
    ScriptedPageUi ui;
    BrenkPageController page(service, portNamed(waitForPorts(service, {"BRENK", "BRENKII"}), QStringLiteral("BRENK")),
                             {"BRENK", {}});
    ASSERT_TRUE(loadPage(page, ui)) << qPrintable(page.errorText().value_or(QString()));
    JackObserver patchbay;
    const QString output = patchbay.applicationOutput();
    jack_status_t status{};
    jack_client_t* other = jack_client_open("Renamer", JackNoStartServer, &status);
    ASSERT_TRUE(other);
    for (const char* port : {"BRENK:in", "BRENK:out"})
        ASSERT_EQ(jack_port_rename(other, jack_port_by_name(other, port), (QByteArray(port + 6) + "-renamed").constData()), 0);
    ASSERT_EQ(patchbay.connections(output), QStringList{"BRENK:in-renamed"});

    const std::pair<const char*, std::function<void()>> steps[] = {
        {"poll", [&] { ASSERT_TRUE(pollOnce(page)); }},
        {"write", [&] { ASSERT_TRUE(await(page.writeReturningResult(memory_area::global, 0, {1}))); }},
    };
    for (const auto& [what, act] : steps) {
        SCOPED_TRACE(what);
        act();
    }
    EXPECT_EQ(requestsSeen().mid(requestsSeen().size() - 2), (QStringList{request(0x23, 4, 0, 19), request(0x22, 4, 0, 1)}));
    EXPECT_TRUE(ui.toasts.isEmpty()) << qPrintable(ui.toasts.join(", "));
    EXPECT_FALSE(page.errorText()) << qPrintable(page.errorText().value_or(QString()));
    jack_client_close(other);
    page.dispose();
}

// A request given up while another program's connection holds our output back (a page shows its
// write as failed) never reaches the keyboard once that connection has gone.
TEST_F(TwoKeyboardsOverJack, AWithdrawnRequestNeverReachesTheKeyboardLater)
{
    RtMidiPortService service(MidiBackend::Jack);
    const MidiPort brenk = portNamed(waitForPorts(service, {"BRENK", "BRENKII"}), QStringLiteral("BRENK"));
    service.connectPort(brenk.id);
    JackObserver patchbay;
    const QString output = patchbay.applicationOutput();
    QSignalSpy ended(&service, &MidiPortService::sendEnded);

    ASSERT_TRUE(patchbay.connect(output, QStringLiteral("BRENKII:in")));
    // The server shows it to our cycle too; the event loop, which would remove it, waits.
    ASSERT_TRUE(spinUntil([&] { return patchbay.connections(output).size() == 2; }));
    const quint64 ticket = service.send(brenk.id, SysexCodec::toMidi(SysexCodec::save0Packet(5)));
    ASSERT_NE(ticket, 0u);
    service.withdraw(brenk.id, ticket);
    ASSERT_TRUE(waitUntil([&] { return !ended.isEmpty(); }));
    EXPECT_EQ(ended.takeFirst(), (QVariantList{brenk.id, ticket, false}));
    EXPECT_TRUE(waitUntil([&] { return patchbay.connections(output) == QStringList{"BRENK:in"}; }))
        << qPrintable(patchbay.connections(output).join(", "));
    EXPECT_EQ(everythingSeenBy(service, brenk), QStringList{identify});
    EXPECT_EQ(everythingSeenBy(service, portNamed(waitForPorts(service, {"BRENK", "BRENKII"}), QStringLiteral("BRENKII"))),
              QStringList{identify});
    service.disconnectPort(brenk.id);
}

// While set, the application's ports stay on the server for two whole cycles after it asks for
// them to go, as a busy server may keep them: a closing port is read by its device again.
std::atomic<bool> unregisterLate{false};
std::atomic<long> serverCycles{0}; // counted by a CycleCounter

class CycleCounter {
public:
    CycleCounter()
    {
        if (!m_client)
            return;
        jack_set_process_callback(m_client, [](jack_nframes_t, void*) { return ++serverCycles, 0; }, nullptr);
        jack_activate(m_client);
    }

private:
    OtherJackClient m_client{"CycleCounter"};
};

// Holds the application's process cycle where it reads its port's input, its first step, until
// the test lets it go on; a synchronous server runs no cycle meanwhile. So the test puts a step of
// its own between two given cycles of the application, whatever the machine's speed.
class ApplicationCycles {
public:
    enum class State { Running, HoldNext, Held };

    // Holds the application at its next read of its input; calling it while a cycle is held lets
    // that cycle go on and holds the next. False when no cycle comes.
    static bool holdNext()
    {
        state = State::HoldNext;
        return spinUntil([] { return state == State::Held; });
    }
    static void run() { state = State::Running; }
    // Holds the application at its next read of the named input: the first step of that port's
    // share of the cycle. False when no cycle comes.
    static bool holdNextAt(const QString& input)
    {
        for (int reads = 0; reads < 64; ++reads) {
            if (!holdNext())
                return false;
            const char* name = jack_port_name(heldAt.load());
            if (name && input == QLatin1String(name))
                return true;
        }
        return false;
    }

    // The process thread's, at each read of a port's buffer.
    static void wait(jack_port_t* port)
    {
        if (state != State::HoldNext || !isApplicationInput(port))
            return;
        heldAt = port;
        state = State::Held;
        spinUntil([] { return state != State::Held; });
    }

    static inline std::atomic<State> state{State::Running};
    static inline std::atomic<jack_port_t*> heldAt{nullptr};

private:
    static bool isApplicationInput(jack_port_t* port)
    {
        const char* name = jack_port_name(port);
        return name && QByteArray(name).startsWith(RtMidiPortService::clientName.toUtf8() + ":in-");
    }
};

} // namespace

extern "C" int jack_port_unregister(jack_client_t* client, jack_port_t* port)
{
    using Unregister = int (*)(jack_client_t*, jack_port_t*);
    static const auto real = reinterpret_cast<Unregister>(dlsym(RTLD_NEXT, "jack_port_unregister"));
    const char* name = jack_port_name(port);
    if (unregisterLate && name && QByteArray(name).startsWith(RtMidiPortService::clientName.toUtf8() + ':')) {
        // In a synchronous server the cycles follow one another: two more counted, and one whole
        // cycle has run since the request.
        const long from = serverCycles;
        EXPECT_TRUE(spinUntil([from] { return serverCycles >= from + 2; })) << "the server runs no cycle";
    }
    return real(client, port);
}

namespace {
// Looked up at start: a process callback may not take the heap, as a first look-up might.
using GetBuffer = void* (*)(jack_port_t*, jack_nframes_t);
const auto realGetBuffer = reinterpret_cast<GetBuffer>(dlsym(RTLD_NEXT, "jack_port_get_buffer"));
} // namespace

extern "C" void* jack_port_get_buffer(jack_port_t* port, jack_nframes_t frames)
{
    ApplicationCycles::wait(port);
    return realGetBuffer(port, frames);
}

namespace {
// Each runs once, on the UI thread: just before the application registers an input, and just
// after it has registered an output.
std::function<void()> beforeOwnInputRegisters;
std::function<void()> afterOwnOutputRegistered;
} // namespace

extern "C" jack_port_t* jack_port_register(jack_client_t* client, const char* name, const char* type,
                                           unsigned long flags, unsigned long bufferSize)
{
    using Register = jack_port_t* (*)(jack_client_t*, const char*, const char*, unsigned long, unsigned long);
    static const auto real = reinterpret_cast<Register>(dlsym(RTLD_NEXT, "jack_port_register"));
    const bool own = RtMidiPortService::clientName == QLatin1String(jack_get_client_name(client));
    if (own && (flags & JackPortIsInput) && beforeOwnInputRegisters)
        std::exchange(beforeOwnInputRegisters, {})();
    jack_port_t* port = real(client, name, type, flags, bufferSize);
    if (own && (flags & JackPortIsOutput) && afterOwnOutputRegistered)
        std::exchange(afterOwnOutputRegistered, {})();
    return port;
}

namespace {

// The device's ports go between the look at the listing and the registration of our pair's ports,
// which take their ids, and so their handles; the device, started again, registers its ports anew
// under the same names. Our ports are never connected to each other, our own request coming back
// is never its reply, and the request reaches the device started again.
TEST_F(EmulatorOverJack, APortOfOursGivenTheIdOfADevicesPortThatWentIsNeverConnectedToAnotherOfOurs)
{
    emulators.clear();
    ShortTimings timings;
    ReplugDevice device("Restarted");
    RtMidiPortService service(MidiBackend::Jack);
    const MidiPort restarted = waitForPorts(service, {"Restarted"}).value(0);
    JackObserver observer;
    const QList<jack_uuid_t> deviceIds{observer.uuid(QStringLiteral("Restarted:in")),
                                       observer.uuid(QStringLiteral("Restarted:out"))};
    beforeOwnInputRegisters = [&] { device.unregisterPorts(); };
    afterOwnOutputRegistered = [&] { device.registerPorts(); };
    const auto unhook = qScopeGuard([] {
        beforeOwnInputRegisters = {};
        afterOwnOutputRegistered = {};
    });
    MidiTransport transport(service);
    await(transport.connect(restarted));
    const QStringList own = observer.ports("^Quirrel:");
    ASSERT_EQ(own.size(), 2);
    ASSERT_EQ((QList<jack_uuid_t>{observer.uuid(own[0]), observer.uuid(own[1])}), deviceIds)
        << "our ports took the ids of the device's ports that went";

    for (const QString& port : own)
        EXPECT_TRUE(observer.connections(port).filter(QRegularExpression(QStringLiteral("^Quirrel:"))).isEmpty())
            << qPrintable(port + " -> " + observer.connections(port).join(", "));
    const RequestResult identify = await(transport.ask(SysexCodec::queryPacket(), timing().identify));
    EXPECT_FALSE(identify.reply) << "the device answers nothing";
    EXPECT_EQ(device.requests(), 1) << "the request reached the device started again";
}

// A device killed and started again under its name while a port of ours holds it (the home page's
// probe, a closing page): its new ports take the ids, and so the handles, of those that went. The
// report of its ports going loses the held port, and the next connect reaches the device now there.
TEST_F(EmulatorOverJack, ADeviceStartedAgainUnderItsNameIsReachedByTheNextConnect)
{
    emulators.clear();
    ShortTimings timings;
    ReplugDevice device("Restarted");
    RtMidiPortService service(MidiBackend::Jack);
    const MidiPort restarted = waitForPorts(service, {"Restarted"}).value(0);
    MidiTransport holder(service);
    await(holder.connect(restarted));
    JackObserver observer;
    const QList<jack_uuid_t> ids{observer.uuid(QStringLiteral("Restarted:in")),
                                 observer.uuid(QStringLiteral("Restarted:out"))};

    device.unregisterPorts();
    device.registerPorts();
    ASSERT_EQ((QList<jack_uuid_t>{observer.uuid(QStringLiteral("Restarted:in")),
                                  observer.uuid(QStringLiteral("Restarted:out"))}),
              ids)
        << "the same ids again";
    EXPECT_TRUE(waitUntil([&] { return holder.portLost(); }));
    MidiTransport page(service);
    await(page.connect(restarted));
    EXPECT_FALSE(await(page.ask(SysexCodec::queryPacket(), timing().identify)).reply) << "the device answers nothing";
    EXPECT_EQ(device.requests(), 1) << "the request reached the device started again";
}

} // namespace

namespace {

// A port closed right after a send: what its cycle had written reaches the keyboard once, what it
// had not never does, and each ticket says which. The port is closed between the cycle that wrote
// the message and the next one, or before any cycle took the message.
TEST_F(EmulatorOverJack, AClosingPortDeliversWhatItWroteOnceAndNothingElse)
{
    CycleCounter counter;
    unregisterLate = true;
    const auto onTime = qScopeGuard([] {
        unregisterLate = false;
        ApplicationCycles::run();
    });
    RtMidiPortService service(MidiBackend::Jack);
    const MidiPort brenk = waitForPorts(service, {"BRENK"}).value(0);
    const Bytes identifyMessage = SysexCodec::toMidi(SysexCodec::queryPacket());
    QSignalSpy ended(&service, &MidiPortService::sendEnded);
    qsizetype written = 0;
    for (const bool writtenBeforeClose : {true, false, true, false}) {
        service.connectPort(brenk.id);
        // Twice: the cycle held then began after the port's connections were made.
        ASSERT_TRUE(ApplicationCycles::holdNext());
        ASSERT_TRUE(ApplicationCycles::holdNext());
        const quint64 ticket = service.send(brenk.id, identifyMessage);
        ASSERT_NE(ticket, 0u);
        if (writtenBeforeClose) {
            ASSERT_TRUE(ApplicationCycles::holdNext()); // the held cycle writes it
        }
        service.disconnectPort(brenk.id);
        ApplicationCycles::run();
        ASSERT_TRUE(waitUntil([&] { return !ended.isEmpty(); }));
        EXPECT_EQ(ended.takeFirst(), (QVariantList{brenk.id, ticket, writtenBeforeClose}));
        written += writtenBeforeClose ? 1 : 0;
    }

    // Whatever reached the keyboard shows ahead of a read of our own.
    service.connectPort(brenk.id);
    service.send(brenk.id, SysexCodec::toMidi(SysexCodec::save0Packet(5)));
    const QString save = request(0x22, 5, 0, 0);
    ASSERT_TRUE(waitUntil([&] { return requestsSeen().contains(save); }));
    EXPECT_EQ(requestsSeen(), QStringList(written, request(0x11, 0, 0, 0)) + QStringList{save});
    service.disconnectPort(brenk.id);
}

// Another program connects a port's output to a second device we serve, between the cycle that
// writes a request and the next. With our connections to that device the new one closes a loop,
// and JACK runs a client that closes a loop first in a cycle; but our devices run after us, so
// the second device reads only what we write once we can see its connection: nothing.
TEST_F(EmulatorOverJack, ASecondDeviceConnectedToAPortsOutputBetweenTwoCyclesReadsNothingOfItsRequest)
{
    emulators.clear();
    CycleCounter counter;
    const auto onTime = qScopeGuard([] { ApplicationCycles::run(); });
    JackDevice first("First");
    JackDevice second("Second");
    RtMidiPortService service(MidiBackend::Jack);
    const QList<MidiPort> ports = waitForPorts(service, {"First", "Second"});
    const MidiPort firstPort = portNamed(ports, QStringLiteral("First"));
    service.connectPort(firstPort.id);
    service.connectPort(portNamed(ports, QStringLiteral("Second")).id);
    JackObserver patchbay;
    const QString output = patchbay.applicationPortTo(QStringLiteral("First:in"));
    const QString input = patchbay.applicationPortTo(QStringLiteral("First:out"));
    const Bytes identifyMessage = SysexCodec::toMidi(SysexCodec::queryPacket());

    // Twice: the cycle held then began after the port's connections were made.
    ASSERT_TRUE(ApplicationCycles::holdNextAt(input));
    ASSERT_TRUE(ApplicationCycles::holdNextAt(input));
    ASSERT_NE(service.send(firstPort.id, identifyMessage), 0u);
    ASSERT_TRUE(patchbay.connect(output, QStringLiteral("Second:in"))); // there from the next cycle
    ASSERT_TRUE(ApplicationCycles::holdNextAt(input)); // the held cycle writes the request
    ASSERT_TRUE(ApplicationCycles::holdNextAt(input)); // the next one sees the connection
    ApplicationCycles::run();
    const long cycles = serverCycles;
    ASSERT_TRUE(spinUntil([&] { return serverCycles > cycles + 2; }));
    EXPECT_EQ(first.bytes(), identifyMessage.size());
    EXPECT_EQ(second.bytes(), 0u) << "the second device read the request";
    service.disconnectPort(firstPort.id);
    service.disconnectPort(portNamed(ports, QStringLiteral("Second")).id);
}

// Another program that makes and removes a loop through a port's output and input, the program
// sending a request among the changes. Each step runs in a cycle of the program's own, held until
// the step is done, so what changed is there from the next cycle on, or gone.
class LoopThroughAPort : public EmulatorOverJack {
protected:
    enum Step { MakeLoop, RemoveLoop, SendRequest };

    void runCycles(const std::vector<std::vector<Step>>& cycles)
    {
        emulators.clear();
        CycleCounter counter;
        const auto onTime = qScopeGuard([] { ApplicationCycles::run(); });
        JackDevice device("Receiver");
        JackDevice other("Other");
        RtMidiPortService service(MidiBackend::Jack);
        const MidiPort receiver = portNamed(waitForPorts(service, {"Other", "Receiver"}), QStringLiteral("Receiver"));
        service.connectPort(receiver.id);
        JackObserver patchbay;
        const QString output = patchbay.applicationPortTo(QStringLiteral("Receiver:in"));
        const QString input = patchbay.applicationPortTo(QStringLiteral("Receiver:out"));
        const auto loop = [&](bool made) {
            const auto change = [&](const QString& from, const QString& to) {
                return made ? patchbay.connect(from, to) : patchbay.disconnect(from, to);
            };
            EXPECT_TRUE(change(QStringLiteral("Other:out"), input));
            EXPECT_TRUE(change(output, QStringLiteral("Other:in")));
        };
        const Bytes identifyMessage = SysexCodec::toMidi(SysexCodec::queryPacket());

        for (const std::vector<Step>& cycle : cycles) {
            ASSERT_TRUE(ApplicationCycles::holdNextAt(input));
            for (const Step step : cycle) {
                if (step == SendRequest)
                    ASSERT_NE(service.send(receiver.id, identifyMessage), 0u);
                else
                    loop(step == MakeLoop);
            }
        }
        ApplicationCycles::run();
        ASSERT_TRUE(spinUntil([&] { return device.bytes() == identifyMessage.size(); })) << "the request never went";
        const long seen = serverCycles;
        ASSERT_TRUE(spinUntil([&] { return serverCycles > seen + 2; }));
        EXPECT_EQ(other.bytes(), 0u) << "the other program read the request";
        service.disconnectPort(receiver.id);
    }
};

// The program runs before us in each cycle the loop exists and reads what we wrote in the cycle
// before: a cycle that follows one with its connections writes nothing, so it reads none of a
// request that waited for its connections to go.
TEST_F(LoopThroughAPort, AProgramThatRemakesALoopThroughAPortReadsNoneOfItsRequest)
{
    runCycles({{MakeLoop}, {SendRequest, RemoveLoop}, {MakeLoop}, {RemoveLoop}});
}

// The same program makes its loop while nothing is queued, when a cycle does not count the port's
// connections, and again right after the cycle that has the request: that cycle follows one with
// the loop, so it writes nothing the program could read.
TEST_F(LoopThroughAPort, AProgramThatMakesALoopThroughAnIdlePortReadsNoneOfTheNextRequest)
{
    runCycles({{MakeLoop}, {RemoveLoop}, {SendRequest, MakeLoop}, {RemoveLoop}});
}

// The port's limit is that of the JACK port buffer: a message of that length goes out whole in one
// event; one longer is refused before anything of the bytes goes.
TEST_F(EmulatorOverJack, AMessageLongerThanThePortCarriesIsRefusedWholeAndOneAsLongAsItGoesOut)
{
    JackDevice device("Receiver");
    RtMidiPortService service(MidiBackend::Jack);
    const MidiPort receiver = portNamed(waitForPorts(service, {"BRENK", "Receiver"}), QStringLiteral("Receiver"));
    service.connectPort(receiver.id);
    const std::optional<std::size_t> limit = service.maxMessageSize(receiver.id);
    ASSERT_TRUE(limit.has_value());
    EXPECT_GE(*limit, 32000u);
    EXPECT_LT(*limit, 32768u) << "a message as long as the whole buffer does not fit in it";
    QSignalSpy ended(&service, &MidiPortService::sendEnded);

    EXPECT_EQ(service.send(receiver.id, sysexOfLength(*limit + 1)), 0u);
    Bytes file = sysexOfLength(100);
    const Bytes tooLong = sysexOfLength(*limit + 1);
    file.insert(file.end(), tooLong.begin(), tooLong.end());
    EXPECT_EQ(service.send(receiver.id, file), 0u) << "nothing of a file with one message too long";
    const quint64 ticket = service.send(receiver.id, sysexOfLength(*limit));
    ASSERT_NE(ticket, 0u);
    ASSERT_TRUE(waitUntil([&] { return !ended.isEmpty(); }));
    EXPECT_EQ(ended.takeFirst(), (QVariantList{receiver.id, ticket, true}));
    EXPECT_TRUE(waitUntil([&] { return device.bytes() >= *limit; }));
    EXPECT_EQ(device.events(), 1u);
    EXPECT_EQ(device.largest(), *limit);
    EXPECT_EQ(service.maxMessageSize(QStringLiteral("jack:nothing:0")), std::nullopt);
    service.disconnectPort(receiver.id);
}

// JACK carries one whole message per event: bytes that are not whole messages (a SysEx message
// another status byte interrupts, data bytes with no status byte) are refused before anything of
// them goes; running status and a clock byte inside a note go out as events of their own.
TEST_F(EmulatorOverJack, BytesThatAreNotWholeMessagesAreRefusedBeforeAnythingGoes)
{
    JackDevice device("Receiver");
    RtMidiPortService service(MidiBackend::Jack);
    const MidiPort receiver = portNamed(waitForPorts(service, {"BRENK", "Receiver"}), QStringLiteral("Receiver"));
    service.connectPort(receiver.id);
    QSignalSpy ended(&service, &MidiPortService::sendEnded);

    EXPECT_EQ(service.send(receiver.id, {0xF0, 0x01, 0x90, 0x3C, 0x64, 0xF7}), 0u) << "a note inside a SysEx message";
    EXPECT_EQ(service.send(receiver.id, {0x90, 0x3C, 0x64, 0xF0, 0x01, 0xF7, 0x3C, 0x00}), 0u) << "data after an F7";
    // A clock byte inside the first note, the second one in running status: three events.
    const Bytes notes{0x90, 0x3C, 0xF8, 0x64, 0x3D, 0x64};
    const quint64 ticket = service.send(receiver.id, notes);
    ASSERT_NE(ticket, 0u);
    ASSERT_TRUE(waitUntil([&] { return !ended.isEmpty(); }));
    EXPECT_EQ(ended.takeFirst(), (QVariantList{receiver.id, ticket, true}));
    ASSERT_TRUE(waitUntil([&] { return device.events() >= 3; }));
    EXPECT_EQ(device.events(), 3u) << "only the whole messages went";
    EXPECT_EQ(device.bytes(), 7u);
    EXPECT_EQ(device.largest(), 3u);
    service.disconnectPort(receiver.id);
}

// Real-time bytes inside one message, more of them than the output ring holds at once as events
// of their own: each goes ahead of the message, and then the message, whole.
TEST_F(EmulatorOverJack, MoreRealTimeBytesInsideAMessageThanTheRingHoldsAllGoAheadOfIt)
{
    JackDevice device("Receiver");
    RtMidiPortService service(MidiBackend::Jack);
    const MidiPort receiver = portNamed(waitForPorts(service, {"BRENK", "Receiver"}), QStringLiteral("Receiver"));
    service.connectPort(receiver.id);
    constexpr std::size_t clocks = 20000; // as events, more than twice what the ring holds
    Bytes message{0xF0};
    for (std::size_t i = 0; i < clocks; ++i)
        message.insert(message.end(), {static_cast<std::uint8_t>(i % 128), 0xF8});
    message.push_back(0xF7);
    QSignalSpy ended(&service, &MidiPortService::sendEnded);

    const quint64 ticket = service.send(receiver.id, message);
    ASSERT_NE(ticket, 0u);
    ASSERT_TRUE(waitUntil([&] { return !ended.isEmpty(); }));
    EXPECT_EQ(ended.takeFirst(), (QVariantList{receiver.id, ticket, true}));
    ASSERT_TRUE(waitUntil([&] { return device.bytes() == message.size(); }));
    EXPECT_EQ(device.events(), clocks + 1);
    EXPECT_EQ(device.largest(), clocks + 2);
    service.disconnectPort(receiver.id);
}

// A large file of small messages goes out in order, and is reported sent only once it has left:
// at that moment the device has it all but what the last cycle wrote.
TEST_F(EmulatorOverJack, ASendEndsOnlyOnceItsBytesHaveLeft)
{
    JackDevice device("Receiver");
    RtMidiPortService service(MidiBackend::Jack);
    const MidiPort receiver = portNamed(waitForPorts(service, {"BRENK", "Receiver"}), QStringLiteral("Receiver"));
    service.connectPort(receiver.id);
    Bytes file;
    const Bytes message = sysexOfLength(256);
    for (int i = 0; i < 4096; ++i)
        file.insert(file.end(), message.begin(), message.end());
    std::optional<std::size_t> receivedAtEnd;
    bool sent = false;
    QObject::connect(&service, &MidiPortService::sendEnded, [&](const QString&, quint64, bool ok) {
        receivedAtEnd = device.bytes();
        sent = ok;
    });
    ASSERT_NE(service.send(receiver.id, file), 0u);
    ASSERT_TRUE(waitUntil([&] { return receivedAtEnd.has_value(); }));
    EXPECT_TRUE(sent);
    EXPECT_GE(*receivedAtEnd + 32768, file.size()) << "reported sent with " << *receivedAtEnd << " of "
                                                   << file.size() << " bytes delivered";
    EXPECT_TRUE(waitUntil([&] { return device.bytes() == file.size(); }));
    EXPECT_EQ(device.events(), 4096u);
    service.disconnectPort(receiver.id);
}

// Ends nobody waits for wake no one on their own, not even when more of them are out at once than
// the port has ticket slots: every send still goes, and all of them are reported once, in order,
// by the time the end of one sent with a prompt end is.
TEST_F(EmulatorOverJack, EndsNobodyWaitsForComeInOrderWithTheNextReport)
{
    JackDevice device("Receiver");
    RtMidiPortService service(MidiBackend::Jack);
    const MidiPort receiver = portNamed(waitForPorts(service, {"BRENK", "Receiver"}), QStringLiteral("Receiver"));
    service.connectPort(receiver.id);
    std::vector<std::pair<quint64, bool>> ended;
    QObject::connect(&service, &MidiPortService::sendEnded,
                     [&](const QString&, quint64 ticket, bool sent) { ended.emplace_back(ticket, sent); });
    std::vector<std::pair<quint64, bool>> expected;
    constexpr int quietSends = 200;
    for (int i = 0; i < quietSends; ++i) {
        const quint64 ticket = service.send(receiver.id, sysexOfLength(16), MidiPortService::EndReport::WithNextReport);
        ASSERT_NE(ticket, 0u);
        expected.emplace_back(ticket, true);
    }
    ASSERT_TRUE(waitUntil([&] { return device.events() == std::size_t{quietSends}; }))
        << device.events() << " of " << quietSends << " messages went out";
    const quint64 prompt = service.send(receiver.id, sysexOfLength(16));
    expected.emplace_back(prompt, true);
    ASSERT_TRUE(waitUntil([&] { return !ended.empty() && ended.back().first == prompt; }));
    EXPECT_EQ(ended, expected);
    service.disconnectPort(receiver.id);
}

// The look at files that spares a retry its client: it sees the server come and go by name.
TEST(JackServerProbe, SeesTheNamedServerComeAndGo)
{
    JackServer server;
    ASSERT_TRUE(server.failure().isEmpty()) << qPrintable(server.failure());
    EXPECT_TRUE(jackServerMayRun());
    qputenv("JACK_DEFAULT_SERVER", "quirrel-no-such-server");
    EXPECT_FALSE(jackServerMayRun()) << "another server's files";
    qputenv("JACK_DEFAULT_SERVER", server.name.toUtf8());
    server.stop();
    EXPECT_FALSE(jackServerMayRun());
    server.start();
    ASSERT_TRUE(server.failure().isEmpty()) << qPrintable(server.failure());
    EXPECT_TRUE(jackServerMayRun());
}

class DovrelEmulatorOverJack : public EmulatorOverJack {
protected:
    void startEmulators() override
    {
        startEmulator(QStringLiteral("DOVREL PRO"), QStringLiteral("DOVREL PRO_3"),
                      {QStringLiteral("--model"), QStringLiteral("DOVREL PRO")});
    }
};

// A sequencer edit typed into the emulator's input reaches the program as the keyboard's own
// message, and the keyboard's memory holds the edit.
TEST_F(DovrelEmulatorOverJack, SendsTheKeyboardsOwnSequencerEditsFromItsInput)
{
    RtMidiPortService service(MidiBackend::Jack);
    const QList<MidiPort> ports = waitForPorts(service, {QStringLiteral("DOVREL PRO")});
    ASSERT_EQ(ports.size(), 1);
    MidiTransport transport(service);
    await(transport.connect(ports[0]));
    UsbConnect usb(transport);
    ASSERT_TRUE(await(usb.flashWrite(memory_area::global, 29, {1}))) << "pattern 2 is selected";

    Bytes seen;
    QObject::connect(&transport, &MidiTransport::rawMidiReceived,
                     [&seen](const Bytes& bytes) { seen.insert(seen.end(), bytes.begin(), bytes.end()); });
    ChildProcess& emulator = *emulators.at(QStringLiteral("DOVREL PRO"));
    emulator.write("send nonsense\nsend F0 35 73 64 02 05 01 00 F7\n");
    const Bytes update{0xF0, 0x35, 0x73, 0x64, 0x02, 0x05, 0x01, 0x00, 0xF7};
    ASSERT_TRUE(waitUntil([&] { return seen == update; }, 5000)) << qPrintable(emulator.errors());
    EXPECT_TRUE(waitUntil([&] { return emulator.lines().contains("sent"); }));
    EXPECT_TRUE(waitUntil([&] { return emulator.errors().contains("ignored input line: send nonsense"); }));

    const long long drumTrack2Step5 = 18915 + 2691 + 66 * 2 + 1 + 5;
    EXPECT_EQ(await(usb.flashRead(memory_area::presets, drumTrack2Step5, 1)), Bytes{127});
    transport.disconnect();
}


// The Dovrel page on a real MIDI system: it loads from the emulator, an edit through its rows
// reaches the keyboard's memory, and an edit made on the keyboard's sequencer reaches the page's
// record without a monitor line.
TEST_F(DovrelEmulatorOverJack, ThePageLoadsWritesAndFollowsTheKeyboardsSequencer)
{
    RtMidiPortService service(MidiBackend::Jack);
    const QList<MidiPort> ports = waitForPorts(service, {QStringLiteral("DOVREL PRO")});
    ASSERT_EQ(ports.size(), 1);
    QWidget window;
    auto* stack = new PageStack(&window);
    stack->addWidget(new QWidget);
    window.resize(1500, 880);
    window.show();
    auto* page = new DovrelDesktopPage(ports[0], DesktopFilterDevice{QStringLiteral("DOVREL Pro"), {}}, service);
    stack->push(page);
    DovrelPageController& ctl = page->page();
    ASSERT_TRUE(waitUntil([&] { return !ctl.loading(); }, 10000));
    ASSERT_FALSE(ctl.errorText()) << qPrintable(*ctl.errorText());

    ctl.selectSection(dovrel_section::wheels);
    DropdownRow* max = findDropdown(*page->dashboard()->rows(), QStringLiteral("Max"));
    ASSERT_TRUE(max);
    choose(*max, QStringLiteral("100"));
    ChildProcess& emulator = *emulators.at(QStringLiteral("DOVREL PRO"));
    EXPECT_TRUE(waitUntil([&] { return emulator.lines().contains(request(0x22, 5, 2690, 1)); }, 5000))
        << qPrintable(emulator.lines().join('\n'));

    emulator.write("send F0 35 73 64 02 05 01 00 F7\nsend 90 3C 64\n");
    ASSERT_TRUE(waitUntil([&] { return page->monitor()->entries().size() == 1; }, 5000));
    EXPECT_EQ(page->monitor()->entries().front().text, "Note ON - 90 3C 64");
    EXPECT_EQ(ctl.usr.presets[0].drums[2].steps[5].value, 127);
    stack->pop(page);
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return stack->count() == 1;
    }));
}

class OrlunEmulatorOverJack : public EmulatorOverJack {
protected:
    void startEmulators() override
    {
        startEmulator(QStringLiteral("ORLUN"), QStringLiteral("ORLUN_2"), {QStringLiteral("--model"), QStringLiteral("ORLUN")});
    }
};

// The cabinet box page over a real MIDI system: it loads, switches presets, uploads an impulse
// response from a WAV file and stores the preset under a new name.
TEST_F(OrlunEmulatorOverJack, ThePageLoadsSwitchesUploadsAndStores)
{
    QTemporaryDir dir;
    const QString wavPath = dir.filePath("click.wav");
    {
        // One 16-bit mono frame of 32767: 3072 equal samples of 32766 (32767 / 32768 scaled by 32767).
        const Bytes wav{'R', 'I', 'F', 'F', 38, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                        0x80, 0xBB, 0, 0, 0, 0x77, 1, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 2, 0, 0, 0, 0xFF, 0x7F};
        QFile file(wavPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(wav.data()), static_cast<qint64>(wav.size()));
    }
    RtMidiPortService service(MidiBackend::Jack);
    const QList<MidiPort> ports = waitForPorts(service, {QStringLiteral("ORLUN")});
    ASSERT_EQ(ports.size(), 1);
    ScriptedPageUi ui;
    OrlunPageController page(service, ports[0], {"ORLUN", {}});
    page.setUi(&ui);
    page.start();
    ASSERT_TRUE(waitUntil([&] { return !page.loading(); }, 10000));
    ASSERT_FALSE(page.errorText()) << qPrintable(*page.errorText());
    EXPECT_EQ(page.firmwareVersion(), 2);

    page.changePreset(4);
    ASSERT_TRUE(waitUntil([&] { return !page.loading(); }, 10000));
    EXPECT_EQ(page.preset(), 4);
    EXPECT_TRUE(ui.toasts.isEmpty()) << qPrintable(ui.toasts.join(", "));

    page.resample({"click.wav", wavPath});
    ASSERT_TRUE(waitUntil([&] { return ui.toasts.contains("IR loaded"); }, 10000)) << qPrintable(ui.toasts.join(", "));
    const auto cabinet = await(page.connection().flashRead(memory_area::presets, 24, 24));
    ASSERT_TRUE(cabinet);
    EXPECT_EQ(Bytes(cabinet->begin(), cabinet->begin() + 4), (Bytes{'C', 'A', 'B', 0}));
    EXPECT_EQ(Bytes(cabinet->begin() + 20, cabinet->end()), (Bytes{0xFE, 0x7F, 0xFE, 0x7F}));

    page.saveEffect(4, QStringLiteral("Clean"));
    ASSERT_TRUE(waitUntil([&] { return ui.toasts.contains("Saved"); }, 10000)) << qPrintable(ui.toasts.join(", "));
    EXPECT_EQ(page.entry.names[4], "(5)Clean");
    const auto names = await(page.connection().flashRead(memory_area::presets, orlun::namesAddress, orlun::namesSize));
    ASSERT_TRUE(names);
    EXPECT_EQ(OrlunEntry::_u8ArrToString(Bytes(names->begin() + 4 * 17, names->begin() + 5 * 17)), "Clean");
    const QStringList seen = requestsSeen(QStringLiteral("ORLUN"));
    EXPECT_TRUE(seen.contains(request(0x22, 4, orlun::selectAddress + 4, 1)));
    EXPECT_TRUE(seen.contains(request(0x22, 5, orlun::storeAddress + 4, 1)));
    page.dispose();
}

} // namespace

#endif
