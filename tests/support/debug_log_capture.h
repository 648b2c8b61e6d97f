#pragma once

#include <QStringList>
#include <QtGlobal>

namespace quirrel::test {

// Collects the debug log's lines for the lifetime of the object.
class DebugLogCapture {
public:
    DebugLogCapture();
    ~DebugLogCapture();
    DebugLogCapture(const DebugLogCapture&) = delete;
    DebugLogCapture& operator=(const DebugLogCapture&) = delete;

    const QStringList& lines() const;
    // The lines that begin with the prefix.
    QStringList linesStartingWith(const QString& prefix) const;

private:
    QtMessageHandler m_previous;
};

} // namespace quirrel::test
