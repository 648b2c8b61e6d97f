/*
 * Decides whether a locale has a built-in catalogue and, if so, enters it in the message registry.
 * initializeMessages matches the locale name, else its language code, against the loader keys,
 * runs that loader, then hands findGeneratedMessagesFor to registerCatalogue under the matched
 * key. The finder tries the exact name before the language code, so both paths reach the same
 * table.
 */
#include "generated/catalogues/messages_all.h"

#include "generated/catalogues/messages_en.h"
#include "generated/catalogues/messages_zh.h"
#include "generated/l10n/message_registry.h"

#include <functional>

namespace quirrel {

namespace {

using message_registry::languageCodeOf;

// Both catalogues are part of the program, so loading a language completes at once.
const QHash<QString, std::function<void()>>& deferredLibraries()
{
    // These keys must match each catalogue's localeName(); a key with no table in findExact lets
    // initializeMessages report true while registerCatalogue enters nothing.
    static const QHash<QString, std::function<void()>> loaders{
        {QStringLiteral("en"), [] {}},
        {QStringLiteral("zh"), [] {}},
    };
    return loaders;
}

// Exact and case-sensitive.
const MessageTable* findExact(const QString& localeName)
{
    if (localeName == messages_en::MessageLookup::localeName())
        return &messages_en::MessageLookup::messages();
    if (localeName == messages_zh::MessageLookup::localeName())
        return &messages_zh::MessageLookup::messages();
    return nullptr;
}

bool messagesExistFor(const QString& localeName)
{
    try {
        return findExact(localeName) != nullptr;
    } catch (...) {
        return false;
    }
}

// "zh_Hant_TW" has no exact table, so its language code "zh" picks the Chinese one; "fr" gives
// nullptr.
const MessageTable* findGeneratedMessagesFor(const QString& localeName)
{
    if (messagesExistFor(localeName))
        return findExact(localeName);
    const QString language = languageCodeOf(localeName);
    if (messagesExistFor(language))
        return findExact(language);
    return nullptr;
}

} // namespace

bool initializeMessages(const QString& localeName)
{
    const auto& loaders = deferredLibraries();
    QString found = localeName;
    // "zh-CN" is no key, but languageCodeOf turns it into "zh", which is one; "fr_FR" falls
    // through to "fr" and returns false with nothing registered.
    if (!loaders.contains(found)) {
        found = languageCodeOf(localeName);
        if (!loaders.contains(found))
            return false;
    }
    loaders.value(found)();
    message_registry::registerCatalogue(found, &findGeneratedMessagesFor);
    return true;
}

} // namespace quirrel
