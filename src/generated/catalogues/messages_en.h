#pragma once

#include "generated/l10n/message_registry.h"

namespace quirrel::messages_en {

// The English catalogue.
class MessageLookup {
public:
    static QString localeName() { return QStringLiteral("en"); }
    // Built at the first use and kept for the rest of the run.
    static const MessageTable& messages();

private:
    static MessageTable _notInlinedMessages();
};

} // namespace quirrel::messages_en
