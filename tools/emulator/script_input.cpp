/*
 * Reads the emulator's control lines from standard input without blocking the event loop, and
 * turns "send" lines into bytes. On Unix a socket notifier on stdin calls readAvailable. It
 * buffers what arrives and emits lineRead, trimmed, once for each complete line.
 */
#include "script_input.h"

#include <QSocketNotifier>
#include <QStringList>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace quirrel::emulator {

std::optional<Bytes> parseSendLine(const QString& line)
{
    // Words are hex bytes of at most two digits. For example, "send F0 7 f7" gives F0 07 F7, while
    // "send 100" or a bare "send" gives nothing.
    const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2 || words.front() != QLatin1String("send"))
        return std::nullopt;
    Bytes bytes;
    for (qsizetype i = 1; i < words.size(); ++i) {
        bool ok = false;
        const uint value = words[i].toUInt(&ok, 16);
        if (!ok || value > 0xFF || words[i].size() > 2)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

ScriptInput::ScriptInput(QObject* parent) : QObject(parent)
{
#if defined(Q_OS_UNIX)
    m_notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ScriptInput::readAvailable);
#endif
}

void ScriptInput::readAvailable()
{
#if defined(Q_OS_UNIX)
    char buffer[4096];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) { // end of input (or an error): stop watching, or the notifier fires for ever
        m_notifier->setEnabled(false);
        return;
    }
    m_pending.append(buffer, got);
    // Each complete line is removed together with its newline. A trailing partial line waits for
    // more input, and one left when input ends is never emitted.
    for (qsizetype end; (end = m_pending.indexOf('\n')) >= 0; m_pending.remove(0, end + 1))
        emit lineRead(QString::fromUtf8(m_pending.left(end)).trimmed());
#endif
}

} // namespace quirrel::emulator
