#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

namespace quirrel {

// One message of a catalogue: a fixed text, or a formatter that inserts its one argument.
struct MessageEntry {
    QString text;
    QString (*format)(const QString& argument) = nullptr;

    QString apply(const QStringList& arguments) const;
};

// One language's messages by key.
using MessageTable = QHash<QString, MessageEntry>;

// The process-wide localisation state: the current locale name and the catalogues registered by
// locale name. A lookup never fails: whatever is missing gives the English default.
namespace message_registry {

// The part of a locale name before the first "_" or "-", lower-cased ("zh_CN" -> "zh").
QString languageCodeOf(const QString& localeName);

void setCurrentLocaleName(const QString& name);
QString currentLocaleName();

using Finder = std::function<const MessageTable*(const QString& localeName)>;
// Unless the name is registered already, asks the finder for its catalogue and enters what it
// finds under the name.
void registerCatalogue(const QString& localeName, const Finder& finder);
bool isRegistered(const QString& localeName);

// The entry for the key in the catalogue of the current locale name (else of its language code)
// applied to the arguments; else the English default.
QString lookup(const QString& key, const QString& englishDefault, const QStringList& arguments = {});

// Forgets every catalogue and the current locale name (tests start from a clean state).
void reset();

} // namespace message_registry
} // namespace quirrel
