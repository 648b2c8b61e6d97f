/*
 * Holds the process-wide current locale name and the catalogues registered by locale name, and
 * resolves message keys against them. registerCatalogue fills the table and setCurrentLocaleName
 * picks the name. lookup then tries the exact name, then its language code, then the English
 * default.
 */
#include "generated/l10n/message_registry.h"

namespace quirrel {

QString MessageEntry::apply(const QStringList& arguments) const
{
    // A null format means fixed text; otherwise the formatter gets the first argument, or an empty
    // string when none is given.
    if (!format)
        return text;
    return format(arguments.value(0));
}

namespace message_registry {

namespace {

struct State {
    QString currentLocale;
    QHash<QString, const MessageTable*> catalogues;
};

State& state()
{
    static State s;
    return s;
}

} // namespace

QString languageCodeOf(const QString& localeName)
{
    // Cuts at the earlier of the first '_' and the first '-': in "zh-Hant_TW" '-' is at 2 and '_'
    // at 7, so end is 2 and the result is "zh". With no separator, the whole name is kept and
    // lower-cased.
    qsizetype end = localeName.size();
    for (QChar separator : {QLatin1Char('_'), QLatin1Char('-')}) {
        const qsizetype at = localeName.indexOf(separator);
        if (at >= 0 && at < end)
            end = at;
    }
    return localeName.left(end).toLower();
}

void setCurrentLocaleName(const QString& name)
{
    state().currentLocale = name;
}

QString currentLocaleName()
{
    return state().currentLocale;
}

void registerCatalogue(const QString& localeName, const Finder& finder)
{
    // The first registration under a name wins; later finders are never called.
    if (state().catalogues.contains(localeName))
        return;
    if (const MessageTable* table = finder(localeName))
        state().catalogues.insert(localeName, table);
}

bool isRegistered(const QString& localeName)
{
    return state().catalogues.contains(localeName);
}

QString lookup(const QString& key, const QString& englishDefault, const QStringList& arguments)
{
    const auto& catalogues = state().catalogues;
    const QString& locale = state().currentLocale;
    const MessageTable* table = catalogues.value(locale);
    if (!table)
        table = catalogues.value(languageCodeOf(locale));
    if (!table)
        return englishDefault;
    const auto entry = table->constFind(key);
    if (entry == table->constEnd())
        return englishDefault;
    return entry->apply(arguments);
}

void reset()
{
    state() = State{};
}

} // namespace message_registry
} // namespace quirrel
