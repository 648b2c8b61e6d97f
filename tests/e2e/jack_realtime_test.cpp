// The JACK client's process callback on a real server, watched for what a real-time thread must
// not do: call the heap or take a lock that can block; and what a send costs the UI thread's heap.

#include <QtGlobal>
#if defined(QUIRREL_HAVE_JACK)

#include "core/usb/midi_transport.h"
#include "core/usb/rtmidi_port_service.h"
#include "core/usb/usb_connect.h"
#include "support/async.h"
#include "support/jack_server.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <pthread.h>

#include <atomic>
#include <cstring>

using namespace quirrel;
using namespace quirrel::test;

namespace {

// Set on the process thread while our client's callback runs.
thread_local bool inOurCallback = false;
std::atomic<long> heapCalls{0};
std::atomic<long> blockingLocks{0};
std::atomic<long> callbacks{0};
// Set on the UI thread around a call whose heap use is measured.
thread_local bool measuring = false;
std::atomic<std::size_t> measuredBytes{0};

void countHeap(std::size_t bytes)
{
    if (inOurCallback)
        heapCalls.fetch_add(1, std::memory_order_relaxed);
    if (measuring)
        measuredBytes.fetch_add(bytes, std::memory_order_relaxed);
}

struct Callback {
    JackProcessCallback callback = nullptr;
    void* argument = nullptr;
};
Callback wrapped[16];
std::atomic<int> wrappedCount{0};
std::atomic<bool> watchNewClients{false}; // only while the test runs

int watchedProcess(jack_nframes_t frames, void* argument)
{
    const auto* callback = static_cast<const Callback*>(argument);
    inOurCallback = true;
    const int result = callback->callback(frames, callback->argument);
    inOurCallback = false;
    callbacks.fetch_add(1, std::memory_order_relaxed);
    return result;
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
using MutexLock = int (*)(pthread_mutex_t*);
std::atomic<SetProcess> realSetProcess{nullptr};
std::atomic<MutexLock> realMutexLock{nullptr};

} // namespace

// The application's client (named after it) gets its callback wrapped; others are left alone.
extern "C" int jack_set_process_callback(jack_client_t* client, JackProcessCallback callback, void* argument)
{
    const SetProcess real = next(realSetProcess, "jack_set_process_callback");
    const char* name = jack_get_client_name(client);
    const QByteArray ours = RtMidiPortService::clientName.toUtf8();
    if (watchNewClients && name && std::strncmp(name, ours.constData(), static_cast<std::size_t>(ours.size())) == 0) {
        const int i = wrappedCount.fetch_add(1);
        if (i < static_cast<int>(std::size(wrapped))) {
            wrapped[i] = {callback, argument};
            return real(client, &watchedProcess, &wrapped[i]);
        }
    }
    return real(client, callback, argument);
}

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    if (inOurCallback)
        blockingLocks.fetch_add(1, std::memory_order_relaxed);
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

// A keyboard emulated on a JACK server of the test's own.
class JackRealtime : public ::testing::Test {
protected:
    void SetUp() override
    {
        installHeapCounter();
        ASSERT_TRUE(server.failure().isEmpty()) << qPrintable(server.failure());
        ASSERT_TRUE(waitUntil([&] { return !emulator.lines().isEmpty() || !emulator.running(); }, 10000));
        ASSERT_EQ(emulator.lines().value(0), "ready jack BRENK") << qPrintable(emulator.errors());
    }

    JackServer server;
    ChildProcess emulator{QStringLiteral(QUIRREL_EMULATOR_PATH),
                          {"--backend", "jack", "--name", "BRENK", "--identity", "BRENK_7", "--area", "5:4096"}};
};

TEST_F(JackRealtime, TheProcessCallbackNeitherCallsTheHeapNorLocksWhileTrafficPasses)
{
    watchNewClients = true;
    RtMidiPortService service(MidiBackend::Jack);
    watchNewClients = false;
    QList<MidiPort> ports;
    ASSERT_TRUE(waitUntil([&] { return !(ports = service.ports()).isEmpty(); }, 5000));
    MidiTransport transport(service);
    await(transport.connect(ports[0]));
    ASSERT_EQ(wrappedCount.load(), 1) << "the client's callback was not wrapped";
    UsbConnect usb(transport);

    heapCalls = 0;
    blockingLocks = 0;
    const long before = callbacks.load();
    // Requests out, replies in, several cycles' worth of both.
    ASSERT_TRUE(await(usb.queryNameAndVersion()).has_value());
    const Bytes pattern(3000, 0x55);
    ASSERT_TRUE(await(usb.flashWrite(memory_area::presets, 0, pattern)));
    ASSERT_EQ(await(usb.flashRead(memory_area::presets, 0, 3000)), pattern);
    const long heap = heapCalls.load();
    const long locks = blockingLocks.load();
    transport.disconnect();

    EXPECT_GT(callbacks.load(), before);
    EXPECT_EQ(heap, 0) << "heap calls inside the process callback";
    EXPECT_EQ(locks, 0) << "blocking locks inside the process callback";
}

TEST_F(JackRealtime, ASendOfManyShortMessagesTakesTheHeapForItsBytesAlone)
{
    RtMidiPortService service(MidiBackend::Jack);
    QList<MidiPort> ports;
    ASSERT_TRUE(waitUntil([&] { return !(ports = service.ports()).isEmpty(); }, 5000));
    MidiTransport transport(service);
    await(transport.connect(ports[0]));
    const Bytes clocks(256 * 1024, 0xF8); // each byte a message of its own

    measuredBytes = 0;
    measuring = true;
    QCoro::Task<bool> sending = transport.sendRawConfirmed(clocks); // runs up to its wait at once
    measuring = false;
    const std::size_t taken = measuredBytes.load();
    const bool sent = await(std::move(sending));
    transport.disconnect();

    EXPECT_TRUE(sent) << "all of it went out";
    // The argument's copy and the port's one; a list per message would take many times more.
    EXPECT_LE(taken, 3 * clocks.size()) << taken << " bytes taken";
}

} // namespace

#endif
