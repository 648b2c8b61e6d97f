// The JACK client's process and shutdown callbacks on a real server, watched for what a real-time
// thread or a signal handler must not do: call the heap or take a lock that can block; its reports
// of ports and connections likewise (that thread runs with asynchronous cancellation, and a lock
// held when it is cancelled stays held); what listing the ports runs on the UI thread; and what a
// send costs the UI thread's heap.

#include <QtGlobal>
#if defined(QUIRREL_HAVE_JACK)

#include "core/usb/midi_transport.h"
#include "core/usb/rtmidi_port_service.h"
#include "core/usb/usb_connect.h"
#include "support/async.h"
#include "support/child_process.h"
#include "support/jack_server.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <pthread.h>
#include <regex.h>

#include <atomic>
#include <cstring>
#include <memory>

using namespace quirrel;
using namespace quirrel::test;

namespace {

// What one kind of our client's callbacks did.
struct Counts {
    std::atomic<long> heapCalls{0};
    std::atomic<long> blockingLocks{0};
    std::atomic<long> callbacks{0};
};
Counts processCounts;
Counts shutdownCounts;
Counts notificationCounts;
// Set on a JACK thread while one of our client's callbacks runs.
thread_local Counts* watching = nullptr;
// Set on the UI thread around a call whose heap use is measured.
thread_local bool measuring = false;
std::atomic<std::size_t> measuredBytes{0};

void countHeap(std::size_t bytes)
{
    if (watching)
        watching->heapCalls.fetch_add(1, std::memory_order_relaxed);
    if (measuring)
        measuredBytes.fetch_add(bytes, std::memory_order_relaxed);
}

template <typename F>
struct Callback {
    F callback = nullptr;
    void* argument = nullptr;
};
Callback<JackProcessCallback> wrapped[16];
std::atomic<int> wrappedCount{0};
Callback<JackShutdownCallback> wrappedShutdown[16];
std::atomic<int> wrappedShutdownCount{0};
Callback<JackPortRegistrationCallback> wrappedRegistration[16];
std::atomic<int> wrappedRegistrationCount{0};
Callback<JackPortConnectCallback> wrappedConnect[16];
std::atomic<int> wrappedConnectCount{0};
// Set on the UI thread around a call whose regcomp() calls are counted.
thread_local bool countingRegcomp = false;
std::atomic<long> regcompCalls{0};
std::atomic<bool> watchNewClients{false}; // only while the test runs

int watchedProcess(jack_nframes_t frames, void* argument)
{
    const auto* callback = static_cast<const Callback<JackProcessCallback>*>(argument);
    watching = &processCounts;
    const int result = callback->callback(frames, callback->argument);
    watching = nullptr;
    processCounts.callbacks.fetch_add(1, std::memory_order_relaxed);
    return result;
}

void watchedShutdown(void* argument)
{
    const auto* callback = static_cast<const Callback<JackShutdownCallback>*>(argument);
    watching = &shutdownCounts;
    callback->callback(callback->argument);
    watching = nullptr;
    shutdownCounts.callbacks.fetch_add(1, std::memory_order_relaxed);
}

void watchedRegistration(jack_port_id_t port, int registered, void* argument)
{
    const auto* callback = static_cast<const Callback<JackPortRegistrationCallback>*>(argument);
    watching = &notificationCounts;
    callback->callback(port, registered, callback->argument);
    watching = nullptr;
    notificationCounts.callbacks.fetch_add(1, std::memory_order_relaxed);
}

void watchedConnect(jack_port_id_t a, jack_port_id_t b, int connected, void* argument)
{
    const auto* callback = static_cast<const Callback<JackPortConnectCallback>*>(argument);
    watching = &notificationCounts;
    callback->callback(a, b, connected, callback->argument);
    watching = nullptr;
    notificationCounts.callbacks.fetch_add(1, std::memory_order_relaxed);
}

// Looked up without a function-local static: its guard would lock, and so re-enter.
template <typename F>
F next(std::atomic<F>& cached, const char* name)
{
    F f = cached.load(std::memory_order_acquire);
    if (!f) {
        f = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
        cached.store(f, std::memory_order_release);
    }
    return f;
}

using SetProcess = int (*)(jack_client_t*, JackProcessCallback, void*);
using OnShutdown = void (*)(jack_client_t*, JackShutdownCallback, void*);
using SetRegistration = int (*)(jack_client_t*, JackPortRegistrationCallback, void*);
using SetConnect = int (*)(jack_client_t*, JackPortConnectCallback, void*);
using MutexLock = int (*)(pthread_mutex_t*);
using RegComp = int (*)(regex_t*, const char*, int);
std::atomic<SetProcess> realSetProcess{nullptr};
std::atomic<OnShutdown> realOnShutdown{nullptr};
std::atomic<SetRegistration> realSetRegistration{nullptr};
std::atomic<SetConnect> realSetConnect{nullptr};
std::atomic<MutexLock> realMutexLock{nullptr};
std::atomic<RegComp> realRegcomp{nullptr};

// The application's client is named after it; others are left alone.
bool watched(jack_client_t* client)
{
    const char* name = jack_get_client_name(client);
    const QByteArray ours = RtMidiPortService::clientName.toUtf8();
    return watchNewClients && name && std::strncmp(name, ours.constData(), static_cast<std::size_t>(ours.size())) == 0;
}

// A free place among the wrapped callbacks, or none.
template <typename F, std::size_t N>
Callback<F>* place(Callback<F> (&callbacks)[N], std::atomic<int>& used)
{
    const int i = used.fetch_add(1);
    return i < static_cast<int>(N) ? &callbacks[i] : nullptr;
}

} // namespace

