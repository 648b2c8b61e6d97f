// The JACK servers the tests start must not outlive a test that ends badly: a server killed with
// its test keeps its entry in JACK's registry, and once the few entries are taken no JACK server
// starts on the machine, for any later test.

#include <QtGlobal>
#if defined(QUIRREL_HAVE_JACK)

#include "support/async.h"
#include "support/child_process.h"
#include "support/file_faults.h"
#include "support/jack_server.h"
#include "support/processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <unistd.h>

using namespace quirrel::test;

namespace {

const QString serverLine = QStringLiteral("server ");
const QString clientsLine = QStringLiteral("clients ");
// A server that is stopped soon after clients of its died first waits several seconds on each.
constexpr int stopWaitMs = 4 * generousWaitMs;

// What the server of this name left in the shared memory folder: its registry entry and files.
bool leftBehind(const QString& name)
{
    // The registry names its servers "jack-UID:NAME:"; so no other server's name holds this one.
    QFile registry(QStringLiteral("/dev/shm/jack-shm-registry"));
    if (registry.open(QIODevice::ReadOnly) && registry.readAll().contains(':' + name.toUtf8() + ':'))
        return true;
    return !QDir(QStringLiteral("/dev/shm")).entryList({QStringLiteral("*%1_*").arg(name)}, QDir::Files | QDir::System).isEmpty();
}

// As ctest ends a test at its time-out: the process and all its descendants, each stopped first
// so it makes no more children, then killed.
void killWithDescendants(pid_t pid)
{
    ::kill(pid, SIGSTOP);
    for (pid_t child : processesWhere([pid](const QByteArrayList&, pid_t parent) { return parent == pid; }))
        killWithDescendants(child);
    ::kill(pid, SIGKILL);
}

void tell(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

void startServerAndTell(JackServer& server)
{
    ASSERT_TRUE(server.failure().isEmpty()) << server.failure().toStdString();
    tell(serverLine + server.name);
}

int noWork(jack_nframes_t, void*)
{
    return 0;
}

// An active client of the server the environment names, with a MIDI input and output, as a
// test's program or its emulated device has; closed with the object.
class MidiClient {
public:
    explicit MidiClient(const char* name)
    {
        jack_status_t status{};
        m_client = jack_client_open(name, JackOptions(JackNoStartServer | JackUseExactName), &status);
        if (!m_client)
            return;
        jack_port_register(m_client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_port_register(m_client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(m_client, noWork, nullptr);
        m_active = jack_activate(m_client) == 0;
    }
    ~MidiClient()
    {
        if (m_client)
            jack_client_close(m_client);
    }
    MidiClient(const MidiClient&) = delete;
    MidiClient& operator=(const MidiClient&) = delete;

    bool active() const { return m_active; }
    // Each one's output to the other's input.
    bool connectWith(const QString& other) const
    {
        const QByteArray ours = jack_get_client_name(m_client);
        return jack_connect(m_client, ours + ":out", other.toUtf8() + ":in") == 0
            && jack_connect(m_client, other.toUtf8() + ":out", ours + ":in") == 0;
    }

private:
    jack_client_t* m_client = nullptr;
    bool m_active = false;
};

const QString programClient = QStringLiteral("QuirrelTestProgram");

// The command that runs one of the child's halves below.
QStringList childHalf(const char* name)
{
    return {QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=JackTestServer.") + name,
            QStringLiteral("--gtest_also_run_disabled_tests")};
}

std::unique_ptr<ChildProcess> startChildHalf(const char* name)
{
    const QStringList command = childHalf(name);
    return std::make_unique<ChildProcess>(command.front(), command.mid(1));
}

} // namespace

// The child's halves, each a test that ends while its server runs.

// As one stopped by a sanitizer does.
TEST(JackTestServer, DISABLED_AbortsWhileItRuns)
{
    JackServer server;
    startServerAndTell(server);
    std::abort();
}

// Until a signal ends it.
TEST(JackTestServer, DISABLED_RunsUntilEnded)
{
    JackServer server;
    startServerAndTell(server);
    for (;;)
        ::pause();
}

// Its server answers nothing more, as one on a loaded machine may not in time, and the test ends.
TEST(JackTestServer, DISABLED_EndsWhileItsServerIsFrozen)
{
    JackServer server;
    ASSERT_GT(server.serverPid(), 0);
    ::kill(server.serverPid(), SIGSTOP);
    startServerAndTell(server);
}

// With a client of its own connected to another program's clients (a child process's), as a
// test's program to the emulator; it ends once that program has ended, unless it is ended first.
// Its own client is still open when it stops its server.
TEST(JackTestServer, DISABLED_RunsUntilItsClientsEnd)
{
    std::optional<MidiClient> program;
    JackServer server;
    ASSERT_TRUE(server.failure().isEmpty()) << server.failure().toStdString();
    ASSERT_TRUE(program.emplace(qPrintable(programClient)).active());
    const std::unique_ptr<ChildProcess> otherProgram = startChildHalf("DISABLED_HoldsConnectedClients");
    ASSERT_TRUE(otherProgram->waitForLine(clientsLine, generousWaitMs)) << otherProgram->errors().toStdString();
    tell(clientsLine + QString::number(otherProgram->pid()));
    startServerAndTell(server);
    EXPECT_TRUE(waitUntil([&] { return !otherProgram->running(); }));
}

// The other program above, with two clients (as RtMidi makes one for each port) connected with
// the test's program, until it is ended.
TEST(JackTestServer, DISABLED_HoldsConnectedClients)
{
    const MidiClient first("QuirrelTestOther");
    const MidiClient second("QuirrelTestOther-01");
    ASSERT_TRUE(first.active() && second.active());
    ASSERT_TRUE(first.connectWith(programClient) && second.connectWith(programClient));
    tell(clientsLine);
    for (;;)
        ::pause();
}

namespace {

struct Ending {
    const char* name;
    const char* childHalf;
    // The child runs as a ctest test, and ctest under `timeout`, which sends a signal it gets on
    // to its whole process group.
    bool underTimeoutAndCtest;
    // What ends the child (or the timeout above it) once its server runs, given the process of
    // the other program with clients where the child has one; none where it ends by itself.
    std::function<void(pid_t child, pid_t otherProgram)> end;
    bool endsCleanly;
};

void PrintTo(const Ending& ending, std::ostream* out)
{
    *out << ending.name;
}

// The timeout above the child passes the signal on to its whole process group.
template <int signal>
void signalToTheGroup(pid_t timeout, pid_t)
{
    ::kill(timeout, signal);
}

void timeOut(pid_t test, pid_t)
{
    killWithDescendants(test);
}

void killOfTheTest(pid_t test, pid_t)
{
    ::kill(test, SIGKILL);
}

void killOfTheClients(pid_t, pid_t otherProgram)
{
    ::kill(otherProgram, SIGKILL);
}

void killOfBoth(pid_t test, pid_t otherProgram)
{
    ::kill(otherProgram, SIGKILL);
    ::kill(test, SIGKILL);
}

class EveryEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(EveryEnding, LeavesNoServerBehind)
{
    const Ending& ending = GetParam();
    QTemporaryDir ctestFolder;
    ASSERT_TRUE(ctestFolder.isValid());
    QString linePrefix;
    std::unique_ptr<ChildProcess> child;
    if (ending.underTimeoutAndCtest) {
        const QStringList childTest = childHalf(ending.childHalf);
        QFile tests(ctestFolder.filePath(QStringLiteral("CTestTestfile.cmake")));
        ASSERT_TRUE(tests.open(QIODevice::WriteOnly));
        tests.write("add_test(child \"" + childTest.join(QStringLiteral("\" \"")).toUtf8() + "\")\n");
        tests.close();
        // Its time-out is not to come: the test sends the signal.
        child = std::make_unique<ChildProcess>(
            QStringLiteral("timeout"),
            QStringList{"600", "ctest", "--test-dir", ctestFolder.path(), "--verbose"});
        linePrefix = QStringLiteral("1: "); // ctest's mark for its first test's lines
    } else {
        child = startChildHalf(ending.childHalf);
    }
    const QString name = childLineAfter(*child, linePrefix + serverLine);
    ASSERT_FALSE(name.isEmpty()) << child->errors().toStdString();
    pid_t otherProgram = 0; // told before the server, where the child has one
    for (const QString& line : child->lines())
        if (line.startsWith(linePrefix + clientsLine))
            otherProgram = line.mid(linePrefix.size() + clientsLine.size()).toInt();
    if (ending.end)
        ending.end(static_cast<pid_t>(child->pid()), otherProgram);
    EXPECT_EQ(child->waitForCleanExit(stopWaitMs), ending.endsCleanly) << child->errors().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !leftBehind(name); }, stopWaitMs)) << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    JackTestServer, EveryEnding,
    ::testing::Values(Ending{"Abort", "DISABLED_AbortsWhileItRuns", false, {}, false},
                      Ending{"SigtermToItsGroup", "DISABLED_RunsUntilEnded", true, signalToTheGroup<SIGTERM>,
                             false},
                      Ending{"TimeOut", "DISABLED_RunsUntilEnded", false, timeOut, false},
                      Ending{"FrozenServer", "DISABLED_EndsWhileItsServerIsFrozen", false, {}, true},
                      // With connected clients: the test's own die with it, those of its other
                      // program outlive it a little (until their parent's death kills them), or
                      // the test outlives the other program's.
                      Ending{"TimeOutWithClients", "DISABLED_RunsUntilItsClientsEnd", false, timeOut, false},
                      Ending{"SigtermToItsGroupWithClients", "DISABLED_RunsUntilItsClientsEnd", true,
                             signalToTheGroup<SIGTERM>, false},
                      Ending{"SigintToItsGroupWithClients", "DISABLED_RunsUntilItsClientsEnd", true,
                             signalToTheGroup<SIGINT>, false},
                      Ending{"KillOfTheTestWithClients", "DISABLED_RunsUntilItsClientsEnd", false, killOfTheTest,
                             false},
                      Ending{"KillOfItsClients", "DISABLED_RunsUntilItsClientsEnd", false, killOfTheClients, true},
                      Ending{"KillOfTheTestAndItsClients", "DISABLED_RunsUntilItsClientsEnd", false,
                             killOfBoth, false}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

} // namespace

#endif
