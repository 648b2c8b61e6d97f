#include "core/timing.h"
#include "support/async.h"
#include "support/fake_update_sources.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// After each test (its fixture already destroyed) the event loop runs what is still due, as the
// application's would: completions posted to waiting coroutines and deferred deletes. So a test
// leaves no coroutine frame suspended and no object waiting for deletion behind for the next.
class DrainEventsAfterEachTest : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { quirrel::test::drainEvents(); }
};

} // namespace

// Widget tests need a QApplication; the offscreen platform keeps them runnable without a display.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    quirrel::test::keepUpdateChecksOffline();
    // A JACK server on a loaded machine may take longer than the program's bound to answer; a
    // test of a server that does not answer sets its own.
    quirrel::timing().jackCall = std::chrono::milliseconds(quirrel::test::generousWaitMs);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new DrainEventsAfterEachTest);
    const int result = RUN_ALL_TESTS();
    quirrel::test::drainEvents();
    return result;
}
