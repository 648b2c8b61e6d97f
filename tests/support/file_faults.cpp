/*
 * Starts single tests of this executable in child processes that carry a file fault named in
 * environment variables: a file size limit, a dropped root permission override, or a preloaded
 * library that makes reads fail. The parent calls one of the start functions and reads the child's
 * results with childLineAfter; the child's half calls applyParentsFileFaults before its file work
 * and learns from it whether it was started so. UnansweredFifo keeps a background thread that,
 * once per bound, frees any reader blocked opening its FIFO.
 */
#include "support/file_faults.h"

#include "support/async.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quirrel::test {

namespace {

const char* const limitVariable = "QUIRREL_TEST_FILE_SIZE_LIMIT";
const char* const permissionsVariable = "QUIRREL_TEST_PERMISSIONS_BIND";
const char* const failingFolderVariable = "QUIRREL_FAILING_READ_FOLDER";

std::unique_ptr<ChildProcess> startTest(const QString& testName, const QProcessEnvironment& environment)
{
    // The child halves are named DISABLED_, and gtest skips those even under a matching filter
    // unless this flag is given.
    return std::make_unique<ChildProcess>(
        QCoreApplication::applicationFilePath(),
        QStringList{QStringLiteral("--gtest_filter=") + testName, QStringLiteral("--gtest_also_run_disabled_tests")},
        environment);
}

// Ignored, the signal no longer ends the process: a write past the limit fails with EFBIG instead.
bool applyFileSizeLimit(rlim_t limit)
{
    // Done before lowering the limit, so even the first oversized write gets EFBIG rather than
    // ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit bound{};
    if (::getrlimit(RLIMIT_FSIZE, &bound) != 0)
        return false;
    // Only the soft limit is lowered; setrlimit fails when the value exceeds the hard limit, and
    // the function then returns false.
    bound.rlim_cur = limit;
    return ::setrlimit(RLIMIT_FSIZE, &bound) == 0;
}

// Gives up, for good, the capability to write past permission bits that root holds. The thread
// that runs the test is the one that writes; without the capability (as any other user) this
// changes nothing.
bool dropPermissionOverride()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, sets) != 0)
        return false;
    // CAP_TO_INDEX picks which 32-bit word of the version 3 sets holds the capability, and the
    // mask clears just its bit.
    auto& set = sets[CAP_TO_INDEX(CAP_DAC_OVERRIDE)];
    const auto without = ~static_cast<__u32>(CAP_TO_MASK(CAP_DAC_OVERRIDE));
    set.effective &= without;
    // Cleared from the permitted set too, so the thread cannot raise it again.
    set.permitted &= without;
    set.inheritable &= without;
    return ::syscall(SYS_capset, &header, sets) == 0;
}

void appendTo(QProcessEnvironment& environment, const QString& name, const QString& value, QChar separator)
{
    const QString before = environment.value(name);
    // Example: with LD_PRELOAD set to a.so, appending b.so gives a.so:b.so; unset or empty, it
    // gives b.so.
    environment.insert(name, before.isEmpty() ? value : before + separator + value);
}

} // namespace

UnansweredFifo::UnansweredFifo(const QString& path) : m_path(path)
{
    const QByteArray name = QFile::encodeName(path);
    // A failing mkfifo is reported without stopping the constructor; the rescue thread starts
    // either way.
    EXPECT_EQ(::mkfifo(name.constData(), 0600), 0) << path.toStdString();
    m_rescue = std::jthread([name](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        for (;;) {
            // The predicate never holds, so only the bound passing or a stop request ends the
            // wait; the jthread's destructor requests the stop and joins.
            wake.wait_for(lock, stop, std::chrono::milliseconds(generousWaitMs), [] { return false; });
            if (stop.stop_requested())
                return;
            // Succeeds only while a reader waits in its open, which then returns.
            const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            // With no reader waiting, this non-blocking open fails with ENXIO, and nothing happens
            // until the next bound.
            if (fd >= 0)
                ::close(fd);
        }
    });
}

std::unique_ptr<ChildProcess> startTestUnderFileSizeLimit(const QString& testName, qint64 fileSizeLimit,
                                                          QProcessEnvironment environment)
{
    environment.insert(QString::fromLatin1(limitVariable), QString::number(fileSizeLimit));
    return startTest(testName, environment);
}

std::unique_ptr<ChildProcess> startTestBoundByPermissions(const QString& testName, QProcessEnvironment environment)
{
    environment.insert(QString::fromLatin1(permissionsVariable), QStringLiteral("1"));
    return startTest(testName, environment);
}

std::unique_ptr<ChildProcess> startTestWithFailingReads(const QString& testName, const FailingReads& reads,
                                                        QProcessEnvironment environment)
{
    environment.insert(QString::fromLatin1(failingFolderVariable), QDir(reads.folder).absolutePath());
    // These two are read only by the preloaded library; applyParentsFileFaults looks only at the
    // folder variable.
    environment.insert(QStringLiteral("QUIRREL_FAILING_READ_AFTER"), QString::number(reads.goodBytes));
    environment.insert(QStringLiteral("QUIRREL_FAILING_READ_ERROR"), QString::number(reads.error));
    appendTo(environment, QStringLiteral("LD_PRELOAD"), QStringLiteral(QUIRREL_FAILING_READ_LIBRARY), QLatin1Char(':'));
    // The library comes before the sanitizers' runtime, which would otherwise refuse to start.
    appendTo(environment, QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0"), QLatin1Char(':'));
    return startTest(testName, environment);
}

bool applyParentsFileFaults()
{
    bool given = false;
    bool applied = true;
    bool limitGiven = false;
    // limitGiven stays false when the variable is unset or not a number, so only a parsed number
    // sets a limit.
    const auto limit = static_cast<rlim_t>(qEnvironmentVariable(limitVariable).toLongLong(&limitGiven));
    if (limitGiven) {
        given = true;
        // Each requested fault is tried even if an earlier one failed; applied is true only when
        // every requested one succeeded.
        applied = applyFileSizeLimit(limit) && applied;
    }
    if (qEnvironmentVariableIsSet(permissionsVariable)) {
        given = true;
        applied = dropPermissionOverride() && applied;
    }
    given = given || qEnvironmentVariableIsSet(failingFolderVariable); // the preloaded library acts alone
    // Example: a limit given but refused by setrlimit gives false, and so does a child run without
    // any variable.
    return given && applied;
}

QString childLineAfter(ChildProcess& child, const QString& prefix)
{
    // A child under the sanitizers starts slowly on a loaded machine.
    if (!child.waitForLine(prefix, 4 * generousWaitMs))
        return {};
    // Scans every line collected so far and returns the first with the prefix.
    for (const QString& line : child.lines())
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return {};
}

} // namespace quirrel::test
