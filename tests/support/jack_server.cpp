#include "support/jack_server.h"

#if defined(QUIRREL_HAVE_JACK)

#include "support/async.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <jack/jack.h>

namespace quirrel::test {

namespace {
void quiet(const char*) {}
} // namespace

bool jackServerAnswers()
{
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    jack_status_t status{};
    jack_client_t* client = jack_client_open("QuirrelTestProbe", JackNoStartServer, &status);
    if (client)
        jack_client_close(client);
    return client != nullptr;
}

JackServer::JackServer() : name(QStringLiteral("quirrel-test-%1").arg(QCoreApplication::applicationPid()))
{
    qputenv("JACK_DEFAULT_SERVER", name.toUtf8());
    qputenv("JACK_NO_AUDIO_RESERVATION", "1"); // no D-Bus device reservation
    start();
}

void JackServer::start()
{
    m_failure.clear();
    const QString jackd = QStandardPaths::findExecutable(QStringLiteral("jackd"));
    if (jackd.isEmpty()) {
        m_failure = QStringLiteral("jackd is not installed (scripts/test installs jackd2)");
        return;
    }
    // Terminated, not killed, when a failing test aborts: a killed server keeps its slot in JACK's
    // registry, and once the few slots are taken no server starts on the machine.
    m_process = std::make_unique<ChildProcess>(
        jackd,
        QStringList{"-S", "-r", "-n", name, "-d", "dummy", "-r", QString::number(sampleRate), "-p",
                    QString::number(periodFrames)},
        QProcessEnvironment::systemEnvironment(), OnOwnerDeath::Terminate);
    if (!waitUntil([] { return jackServerAnswers(); }, 10000))
        m_failure = QStringLiteral("the JACK server does not answer: ") + m_process->errors();
}

void JackServer::stop()
{
    m_process.reset();
}

JackServer::~JackServer()
{
    stop();
    // JACK leaves its semaphores and segments behind.
    QDir shm(QStringLiteral("/dev/shm"));
    for (const QString& file : shm.entryList({QStringLiteral("*%1_*").arg(name)}, QDir::Files))
        shm.remove(file);
    qunsetenv("JACK_DEFAULT_SERVER");
    qunsetenv("JACK_NO_AUDIO_RESERVATION");
}

} // namespace quirrel::test

#endif
