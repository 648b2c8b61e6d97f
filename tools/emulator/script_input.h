#pragma once

#include "core/bytes.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QSocketNotifier;

namespace quirrel::emulator {

// The bytes of an input line "send F0 35 73 64 02 05 01 00 F7" (hex bytes, any case, blanks
// between them), or none for any other line.
std::optional<Bytes> parseSendLine(const QString& line);

// Lines written to the emulator's standard input, one command each, so a test or a user can make
// the device act on its own. Only on Unix; elsewhere nothing is read.
class ScriptInput : public QObject {
    Q_OBJECT
public:
    explicit ScriptInput(QObject* parent = nullptr);

signals:
    void lineRead(const QString& line);

private:
    void readAvailable();

    QSocketNotifier* m_notifier = nullptr;
    QByteArray m_pending;
};

} // namespace quirrel::emulator
