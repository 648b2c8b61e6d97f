// The JACK servers the tests start must not outlive a test that ends badly: a server killed with
// its test keeps its entry in JACK's registry, and once the few entries are taken no JACK server
// starts on the machine, for any later test.

#include <QtGlobal>
#if defined(QUIRREL_HAVE_JACK)

#include "support/async.h"
#include "support/child_process.h"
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
#include <ostream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace quirrel::test;

namespace {

const QString serverLine = QStringLiteral("server ");

// What the server of this name left in the shared memory folder: its registry entry and files.
bool leftBehind(const QString& name)
{
    QFile registry(QStringLiteral("/dev/shm/jack-shm-registry"));
    if (registry.open(QIODevice::ReadOnly) && registry.readAll().contains(name.toUtf8()))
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

void startServerAndTell(JackServer& server)
{
    ASSERT_TRUE(server.failure().isEmpty()) << server.failure().toStdString();
    std::printf("%s%s\n", qPrintable(serverLine), qPrintable(server.name));
    std::fflush(stdout);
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

namespace {

struct Ending {
    const char* name;
    const char* childHalf;
    // The child runs as a ctest test, and ctest under `timeout`, which sends a signal it gets on
    // to its whole process group.
    bool underTimeoutAndCtest;
    // What ends the child (or the timeout above it) once its server runs; none where it ends
    // by itself.
    std::function<void(pid_t child)> end;
    bool endsCleanly;
};

void PrintTo(const Ending& ending, std::ostream* out)
{
    *out << ending.name;
}

class EveryEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(EveryEnding, LeavesNoServerBehind)
{
    const Ending& ending = GetParam();
    const QStringList childTest{QCoreApplication::applicationFilePath(),
                                QStringLiteral("--gtest_filter=JackTestServer.") + ending.childHalf,
                                QStringLiteral("--gtest_also_run_disabled_tests")};
    QTemporaryDir ctestFolder;
    ASSERT_TRUE(ctestFolder.isValid());
    QString lineStart = serverLine;
    std::unique_ptr<ChildProcess> child;
    if (ending.underTimeoutAndCtest) {
        QFile tests(ctestFolder.filePath(QStringLiteral("CTestTestfile.cmake")));
        ASSERT_TRUE(tests.open(QIODevice::WriteOnly));
        tests.write("add_test(child \"" + childTest.join(QStringLiteral("\" \"")).toUtf8() + "\")\n");
        tests.close();
        // Its time-out is not to come: the test sends the signal.
        child = std::make_unique<ChildProcess>(
            QStringLiteral("timeout"),
            QStringList{"600", "ctest", "--test-dir", ctestFolder.path(), "--verbose"});
        lineStart = QStringLiteral("1: ") + serverLine; // ctest's mark for its first test's lines
    } else {
        child = std::make_unique<ChildProcess>(childTest.front(), childTest.mid(1));
    }
    ASSERT_TRUE(child->waitForLine(lineStart, generousWaitMs)) << child->errors().toStdString();
    QString name;
    for (const QString& line : child->lines())
        if (line.startsWith(lineStart))
            name = line.mid(lineStart.size());
    ASSERT_FALSE(name.isEmpty());
    if (ending.end)
        ending.end(static_cast<pid_t>(child->pid()));
    EXPECT_EQ(child->waitForCleanExit(generousWaitMs), ending.endsCleanly) << child->errors().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !leftBehind(name); })) << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    JackTestServer, EveryEnding,
    ::testing::Values(Ending{"Abort", "DISABLED_AbortsWhileItRuns", false, {}, false},
                      Ending{"SigtermToItsGroup", "DISABLED_RunsUntilEnded", true,
                             [](pid_t timeout) { ::kill(timeout, SIGTERM); }, false},
                      Ending{"TimeOut", "DISABLED_RunsUntilEnded", false, killWithDescendants, false},
                      Ending{"FrozenServer", "DISABLED_EndsWhileItsServerIsFrozen", false, {}, true}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

} // namespace

#endif
