/*
 * Wraps a QProcess that starts on construction and is ended on destruction, with SIGTERM first and
 * SIGKILL after three seconds. On Linux the child also asks for SIGKILL when its parent dies.
 * Standard output collects in m_pending and is split into complete lines on each lines() call,
 * which waitForLine rescans between reads.
 */
#include "support/child_process.h"

#include <QElapsedTimer>

#if defined(Q_OS_LINUX)
#include <csignal>
#include <sys/prctl.h>
#endif

namespace quirrel::test {

ChildProcess::ChildProcess(const QString& program, const QStringList& arguments,
                           const QProcessEnvironment& environment)
{
    m_process.setProcessEnvironment(environment);
    m_process.setProgram(program);
    m_process.setArguments(arguments);
#if defined(Q_OS_LINUX)
    // Runs in the child between fork and exec, so the death signal is set on the child itself.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#endif
    m_process.start();
    // A program that fails to start is left NotRunning, so running() is false and the destructor
    // returns at once.
    m_process.waitForStarted(5000);
}

ChildProcess::~ChildProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

const QStringList& ChildProcess::lines()
{
    m_pending += m_process.readAllStandardOutput();
    // Example: with "ab\ncd" pending, end is 2, "ab" is appended and three bytes are removed,
    // leaving "cd" until its newline arrives.
    for (qsizetype end; (end = m_pending.indexOf('\n')) >= 0; m_pending.remove(0, end + 1))
        m_lines.append(QString::fromUtf8(m_pending.left(end)));
    return m_lines;
}

bool ChildProcess::waitForLine(const QString& prefix, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Every pass scans all lines from the start, so a match read before this call also counts.
        for (const QString& line : lines())
            if (line.startsWith(prefix))
                return true;
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0 || !running())
            return false;
        m_process.waitForReadyRead(static_cast<int>(left));
    }
}

bool ChildProcess::terminateCleanly()
{
    m_process.terminate();
    return waitForCleanExit(10000);
}

bool ChildProcess::waitForCleanExit(int timeoutMs)
{
    // A time-out or a death by signal gives nullopt, which is unequal to 0.
    return waitForExitStatus(timeoutMs) == 0;
}

std::optional<int> ChildProcess::waitForExitStatus(int timeoutMs)
{
    if (!m_process.waitForFinished(timeoutMs) || m_process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return m_process.exitCode();
}

} // namespace quirrel::test
