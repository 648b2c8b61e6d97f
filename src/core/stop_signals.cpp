#include "core/stop_signals.h"

#include "core/timing.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#if defined(Q_OS_UNIX)
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <semaphore.h>
#include <thread>
#include <unistd.h>
#endif

namespace quirrel {

#if defined(Q_OS_UNIX)

namespace {

int stopPipe[2] = {-1, -1};
bool stopped = false;

// The watchdog's side. The handler may only touch lock-free atomics and post the semaphore.
sem_t stopPosted;
std::atomic<int> lastSignal{0};
std::atomic<unsigned> signalsTaken{0};
std::atomic<long long> hardBoundMs{0};
static_assert(std::atomic<unsigned>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
struct WayOut {
    std::mutex mutex;
    std::condition_variable ended;
    unsigned signalsSeenOut = 0; // the signals whose way out has ended
};

// Never destroyed: the watchdog may still wait on it while the process exits.
WayOut& wayOut()
{
    static WayOut* const wayOut = new WayOut;
    return *wayOut;
}

// Only a write, atomics and sem_post are safe in a signal handler; the event loop reads the pipe,
// the watchdog waits on the semaphore.
void onStopSignal(int signal)
{
    lastSignal.store(signal);
    signalsTaken.fetch_add(1);
    const char byte = 0;
    [[maybe_unused]] const auto written = ::write(stopPipe[1], &byte, 1);
    sem_post(&stopPosted);
}

void endProcess(int signal)
{
    static const char line[] = "quirrel: the way out did not end in time after a stop signal; ending the process.\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line, sizeof line - 1);
    ::_exit(128 + signal);
}

// Counts from the first stop signal whose way out has not ended.
void watchTheWayOut()
{
    for (;;) {
        if (sem_wait(&stopPosted) != 0)
            continue; // interrupted by a signal
        const unsigned signal = signalsTaken.load();
        WayOut& out = wayOut();
        std::unique_lock lock(out.mutex);
        const bool ended
            = out.ended.wait_for(lock, Millis{hardBoundMs.load()}, [&] { return out.signalsSeenOut >= signal; });
        if (!ended)
            endProcess(lastSignal.load());
    }
}

} // namespace

void quitOnStopSignals(QCoreApplication& app)
{
    // The way out may wait past its bound for a farewell's one write.
    hardBoundMs.store((timing().stopWait + timing().write + timing().stopMargin).count());
    if (stopPipe[0] >= 0 || ::pipe(stopPipe) != 0)
        return;
    ::fcntl(stopPipe[1], F_SETFL, O_NONBLOCK);
    auto* notifier = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read, &app);
    // exit(), not quit(): quit() asks every window first, and a window rewriting a device asks
    // the user.
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(stopPipe[0], &byte, 1);
        stopped = true;
        QCoreApplication::exit(0);
    });
    sem_init(&stopPosted, 0, 0);
    wayOut();
    // Made before any signal can come, and for the process's life: it waits on the semaphore.
    std::thread(watchTheWayOut).detach();
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

bool stopSignalled()
{
    return stopped;
}

void stopWayOutEnded()
{
    WayOut& out = wayOut();
    {
        std::lock_guard lock(out.mutex);
        out.signalsSeenOut = signalsTaken.load();
    }
    out.ended.notify_all();
}

#else

void quitOnStopSignals(QCoreApplication&) {}

bool stopSignalled()
{
    return false;
}

void stopWayOutEnded() {}

#endif

} // namespace quirrel
