#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace quirrel {

// A locale as the localisation mechanism sees it.
struct LocaleId {
    QString languageCode;
    std::optional<QString> scriptCode;
    std::optional<QString> countryCode;

    // "zh", "zh_CN", "zh_Hant_TW"; a present but empty country code gives the language code alone.
    QString name() const;
    friend bool operator==(const LocaleId&, const LocaleId&) = default;
};

// The home page's and the update notices' texts in the current language. S has no state of its
// own: every accessor reads the process-wide current locale and catalogues, and falls back to the
// English text built into it.
class S {
public:
    // Registers the locale's catalogue and makes it current; completes at once.
    static S load(const LocaleId& locale);
    // The texts for the current locale.
    static S current() { return S(); }

    QString search_available_devices() const;
    QString scanning() const;
    QString no_available_devices() const;
    QString update_title() const;
    QString update_ok() const;
    QString firmware_update_back() const;

    QString update_message(const QString& version) const;
    QString update_force_message(const QString& version) const;
    QString firmware_update_message(const QString& version) const;
    QString firmware_update_force_message(const QString& version) const;
};

// Hands the localisation mechanism the S of the locale it has chosen.
class AppLocalizationDelegate {
public:
    static const QList<LocaleId>& supportedLocales(); // English, then Chinese

    bool isSupported(const LocaleId& locale) const { return _isSupported(locale); }
    S load(const LocaleId& locale) const { return S::load(locale); }
    bool shouldReload(const AppLocalizationDelegate&) const { return false; }

private:
    // Only the language code counts; script and country are not looked at.
    static bool _isSupported(const LocaleId& locale);
};

// The supported locale for the user's preferred languages (as QLocale::uiLanguages() gives them,
// e.g. "fr-FR", "zh-Hant-TW"): the first whose language is English or Chinese picks the bare "en"
// or "zh"; English when none does.
LocaleId chooseLocale(const QStringList& preferredLanguages);

// Chooses the locale from the operating system's preferred languages and loads its texts; the
// root component calls it before the first screen is built. Gives the chosen locale.
LocaleId loadMessagesForSystemLocale();

} // namespace quirrel
