#include "support/file_faults.h"

#include "support/async.h"

#include <QCoreApplication>
#include <QFile>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quirrel::test {

namespace {
const char* const limitVariable = "QUIRREL_TEST_FILE_SIZE_LIMIT";
} // namespace

UnansweredFifo::UnansweredFifo(const QString& path) : m_path(path)
{
    const QByteArray name = QFile::encodeName(path);
    EXPECT_EQ(::mkfifo(name.constData(), 0600), 0) << path.toStdString();
    m_rescue = std::jthread([name](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait_for(lock, stop, std::chrono::milliseconds(generousWaitMs), [] { return false; });
            if (stop.stop_requested())
                return;
            // Succeeds only while a reader waits in its open, which then returns.
            const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
    });
}

std::unique_ptr<ChildProcess> startTestUnderFileSizeLimit(const QString& testName, qint64 fileSizeLimit,
                                                          QProcessEnvironment environment)
{
    environment.insert(QString::fromLatin1(limitVariable), QString::number(fileSizeLimit));
    return std::make_unique<ChildProcess>(
        QCoreApplication::applicationFilePath(),
        QStringList{QStringLiteral("--gtest_filter=") + testName, QStringLiteral("--gtest_also_run_disabled_tests")},
        environment);
}

bool applyParentsFileSizeLimit()
{
    bool given = false;
    const auto limit = static_cast<rlim_t>(qEnvironmentVariable(limitVariable).toLongLong(&given));
    if (!given)
        return false;
    // Ignored, the signal no longer ends the process: the write fails with EFBIG instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit bound{};
    if (::getrlimit(RLIMIT_FSIZE, &bound) != 0)
        return false;
    bound.rlim_cur = limit;
    return ::setrlimit(RLIMIT_FSIZE, &bound) == 0;
}

QString childLineAfter(ChildProcess& child, const QString& prefix)
{
    // A child under the sanitizers starts slowly on a loaded machine.
    if (!child.waitForLine(prefix, 4 * generousWaitMs))
        return {};
    for (const QString& line : child.lines())
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return {};
}

} // namespace quirrel::test