extern "C" int jack_set_process_callback(jack_client_t* client, JackProcessCallback callback, void* argument)
{
    const SetProcess real = next(realSetProcess, "jack_set_process_callback");
    if (auto* slot = watched(client) ? place(wrapped, wrappedCount) : nullptr) {
        *slot = {callback, argument};
        return real(client, &watchedProcess, slot);
    }
    return real(client, callback, argument);
}

extern "C" void jack_on_shutdown(jack_client_t* client, JackShutdownCallback callback, void* argument)
{
    const OnShutdown real = next(realOnShutdown, "jack_on_shutdown");
    if (auto* slot = watched(client) ? place(wrappedShutdown, wrappedShutdownCount) : nullptr) {
        *slot = {callback, argument};
        real(client, &watchedShutdown, slot);
    } else {
        real(client, callback, argument);
    }
}

extern "C" int jack_set_port_registration_callback(jack_client_t* client, JackPortRegistrationCallback callback,
                                                   void* argument)
{
    const SetRegistration real = next(realSetRegistration, "jack_set_port_registration_callback");
    if (auto* slot = watched(client) ? place(wrappedRegistration, wrappedRegistrationCount) : nullptr) {
        *slot = {callback, argument};
        return real(client, &watchedRegistration, slot);
    }
    return real(client, callback, argument);
}

extern "C" int jack_set_port_connect_callback(jack_client_t* client, JackPortConnectCallback callback, void* argument)
{
    const SetConnect real = next(realSetConnect, "jack_set_port_connect_callback");
    if (auto* slot = watched(client) ? place(wrappedConnect, wrappedConnectCount) : nullptr) {
        *slot = {callback, argument};
        return real(client, &watchedConnect, slot);
    }
    return real(client, callback, argument);
}

extern "C" int regcomp(regex_t* expression, const char* pattern, int flags)
{
    if (countingRegcomp)
        regcompCalls.fetch_add(1, std::memory_order_relaxed);
    return next(realRegcomp, "regcomp")(expression, pattern, flags);
}

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    if (watching)
        watching->blockingLocks.fetch_add(1, std::memory_order_relaxed);
    return next(realMutexLock, "pthread_mutex_lock")(mutex);
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer owns the heap; it reports every call to it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                                         void (*onFree)(const volatile void*));

namespace {
void installHeapCounter()
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(
        [](const volatile void*, std::size_t bytes) { countHeap(bytes); }, [](const volatile void*) { countHeap(0); });
    (void)installed;
}
} // namespace
#else
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void __libc_free(void*);
extern "C" void* malloc(std::size_t size)
{
    countHeap(size);
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t count, std::size_t size)
{
    countHeap(count * size);
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* pointer, std::size_t size)
{
    countHeap(size);
    return __libc_realloc(pointer, size);
}
extern "C" void free(void* pointer)
{
    countHeap(0);
    __libc_free(pointer);
}

namespace {
void installHeapCounter() {}
} // namespace
#endif

