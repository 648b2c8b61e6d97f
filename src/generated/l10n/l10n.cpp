/*
 * Ties the choice of locale to the message registry and serves the app's texts.
 * loadMessagesForSystemLocale asks chooseLocale for a supported LocaleId from the system's
 * preferred languages, and S::load registers that locale's catalogue and makes its name current.
 * Every S accessor then calls message_registry::lookup with its key and an English default written
 * inline. S holds no data, so an accessor called before any load finds no catalogue and returns
 * that English default.
 */
#include "generated/l10n/l10n.h"

#include "generated/catalogues/messages_all.h"
#include "generated/l10n/message_registry.h"

#include <QLocale>

namespace quirrel {

QString LocaleId::name() const
{
    // A present but empty country drops the script too: {"zh", "Hant", ""} gives "zh", while
    // {"zh", "Hant", nullopt} gives "zh_Hant".
    if (countryCode && countryCode->isEmpty())
        return languageCode;
    QString result = languageCode;
    if (scriptCode && !scriptCode->isEmpty())
        result += QLatin1Char('_') + *scriptCode;
    if (countryCode && !countryCode->isEmpty())
        result += QLatin1Char('_') + *countryCode;
    return result;
}

S S::load(const LocaleId& locale)
{
    const QString name = locale.name();
    // The result is ignored: the name becomes current even without a catalogue, and lookup then
    // tries its language code before the English default.
    initializeMessages(name);
    message_registry::setCurrentLocaleName(name);
    return S();
}

namespace {

QString text(const char* key, const QString& englishDefault)
{
    return message_registry::lookup(QString::fromLatin1(key), englishDefault);
}

QString formatted(const char* key, const QString& englishDefault, const QString& version)
{
    // The version is the only argument; a formatter entry reads it as arguments.value(0), and a
    // fixed-text entry ignores it.
    return message_registry::lookup(QString::fromLatin1(key), englishDefault, {version});
}

} // namespace

QString S::search_available_devices() const
{
    return text("search_available_devices", QStringLiteral("Search available devices"));
}

QString S::scanning() const
{
    return text("scanning", QStringLiteral("Scanning\u2026"));
}

QString S::no_available_devices() const
{
    return text("no_available_devices", QStringLiteral("No available devices found"));
}

QString S::update_title() const
{
    return text("update_title", QStringLiteral("New Version Available"));
}

QString S::update_ok() const
{
    return text("update_ok", QStringLiteral("Got it"));
}

QString S::firmware_update_back() const
{
    return text("firmware_update_back", QStringLiteral("Back"));
}

QString S::update_message(const QString& version) const
{
    // This default matches the English catalogue's formatter, so a missing catalogue or key still
    // gives the same sentence.
    return formatted("update_message",
                     QStringLiteral("Version ") + version +
                         QStringLiteral(" is available. Please update from your app store."),
                     version);
}

QString S::update_force_message(const QString& version) const
{
    return formatted("update_force_message",
                     QStringLiteral("Version ") + version +
                         QStringLiteral(" is required. Please update from your app store and restart the app to "
                                        "continue."),
                     version);
}

QString S::firmware_update_message(const QString& version) const
{
    return formatted("firmware_update_message",
                     QStringLiteral("New firmware v") + version +
                         QStringLiteral(" is available. Please use VeltroOTA to update the device firmware."),
                     version);
}

QString S::firmware_update_force_message(const QString& version) const
{
    return formatted("firmware_update_force_message",
                     QStringLiteral("New firmware v") + version +
                         QStringLiteral(" is available. Please use VeltroOTA to update the device firmware."),
                     version);
}

const QList<LocaleId>& AppLocalizationDelegate::supportedLocales()
{
    // Order counts: the first entry is chooseLocale's fallback.
    static const QList<LocaleId> locales{{QStringLiteral("en"), {}, {}}, {QStringLiteral("zh"), {}, {}}};
    return locales;
}

bool AppLocalizationDelegate::_isSupported(const LocaleId& locale)
{
    for (const LocaleId& supported : supportedLocales())
        if (supported.languageCode == locale.languageCode)
            return true;
    return false;
}

LocaleId chooseLocale(const QStringList& preferredLanguages)
{
    // Preferences are tried in order, each against every supported language: ["fr-FR",
    // "zh-Hant-TW", "en-US"] skips "fr" and stops at the bare "zh"; an empty list gives English.
    for (const QString& preferred : preferredLanguages) {
        const QString language = message_registry::languageCodeOf(preferred);
        for (const LocaleId& supported : AppLocalizationDelegate::supportedLocales())
            if (supported.languageCode == language)
                return supported;
    }
    return AppLocalizationDelegate::supportedLocales().first();
}

LocaleId loadMessagesForSystemLocale()
{
    const AppLocalizationDelegate delegate;
    const LocaleId chosen = chooseLocale(QLocale::system().uiLanguages());
    // chooseLocale returns only entries of supportedLocales, so this check passes for the locale
    // it picked.
    if (delegate.isSupported(chosen))
        delegate.load(chosen);
    return chosen;
}

} // namespace quirrel
