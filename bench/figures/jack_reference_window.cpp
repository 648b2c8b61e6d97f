// A reference for the idle figures under JACK: a bare Qt Widgets window with one line of text,
// holding the minimal JACK MIDI client, and nothing else (it links Qt Widgets and libjack alone).
// It tells what a window's event loop adds to that client, next to what the application adds.
//
//   quirrel_jack_reference_window DEVICE [--size WIDTHxHEIGHT]
// Joins the client's ports to DEVICE:out and DEVICE:in, shows the window, says "ready", and runs
// until SIGTERM or SIGINT.

#include "minimal_jack_client.h"

#include <QApplication>
#include <QLabel>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>

#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

QSize sizeFrom(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        int width = 0;
        int height = 0;
        if (std::strcmp(argv[i], "--size") == 0 && std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2)
            return {width, height};
    }
    return {680, 440};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    // Blocked before any thread starts, so every thread inherits it; the event loop reads them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    const int stopFd = signalfd(-1, &stop, SFD_CLOEXEC);
    if (stopFd < 0)
        return 2;

    QApplication app(argc, argv);
    QSocketNotifier stopNotifier(stopFd, QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    quirrel::figures::MinimalJackClient client(argv[1]);
    if (!client.ok())
        return 2;

    QWidget window;
    window.setFixedSize(sizeFrom(argc, argv));
    (new QVBoxLayout(&window))->addWidget(new QLabel(QStringLiteral("Scanning for devices…")), 0, Qt::AlignCenter);
    window.show();
    std::puts("ready");
    std::fflush(stdout);
    const int status = app.exec();
    ::close(stopFd);
    return status;
}
