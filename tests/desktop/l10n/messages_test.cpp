/*
 * Tests the choice of locale and the generated message catalogues. It checks which of English and
 * Chinese a list of preferred languages picks, the text of every message in both, and that the
 * special punctuation is made of single code points. It also checks how locale names, fallbacks,
 * the registry and the delegate behave. The registry is shared global state, so the fixture resets
 * it before and after each test.
 */
#include "generated/catalogues/messages_all.h"
#include "generated/l10n/l10n.h"
#include "generated/l10n/message_registry.h"

#include <gtest/gtest.h>

using namespace quirrel;

namespace {

class MessagesTest : public ::testing::Test {
protected:
    MessagesTest() { message_registry::reset(); }
    ~MessagesTest() override { message_registry::reset(); }

    // Goes the way the app does: chooseLocale picks the locale, and load returns its messages and
    // makes them the current ones, as the next test's S::current() shows.
    static S loadFor(const QStringList& preferred)
    {
        const AppLocalizationDelegate delegate;
        return delegate.load(chooseLocale(preferred));
    }
};

TEST_F(MessagesTest, PreferredLanguagesPickEnglishOrChinese)
{
    // The first preferred language that is English or Chinese wins: fr-FR then zh-CN gives zh, de
    // gives nothing and so falls back to English, as does an empty list.
    const struct {
        QStringList preferred;
        QString locale;
    } cases[] = {
        {{"fr-FR", "zh-CN"}, "zh"},
        {{"en-GB", "zh"}, "en"},
        {{"de"}, "en"},
        {{"de-DE", "de"}, "en"},
        {{"zh-TW"}, "zh"},
        {{"zh-Hant-TW", "en-US"}, "zh"},
        {{}, "en"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseLocale(c.preferred).name(), c.locale) << c.preferred.join(',').toStdString();
}

TEST_F(MessagesTest, ChosenLanguageGivesItsTexts)
{
    EXPECT_EQ(loadFor({"fr-FR", "zh-CN"}).search_available_devices(), QStringLiteral("搜索可用设备"));
    // S::current() now gives the Chinese catalogue that loadFor has just registered.
    EXPECT_EQ(S::current().no_available_devices(), QStringLiteral("未发现可用设备"));
    const QString taiwan = loadFor({"zh-TW"}).update_title();
    EXPECT_EQ(taiwan, QStringLiteral("发现新版本")) << "Taiwan shares the Chinese catalogue";
    EXPECT_EQ(loadFor({"de"}).update_ok(), QStringLiteral("Got it"));
    EXPECT_EQ(loadFor({"en-GB", "zh"}).firmware_update_back(), QStringLiteral("Back"));
}

TEST_F(MessagesTest, EveryMessageInBothLanguages)
{
    const struct {
        const char* locale;
        QStringList texts;
    } cases[] = {
        {"en",
         {"Search available devices", QStringLiteral("Scanning\u2026"), "No available devices found",
          "New Version Available", "Got it", "Back", "Version 2.0.1 is available. Please update from your app store.",
          "Version 2.0.1 is required. Please update from your app store and restart the app to continue.",
          "New firmware v7 is available. Please use VeltroOTA to update the device firmware.",
          "New firmware v7 is available. Please use VeltroOTA to update the device firmware."}},
        {"zh",
         {QStringLiteral("搜索可用设备"), QStringLiteral("搜索中\u2026"), QStringLiteral("未发现可用设备"),
          QStringLiteral("发现新版本"), QStringLiteral("我知道了"), QStringLiteral("返回"),
          QStringLiteral("检测到新版本 2.0.1\uFF0C请前往应用商店更新\u3002"),
          QStringLiteral("检测到新版本 2.0.1\uFF0C请前往应用商店更新并重启 app 后继续使用\u3002"),
          QStringLiteral("检测到新固件 v7\uFF0C请使用VeltroOTA更新设备固件\u3002"),
          QStringLiteral("检测到新固件 v7\uFF0C请使用VeltroOTA更新设备固件\u3002")}},
    };
    for (const auto& c : cases) {
        // The locale id is language, script and country; the expected texts are listed in the same
        // order as the calls below, index by index.
        const S s = S::load({QString::fromLatin1(c.locale), {}, {}});
        const QStringList actual{s.search_available_devices(),
                                 s.scanning(),
                                 s.no_available_devices(),
                                 s.update_title(),
                                 s.update_ok(),
                                 s.firmware_update_back(),
                                 s.update_message("2.0.1"),
                                 s.update_force_message("2.0.1"),
                                 s.firmware_update_message("7"),
                                 s.firmware_update_force_message("7")};
        // The index in the failure message names the message that differs.
        for (qsizetype i = 0; i < actual.size(); ++i)
            EXPECT_EQ(actual[i], c.texts[i]) << c.locale << " message " << i;
    }
}

TEST_F(MessagesTest, SpecialCharactersAreSingleCodePoints)
{
    const S zh = S::load({"zh", {}, {}});
    // The ellipsis is the single character U+2026, so the Chinese "scanning" text is four
    // characters long, not six.
    EXPECT_EQ(zh.scanning().back(), QChar(0x2026));
    EXPECT_EQ(zh.scanning().size(), 4);
    const QString message = zh.update_message("X");
    EXPECT_TRUE(message.contains(QChar(0xFF0C)));
    EXPECT_EQ(message.back(), QChar(0x3002));
    // The value is followed directly by the full-width comma, with no space between them.
    EXPECT_FALSE(message.contains(QStringLiteral("X ")));
    EXPECT_EQ(S::load({"en", {}, {}}).scanning().back(), QChar(0x2026));
}

TEST_F(MessagesTest, LocaleNamesAndFallbacks)
{
    // A name joins the non-empty parts with underscores: zh, zh_Hant_TW, zh_CN.
    EXPECT_EQ((LocaleId{"zh", {}, QString()}).name(), "zh");
    EXPECT_EQ((LocaleId{"zh", QString("Hant"), QString("TW")}).name(), "zh_Hant_TW");
    EXPECT_EQ((LocaleId{"zh", QString(), QString("CN")}).name(), "zh_CN");

    EXPECT_EQ(S::current().update_ok(), "Got it") << "nothing registered yet: the English default";
    // zh_CN resolves to the zh catalogue by its language code, while the registry records the
    // requested name zh_CN.
    EXPECT_EQ(S::load({"zh", {}, QString("CN")}).update_ok(), QStringLiteral("我知道了"))
        << "zh_CN finds zh through its language code";
    EXPECT_EQ(message_registry::currentLocaleName(), "zh_CN");

    // A locale with no catalogue is neither initialised nor registered, and loading it falls back
    // to the English defaults.
    EXPECT_FALSE(initializeMessages("fr_FR"));
    EXPECT_FALSE(message_registry::isRegistered("fr_FR"));
    EXPECT_EQ(S::load({"fr", {}, {}}).update_ok(), "Got it") << "no catalogue: English defaults";

    const AppLocalizationDelegate delegate;
    // zh with any script and country is supported, fr is not; a fresh delegate never asks for a
    // reload.
    EXPECT_TRUE(delegate.isSupported({"zh", QString("Hant"), QString("TW")}));
    EXPECT_FALSE(delegate.isSupported({"fr", {}, {}}));
    EXPECT_FALSE(delegate.shouldReload(AppLocalizationDelegate{}));
}

} // namespace