namespace {

// The emulated keyboard has started on the test's server.
bool keyboardReady(ChildProcess& emulator)
{
    return waitUntil([&] { return !emulator.lines().isEmpty() || !emulator.running(); }, 10000)
        && emulator.lines().value(0) == QStringLiteral("ready jack BRENK");
}

// The port service, its JACK client's callbacks wrapped by the counters above.
std::unique_ptr<RtMidiPortService> watchedPortService()
{
    watchNewClients = true;
    auto service = std::make_unique<RtMidiPortService>(MidiBackend::Jack);
    watchNewClients = false;
    return service;
}

// The ports the service lists once the keyboard's are there; none when they never are.
QList<MidiPort> listedPorts(RtMidiPortService& service)
{
    QList<MidiPort> ports;
    waitUntil([&] { return !(ports = service.ports()).isEmpty(); }, 5000);
    return ports;
}

TEST(JackRealtime, TheProcessCallbackNeitherCallsTheHeapNorLocksWhileTrafficPasses)
{
    installHeapCounter();
    JackServer server;
    ASSERT_TRUE(server.failure().isEmpty()) << qPrintable(server.failure());
    ChildProcess emulator(QStringLiteral(QUIRREL_EMULATOR_PATH),
                          {"--backend", "jack", "--name", "BRENK", "--identity", "BRENK_7", "--area", "5:4096"});
    ASSERT_TRUE(keyboardReady(emulator)) << qPrintable(emulator.errors());

    const std::unique_ptr<RtMidiPortService> watched = watchedPortService();
    RtMidiPortService& service = *watched;
    const QList<MidiPort> ports = listedPorts(service);
    ASSERT_FALSE(ports.isEmpty());
    MidiTransport transport(service);
    await(transport.connect(ports[0]));
    ASSERT_EQ(wrappedCount.load(), 1) << "the client's callback was not wrapped";
    UsbConnect usb(transport);

    processCounts.heapCalls = 0;
    processCounts.blockingLocks = 0;
    const long before = processCounts.callbacks.load();
    // Requests out, replies in, several cycles' worth of both.
    ASSERT_TRUE(await(usb.queryNameAndVersion()).has_value());
    const Bytes pattern(3000, 0x55);
    ASSERT_TRUE(await(usb.flashWrite(memory_area::presets, 0, pattern)));
    ASSERT_EQ(await(usb.flashRead(memory_area::presets, 0, 3000)), pattern);
    const long heap = processCounts.heapCalls.load();
    const long locks = processCounts.blockingLocks.load();
    transport.disconnect();

    EXPECT_GT(processCounts.callbacks.load(), before);
    EXPECT_EQ(heap, 0) << "heap calls inside the process callback";
    EXPECT_EQ(locks, 0) << "blocking locks inside the process callback";
}

// The server stops while a port is open: the shutdown callback does no more than a signal handler
// may, and the UI thread still learns of it, with no re-list of its own to fall back on.
TEST(JackRealtime, TheShutdownCallbackNeitherCallsTheHeapNorLocksAndThePortsStillVanish)
{
    installHeapCounter();
    ShortTimings timings;
    timing().midiRelist = heldPeriod;
    JackServer server;
    ASSERT_TRUE(server.failure().isEmpty()) << qPrintable(server.failure());
    ChildProcess emulator(QStringLiteral(QUIRREL_EMULATOR_PATH),
                          {"--backend", "jack", "--name", "BRENK", "--identity", "BRENK_7"});
    ASSERT_TRUE(keyboardReady(emulator)) << qPrintable(emulator.errors());

    const int wrappedBefore = wrappedShutdownCount.load();
    const std::unique_ptr<RtMidiPortService> watched = watchedPortService();
    RtMidiPortService& service = *watched;
    const QList<MidiPort> ports = listedPorts(service);
    ASSERT_FALSE(ports.isEmpty());
    ASSERT_EQ(wrappedShutdownCount.load(), wrappedBefore + 1) << "the client's shutdown callback was not wrapped";
    MidiTransport transport(service);
    await(transport.connect(ports[0]));
    QSignalSpy changes(&service, &MidiPortService::setupChanged);
    ASSERT_TRUE(waitUntil([&] { return !changes.isEmpty(); })) << "its own connect is a setup change";
    changes.clear();

    const long before = shutdownCounts.callbacks.load();
    shutdownCounts.heapCalls = 0;
    shutdownCounts.blockingLocks = 0;
    server.stop();
    ASSERT_TRUE(waitUntil([&] { return shutdownCounts.callbacks.load() > before; }));
    EXPECT_EQ(shutdownCounts.heapCalls.load(), 0) << "heap calls inside the shutdown callback";
    EXPECT_EQ(shutdownCounts.blockingLocks.load(), 0) << "blocking locks inside the shutdown callback";
    EXPECT_TRUE(waitUntil([&] { return !changes.isEmpty(); })) << "the shutdown must be noticed";
    EXPECT_TRUE(service.ports().isEmpty());
    transport.disconnect();
}

// A port opens, and another program's client comes and connects to its input: the reports of
// the ports and of the connection (which is removed) take no lock and call no heap.
TEST(JackRealtime, TheReportsOfPortsAndConnectionsNeitherCallTheHeapNorLock)
{
    installHeapCounter();
    ShortTimings timings;
    JackServer server;
    ASSERT_TRUE(server.failure().isEmpty()) << qPrintable(server.failure());
    ChildProcess emulator(QStringLiteral(QUIRREL_EMULATOR_PATH),
                          {"--backend", "jack", "--name", "BRENK", "--identity", "BRENK_7"});
    ASSERT_TRUE(keyboardReady(emulator)) << qPrintable(emulator.errors());
    const int registrationBefore = wrappedRegistrationCount.load();
    const int connectBefore = wrappedConnectCount.load();
    const std::unique_ptr<RtMidiPortService> watched = watchedPortService();
    RtMidiPortService& service = *watched;
    const QList<MidiPort> ports = listedPorts(service);
    ASSERT_FALSE(ports.isEmpty());
    ASSERT_EQ(wrappedRegistrationCount.load(), registrationBefore + 1) << "the port report was not wrapped";
    ASSERT_EQ(wrappedConnectCount.load(), connectBefore + 1) << "the connection report was not wrapped";
    // From the first report of our own ports on, as the client's first port activates it.
    notificationCounts.heapCalls = 0;
    notificationCounts.blockingLocks = 0;
    const long before = notificationCounts.callbacks.load();
    MidiTransport transport(service);
    await(transport.connect(ports[0]));
    jack_status_t status{};
    jack_client_t* other = jack_client_open("Other", JackNoStartServer, &status);
    ASSERT_TRUE(other);
    const auto closeOther = qScopeGuard([other] { jack_client_close(other); });
    jack_port_t* out = jack_port_register(other, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    ASSERT_TRUE(out);
    ASSERT_EQ(jack_activate(other), 0);
    const char** ours = jack_get_ports(other, "^Quirrel:in-", nullptr, 0);
    ASSERT_TRUE(ours && ours[0]);
    const QByteArray input = ours[0];
    jack_free(ours);
    ASSERT_EQ(jack_connect(other, jack_port_name(out), input.constData()), 0);
    EXPECT_TRUE(waitUntil([&] { return service.foreignConnections(ports[0].id) > 0; }))
        << "the connection was reported and found";
    EXPECT_GT(notificationCounts.callbacks.load(), before);
    EXPECT_EQ(notificationCounts.heapCalls.load(), 0) << "heap calls inside the reports";
    EXPECT_EQ(notificationCounts.blockingLocks.load(), 0) << "blocking locks inside the reports";
    transport.disconnect();
}

// Listing compiles no pattern on the UI thread: under a multibyte locale regcomp() may wait for
// ever on a glibc lock that a cancelled JACK thread left held.
TEST(JackRealtime, ListingThePortsCompilesNoPattern)
{
    JackServer server;
    ASSERT_TRUE(server.failure().isEmpty()) << qPrintable(server.failure());
    ChildProcess emulator(QStringLiteral(QUIRREL_EMULATOR_PATH),
                          {"--backend", "jack", "--name", "BRENK", "--identity", "BRENK_7"});
    ASSERT_TRUE(keyboardReady(emulator)) << qPrintable(emulator.errors());
    RtMidiPortService service(MidiBackend::Jack);
    ASSERT_TRUE(waitUntil([&] { return !service.ports().isEmpty(); }, 5000));

    regcompCalls = 0;
    countingRegcomp = true;
    const QList<MidiPort> ports = service.ports();
    countingRegcomp = false;
    EXPECT_EQ(ports.size(), 1);
    EXPECT_EQ(regcompCalls.load(), 0);
}

TEST(JackRealtime, ASendOfManyShortMessagesTakesTheHeapForItsBytesAlone)
{
    installHeapCounter();
    JackServer server;
    ASSERT_TRUE(server.failure().isEmpty()) << qPrintable(server.failure());
    ChildProcess emulator(QStringLiteral(QUIRREL_EMULATOR_PATH),
                          {"--backend", "jack", "--name", "BRENK", "--identity", "BRENK_7"});
    ASSERT_TRUE(keyboardReady(emulator)) << qPrintable(emulator.errors());
    RtMidiPortService service(MidiBackend::Jack);
    const QList<MidiPort> ports = listedPorts(service);
    ASSERT_FALSE(ports.isEmpty());
    MidiTransport transport(service);
    await(transport.connect(ports[0]));
    const Bytes clocks(256 * 1024, 0xF8); // each byte a message of its own
    std::optional<CheckedMidiWire> wire = checkedMidiWire(clocks);
    ASSERT_TRUE(wire.has_value());

    measuredBytes = 0;
    measuring = true;
    QCoro::Task<bool> sending = transport.sendRawConfirmed(std::move(*wire)); // runs up to its wait at once
    measuring = false;
    const std::size_t taken = measuredBytes.load();
    const bool sent = await(std::move(sending));
    transport.disconnect();

    EXPECT_TRUE(sent) << "all of it went out";
    // The port's copy; a list per message would take many times more.
    EXPECT_LE(taken, 3 * clocks.size()) << taken << " bytes taken";
    // Not even that: the checked bytes are moved on to the port.
    EXPECT_LT(taken, clocks.size()) << taken << " bytes taken: the checked bytes were copied";
}

} // namespace

#endif
