/*
 * On Linux, finds the processes that a caller's predicate accepts. Each numeric entry under /proc
 * is read for its stat and cmdline files, and the predicate gets the argument list and the parent
 * pid; the pids it accepts are returned in directory order.
 */
#include "support/processes.h"

#if defined(__linux__)

#include <QDir>
#include <QFile>

namespace quirrel::test {

QList<pid_t> processesWhere(const std::function<bool(const QByteArrayList& arguments, pid_t parent)>& match)
{
    QList<pid_t> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(entry));
        // Non-numeric entries, and processes that exited before their files could be opened, are
        // skipped.
        if (!number || !stat.open(QIODevice::ReadOnly) || !commandLine.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state parent ...": the name may hold spaces and brackets.
        const QByteArray fields = stat.readAll();
        // Skipping past the last ')' and the space after it leaves "state parent ...", so the
        // field at index 1 is the parent pid, and a missing field reads as 0.
        const QByteArrayList afterName = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
        // cmdline separates arguments with NUL bytes and ends with one, so the split list ends in
        // an empty entry.
        if (match(commandLine.readAll().split('\0'), static_cast<pid_t>(afterName.value(1).toInt())))
            found.append(pid);
    }
    return found;
}

} // namespace quirrel::test

#endif
