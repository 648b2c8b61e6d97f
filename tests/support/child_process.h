#pragma once

#include <QProcess>
#include <QStringList>
#include <optional>

namespace quirrel::test {

// A child process that is stopped (politely, then for good) however its owner ends; also when
// the owning process dies without running destructors (Linux).
class ChildProcess {
public:
    ChildProcess(const QString& program, const QStringList& arguments,
                 const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool running() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }

    // Lines of standard output so far.
    const QStringList& lines();
    // Waits (up to the bound) for a line of standard output beginning with the prefix.
    bool waitForLine(const QString& prefix, int timeoutMs);
    // Standard error so far.
    const QString& errors()
    {
        m_errors += QString::fromUtf8(m_process.readAllStandardError());
        return m_errors;
    }
    void write(const QByteArray& input) { m_process.write(input); }

    // Sends SIGTERM and waits for the end; true when the process ended by itself with status 0.
    bool terminateCleanly();
    // Waits for the process to end by itself; true when it did with status 0.
    bool waitForCleanExit(int timeoutMs);
    // Waits for the process to end by itself; its exit status, none when it did not end in time
    // or a signal ended it.
    std::optional<int> waitForExitStatus(int timeoutMs);

private:
    QProcess m_process;
    QByteArray m_pending;
    QStringList m_lines;
    QString m_errors;
};

} // namespace quirrel::test
