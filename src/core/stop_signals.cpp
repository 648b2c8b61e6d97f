#include "core/stop_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#if defined(Q_OS_UNIX)
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quirrel {

#if defined(Q_OS_UNIX)

namespace {

int stopPipe[2] = {-1, -1};
bool stopped = false;

// Only a write is safe in a signal handler; the event loop reads it.
void onStopSignal(int)
{
    const char byte = 0;
    [[maybe_unused]] const auto written = ::write(stopPipe[1], &byte, 1);
}

} // namespace

void quitOnStopSignals(QCoreApplication& app)
{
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

#else

void quitOnStopSignals(QCoreApplication&) {}

bool stopSignalled()
{
    return false;
}

#endif

} // namespace quirrel
