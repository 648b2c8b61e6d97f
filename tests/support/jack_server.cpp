/*
 * Runs a private JACK server on the dummy driver through a keeper program whose life is tied to a
 * pipe. start makes a lifeline pipe and an output pipe, spawns the keeper with their far ends,
 * then probes until a client can connect; stop closes the lifeline and drains the output until the
 * keeper closes it. The constructor sets the server name in the environment, so jackServerAnswers
 * and any JACK client in this process or its children reach this server; the destructor stops it
 * and unsets the variables.
 */
#include "support/jack_server.h"

#if defined(QUIRREL_HAVE_JACK)

#include "support/async.h"
#include "support/processes.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <jack/jack.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quirrel::test {

namespace {

// Installed for both error and info messages, so the repeated probes print nothing.
void quiet(const char*) {}

// The keeper's first half hands the server over and ends at once; the rest is no child of ours.
pid_t spawnKeeper(const QStringList& arguments, int input, int output)
{
    std::vector<QByteArray> texts{QByteArrayLiteral(QUIRREL_JACK_KEEPER)};
    for (const QString& argument : arguments)
        texts.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
    pid_t keeper = -1;
    // The lifeline's read end becomes the keeper's standard input, and the output pipe's write end
    // its standard output and error.
    const int failed = posix_spawn(&keeper, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return -1;
    // Reaping here finishes the keeper's first half, which ends at once; the process left running
    // is not our child.
    waitpid(keeper, nullptr, 0);
    return keeper;
}

} // namespace

bool jackServerAnswers()
{
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    jack_status_t status{};
    // JackNoStartServer makes the probe fail rather than start a server of its own.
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
    m_output.clear();
    const QString jackd = QStandardPaths::findExecutable(QStringLiteral("jackd"));
    if (jackd.isEmpty()) {
        m_failure = QStringLiteral("jackd is not installed (scripts/test installs jackd2)");
        return;
    }
    // Only the keeper holds the other ends: no other child of ours keeps the server running.
    int lifeline[2];
    int output[2];
    // O_CLOEXEC keeps these ends out of other programs spawned later; the dup2 copies the keeper
    // gets do not carry the flag.
    if (pipe2(lifeline, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
        m_failure = QStringLiteral("no pipe for the JACK server's keeper");
        return;
    }
    const pid_t keeper = spawnKeeper({name, jackd, "-S", "-r", "-n", name, "-d", "dummy", "-r",
                                      QString::number(sampleRate), "-p", QString::number(periodFrames)},
                                     lifeline[0], output[1]);
    ::close(lifeline[0]);
    ::close(output[1]);
    // Our copies of the keeper's ends were closed just above, so the output pipe reaches its end
    // only when the keeper and its server close theirs.
    m_lifeline = lifeline[1];
    m_outputFd = output[0];
    // Non-blocking, so takeOutput reads what is there and returns instead of waiting.
    fcntl(m_outputFd, F_SETFL, O_NONBLOCK);
    if (keeper < 0) {
        m_failure = QStringLiteral("the JACK server's keeper does not start");
    } else if (!waitUntil([] { return jackServerAnswers(); })) {
        takeOutput();
        m_failure = QStringLiteral("the JACK server does not answer: ") + m_output;
    }
}

bool JackServer::takeOutput()
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(m_outputFd, buffer, sizeof buffer);
        if (got <= 0)
            return got < 0 && (errno == EAGAIN || errno == EINTR);
        m_output += QString::fromLocal8Bit(buffer, static_cast<qsizetype>(got));
    }
}

void JackServer::stop()
{
    if (m_lifeline < 0)
        return;
    ::close(m_lifeline);
    m_lifeline = -1;
    // The output ends with the keeper, once the server and its files are gone.
    pollfd output{m_outputFd, POLLIN, 0};
    // Keeps draining while the output is open and data or hangup arrives within the bound; a poll
    // that times out ends the wait.
    while (takeOutput() && ::poll(&output, 1, generousWaitMs) > 0) {
    }
    ::close(m_outputFd);
    m_outputFd = -1;
}

pid_t JackServer::serverPid() const
{
    const QList<pid_t> found = processesWhere([this](const QByteArrayList& arguments, pid_t) {
        // Matching the server's name among the arguments keeps another jackd on the machine from
        // being picked; value(0) gives 0 when none matches.
        return arguments.value(0).endsWith("jackd") && arguments.contains(name.toUtf8());
    });
    return found.value(0);
}

JackServer::~JackServer()
{
    stop();
    qunsetenv("JACK_DEFAULT_SERVER");
    qunsetenv("JACK_NO_AUDIO_RESERVATION");
}

} // namespace quirrel::test

#endif
