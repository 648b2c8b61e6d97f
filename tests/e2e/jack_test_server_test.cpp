// The JACK servers the tests start must not outlive a test that fails hard: a server killed with
// its test keeps its slot in JACK's registry, and once the few slots are taken no JACK server
// starts on the machine, for any later test.

#include <QtGlobal>
#if defined(QUIRREL_HAVE_JACK)

#include "support/async.h"
#include "support/child_process.h"
#include "support/jack_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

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

} // namespace

// The child's half: a test that dies with its server running, as one stopped by a sanitizer does.
TEST(JackTestServer, DISABLED_AbortsWhileItRuns)
{
    JackServer server;
    ASSERT_TRUE(server.failure().isEmpty()) << server.failure().toStdString();
    std::printf("%s%s\n", qPrintable(serverLine), qPrintable(server.name));
    std::fflush(stdout);
    std::abort();
}

TEST(JackTestServer, ATestThatAbortsLeavesNoServerBehind)
{
    ChildProcess child(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_filter=JackTestServer.DISABLED_AbortsWhileItRuns"),
                        QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForLine(serverLine, generousWaitMs)) << child.errors().toStdString();
    QString name;
    for (const QString& line : child.lines())
        if (line.startsWith(serverLine))
            name = line.mid(serverLine.size());
    ASSERT_FALSE(name.isEmpty());
    EXPECT_FALSE(child.waitForCleanExit(generousWaitMs)); // it aborted
    EXPECT_TRUE(waitUntil([&] { return !leftBehind(name); })) << name.toStdString();
}

#endif
