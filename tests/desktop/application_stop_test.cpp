// A stop signal ends the process within a hard bound even when the UI thread cannot run, and
// never once the way out has ended.

#include <QtGlobal>
#if defined(Q_OS_LINUX)

#include "core/stop_signals.h"
#include "core/timing.h"
#include "desktop/application.h"
#include "support/async.h"
#include "support/child_process.h"

#include <QApplication>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <unistd.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

constexpr Millis childStopWait{50};
constexpr Millis childStopMargin{50};
constexpr Millis childWrite{50}; // a farewell's write may hold the way out past its bound

void shortenTheBound()
{
    timing().stopWait = childStopWait;
    timing().stopMargin = childStopMargin;
    timing().write = childWrite;
}

void tellReady()
{
    std::printf("ready\n");
    std::fflush(stdout);
}

// The child's halves.

// Its UI thread is held (as by a call that never returns) when the signal comes.
TEST(StopSignals, DISABLED_HeldUiThread)
{
    shortenTheBound();
    quitOnStopSignals(*qApp);
    tellReady();
    for (;;)
        ::pause();
}

// The application's way out ends; the process lives on well past the bound.
TEST(StopSignals, DISABLED_WayOutEnded)
{
    shortenTheBound();
    auto application = std::make_unique<Application>(*qApp);
    ASSERT_TRUE(waitUntil([&] { return application->ports().isStarted(); })); // its home page lists
    tellReady();
    QApplication::exec(); // the signal ends it
    ASSERT_TRUE(stopSignalled());
    application.reset();
    // Long past the hard bound: a watchdog left armed would have ended the process by then.
    std::this_thread::sleep_for(20 * (childStopWait + childWrite + childStopMargin));
}

TEST(StopSignals, EndTheProcessAtTheHardBoundUnlessTheWayOutHasEnded)
{
    const struct {
        const char* half;
        int status;
        bool said;
    } cases[] = {
        {"DISABLED_HeldUiThread", 128 + SIGTERM, true},
        {"DISABLED_WayOutEnded", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.half);
        ChildProcess child(QCoreApplication::applicationFilePath(),
                           {QStringLiteral("--gtest_filter=StopSignals.") + c.half,
                            QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child.waitForLine(QStringLiteral("ready"), generousWaitMs)) << qPrintable(child.errors());
        ASSERT_EQ(::kill(static_cast<pid_t>(child.pid()), SIGTERM), 0);
        EXPECT_EQ(child.waitForExitStatus(generousWaitMs), c.status) << qPrintable(child.errors());
        EXPECT_EQ(child.errors().contains(QStringLiteral("ending the process")), c.said) << qPrintable(child.errors());
    }
}

} // namespace

#endif
