/*
 * Routes every Qt log message into one shared static list while a DebugLogCapture lives, and puts
 * the previous handler back when it goes.
 */
#include "support/debug_log_capture.h"

namespace quirrel::test {

namespace {
QStringList& captured()
{
    static QStringList lines;
    return lines;
}

void capture(QtMsgType, const QMessageLogContext&, const QString& message)
{
    captured().append(message);
}
} // namespace

DebugLogCapture::DebugLogCapture()
{
    // Emptied first, so lines logged before this capture never show in it.
    captured().clear();
    m_previous = qInstallMessageHandler(capture);
}

DebugLogCapture::~DebugLogCapture()
{
    qInstallMessageHandler(m_previous);
    captured().clear();
}

const QStringList& DebugLogCapture::lines() const
{
    return captured();
}

QStringList DebugLogCapture::linesStartingWith(const QString& prefix) const
{
    QStringList result;
    for (const QString& line : captured())
        if (line.startsWith(prefix))
            result.append(line);
    return result;
}

} // namespace quirrel::test
