#pragma once

#include "support/child_process.h"

#include <QProcessEnvironment>
#include <QString>
#include <cerrno>
#include <memory>
#include <thread>

namespace quirrel::test {

// A FIFO that nothing writes to: an open for reading waits for ever. So that code which blocks
// on it fails its test instead of hanging it, a wait longer than a generous bound is ended: the
// FIFO is then opened for writing, once per bound, while the object lives.
class UnansweredFifo {
public:
    explicit UnansweredFifo(const QString& path);
    const QString& path() const { return m_path; }

private:
    QString m_path;
    std::jthread m_rescue;
};

// Starts one test of this test executable (the child's half of a test, named DISABLED_ so that it
// runs only so) in a child process whose files cannot grow past fileSizeLimit bytes. A write
// past the limit fails with "File too large", as a write to a full disk fails with "No space
// left on device": a real failing file system, without privileges. The environment carries the
// test's own arguments.
std::unique_ptr<ChildProcess> startTestUnderFileSizeLimit(const QString& testName, qint64 fileSizeLimit,
                                                          QProcessEnvironment environment);

// Starts one test of this test executable in a child process that permission bits bind as they
// bind any user, also when the tests run as root: a folder that may not be written refuses a new
// file, a file that may not be written refuses its writer.
std::unique_ptr<ChildProcess> startTestBoundByPermissions(const QString& testName, QProcessEnvironment environment);

// How the reads of a child test's files fail: of a file below `folder` only the first `goodBytes`
// bytes can be read, then a read fails with `error` (0: it finds the file's end there instead).
struct FailingReads {
    QString folder;
    qint64 goodBytes = 0;
    int error = EIO;
};

// Starts one test of this test executable in a child process whose reads fail so: a disk with a
// bad sector or a stick pulled out, without privileges (an injected read(2) failure).
std::unique_ptr<ChildProcess> startTestWithFailingReads(const QString& testName, const FailingReads& reads,
                                                        QProcessEnvironment environment);

// In the child's half: applies the file faults its parent chose. False when it was started otherwise.
bool applyParentsFileFaults();

// The text after the prefix in the first line of the child's output that begins with it, once
// it is written; empty when the child ends or the bound passes first.
QString childLineAfter(ChildProcess& child, const QString& prefix);

} // namespace quirrel::test
