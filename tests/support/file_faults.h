#pragma once

#include "support/child_process.h"

#include <QProcessEnvironment>
#include <QString>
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

// In the child's half: applies the limit its parent chose. False when it was started otherwise.
bool applyParentsFileSizeLimit();

// The text after the prefix in the first line of the child's output that begins with it, once
// it is written; empty when the child ends or the bound passes first.
QString childLineAfter(ChildProcess& child, const QString& prefix);

} // namespace quirrel::test
