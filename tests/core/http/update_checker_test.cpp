/*
 * Checks AppUpdateChecker and FirmwareUpdateChecker, with FakeUpdateSources supplying the manifest
 * or a fetch failure and the app's own version. App checks read a version string and a force flag
 * under caller-given keys, and report an update only when the remote version is newer by a
 * three-part numeric comparison. Firmware checks read an integer version from a device's entry
 * under "devices". A failure ends in no result with one debug line, no document ends in no result
 * silently, and every check fetches the manifest anew.
 */
#include "core/http/app_update_checker.h"
#include "core/http/firmware_update_checker.h"

#include "support/async.h"
#include "support/debug_log_capture.h"
#include "support/fake_update_sources.h"

#include <gtest/gtest.h>

namespace quirrel {
// Routes the tests' calls to AppUpdateChecker::_isNewer, which compares a remote version text with
// the app's own.
struct AppUpdateCheckerTestAccess {
    static bool isNewer(const QString& remote, const QString& own) { return AppUpdateChecker::_isNewer(remote, own); }
};
} // namespace quirrel

using namespace quirrel;
using namespace quirrel::test;

namespace {

// Prefixes of the debug line each checker writes on failure; the tests count lines that start with
// them.
const QString appPrefix = QStringLiteral("AppUpdateChecker.check failed: ");
const QString firmwarePrefix = QStringLiteral("FirmwareUpdateChecker.check failed: ");

// Uses the desktop keys instead of the defaults, which DefaultKeysAreTheGenericOnes shows are
// latest_app_version and app_force_update.
std::optional<AppUpdateInfo> checkDesktopApp()
{
    return await(AppUpdateChecker::check(QStringLiteral("latest_desktop_app_version"),
                                         QStringLiteral("desktop_app_force_update")));
}

TEST(AppUpdateCheckerIsNewer, ComparesThreeNumericParts)
{
    struct Case {
        const char* remote;
        const char* own;
        bool newer;
    };
    // Both sides must be exactly three dot-separated numbers, compared part by part as values, so
    // 1.10.0 beats 1.9.9 because 10 > 9. Leading zeros compare by value, so 01.2.3 equals 1.2.3.
    // Two or four parts, suffixes, empty or non-numeric parts on either side give false.
    const Case cases[] = {
        {"1.10.0", "1.9.9", true},   // numbers, not text
        {"2.0.0", "1.99.99", true},
        {"1.2.4", "1.2.3", true},
        {"1.3.0", "1.2.9", true},
        {"1.2.3", "1.2.3", false},
        {"01.2.3", "1.2.3", false},  // the same numbers
        {"1.2.2", "1.2.3", false},
        {"1.0.0", "1.5.0", false},
        {"1.2", "1.2.0", false},
        {"1.2.3.4", "1.2.0", false},
        {"1.2.3-beta", "1.2.0", false},
        {"2.0.0", "1.5", false},     // own version of another form: never an update
        {"2.0.0", "1.5.0+7", false},
        {"", "1.5.0", false},
        {"a.b.c", "1.5.0", false},
        {"2..0", "1.5.0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.remote) + " vs " + c.own);
        EXPECT_EQ(AppUpdateCheckerTestAccess::isNewer(c.remote, c.own), c.newer);
    }
}

TEST(AppUpdateChecker, ReadsTheNamedMembersOfTheManifest)
{
    struct Case {
        const char* manifest;
        std::optional<QString> expectedVersion;
        bool expectedForce;
    };
    // The version must be a JSON string newer than the app's own and is returned as written. force
    // is true only for the literal true; a string, a number or null leaves it false. Remote 1.0.0
    // and 1.5.0 give no result even with force true.
    const Case cases[] = {
        {R"({"latest_desktop_app_version":"2.0.0","desktop_app_force_update":true})", "2.0.0", true},
        {R"({"latest_desktop_app_version":"2.0.0","desktop_app_force_update":false})", "2.0.0", false},
        {R"({"latest_desktop_app_version":"2.0.0"})", "2.0.0", false},
        {R"({"latest_desktop_app_version":"2.0.0","desktop_app_force_update":"true"})", "2.0.0", false},
        {R"({"latest_desktop_app_version":"2.0.0","desktop_app_force_update":1})", "2.0.0", false},
        {R"({"latest_desktop_app_version":"2.0.0","desktop_app_force_update":null})", "2.0.0", false},
        {R"({"latest_desktop_app_version":"02.0.0"})", "02.0.0", false},  // the text as the manifest gives it
        {R"({"latest_desktop_app_version":"1.0.0","desktop_app_force_update":true})", std::nullopt, false},
        {R"({"latest_desktop_app_version":"1.5.0","desktop_app_force_update":true})", std::nullopt, false},
        {R"({"latest_desktop_app_version":2,"desktop_app_force_update":true})", std::nullopt, false},
        {R"({"latest_desktop_app_version":null})", std::nullopt, false},
        {R"({"latest_app_version":"2.0.0","app_force_update":true})", std::nullopt, false},  // other keys
        {R"({"devices":{}})", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manifest);
        FakeUpdateSources sources;
        DebugLogCapture log;
        sources.setManifest(c.manifest);
        const auto info = checkDesktopApp();
        ASSERT_EQ(info.has_value(), c.expectedVersion.has_value());
        if (info) {
            EXPECT_EQ(info->version, *c.expectedVersion);
            EXPECT_EQ(info->force, c.expectedForce);
        }
        // None of these cases is a failure: an old version or a missing key is no update without a
        // debug line.
        EXPECT_TRUE(log.linesStartingWith(appPrefix).isEmpty());
        // Exactly one fetch per check.
        EXPECT_EQ(sources.fetches(), 1);
    }
}

TEST(AppUpdateChecker, DefaultKeysAreTheGenericOnes)
{
    FakeUpdateSources sources;
    sources.setManifest(R"({"latest_app_version":"3.0.0","app_force_update":true,
                            "latest_desktop_app_version":"1.0.0"})");
    const auto info = await(AppUpdateChecker::check());
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->version, "3.0.0");
    EXPECT_TRUE(info->force);
}

TEST(AppUpdateChecker, FailuresEndInNoneWithOneDebugLine)
{
    FakeUpdateSources sources;
    DebugLogCapture log;

    sources.setFailure("connection refused");
    EXPECT_FALSE(checkDesktopApp().has_value());
    // The failure text from the fetch follows the prefix in the one line.
    EXPECT_EQ(log.linesStartingWith(appPrefix), QStringList{appPrefix + "connection refused"});

    sources.setManifest(R"({"latest_desktop_app_version":"2.0.0"})");
    // With no own version the check also fails, adding a second line.
    sources.setAppVersion(std::nullopt);
    EXPECT_FALSE(checkDesktopApp().has_value());
    EXPECT_EQ(log.linesStartingWith(appPrefix).size(), 2);
}

TEST(AppUpdateChecker, NoDocumentIsNoUpdateWithoutADebugLine)
{
    FakeUpdateSources sources;
    DebugLogCapture log;
    // An empty or null body yields no document, which is no update rather than a failure.
    for (const char* body : {"", "null"}) {
        sources.setManifest(body);
        EXPECT_FALSE(checkDesktopApp().has_value());
    }
    EXPECT_TRUE(log.linesStartingWith(appPrefix).isEmpty());
}

TEST(FirmwareUpdateChecker, ReadsTheDeviceEntryOfTheManifest)
{
    struct Case {
        int current;
        const char* key;
        const char* manifest;
        std::optional<int> expectedLatest;
        bool expectedForce;
    };
    // The version is read from devices[key], with the key matched exactly, and must be a JSON
    // integer greater than current. The values "4", 4.0, 4e0 and 3000000000 are refused, the last
    // because it exceeds the int range. An equal or higher current version gives none even with
    // force, and force_update counts only as the literal true.
    const Case cases[] = {
        {3, "Brenk", R"({"devices":{"Brenk":{"latest_firmware_version":4}}})", 4, false},
        {3, "Brenk", R"({"devices":{"Brenk":{"latest_firmware_version":4,"force_update":true}}})", 4, true},
        {3, "Brenk", R"({"devices":{"Brenk":{"latest_firmware_version":4,"force_update":"true"}}})", 4, false},
        {3, "Brenk", R"({"devices":{"Brenk":{"latest_firmware_version":4,"force_update":1}}})", 4, false},
        {4, "Brenk", R"({"devices":{"Brenk":{"latest_firmware_version":4,"force_update":true}}})", std::nullopt, false},
        {5, "Brenk", R"({"devices":{"Brenk":{"latest_firmware_version":4}}})", std::nullopt, false},
        {3, "Brenk", R"({"devices":{"Brenk":{"latest_firmware_version":"4"}}})", std::nullopt, false},
        {3, "Brenk", R"({"devices":{"Brenk":{"latest_firmware_version":4.0}}})", std::nullopt, false},
        {3, "Brenk", R"({"devices":{"Brenk":{"latest_firmware_version":4e0}}})", std::nullopt, false},
        {3, "Brenk", R"({"devices":{"Brenk":{"latest_firmware_version":3000000000}}})", std::nullopt, false},
        {3, "Brenk", R"({"devices":{"Brenk":{"force_update":true}}})", std::nullopt, false},
        {3, "Brenk", R"({"devices":{"BRENK":{"latest_firmware_version":4}}})", std::nullopt, false},
        {3, "Brenk", R"({"devices":{"Brenk":[4]}})", std::nullopt, false},
        {3, "Brenk", R"({"devices":[{"Brenk":{"latest_firmware_version":4}}]})", std::nullopt, false},
        {3, "Brenk", R"({"Brenk":{"latest_firmware_version":4}})", std::nullopt, false},
        {3, "Zarn Pad", R"({"devices":{"Zarn Pad":{"latest_firmware_version":9},"Brenk":{}}})", 9, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.current) + " " + c.manifest);
        FakeUpdateSources sources;
        DebugLogCapture log;
        sources.setManifest(c.manifest);
        const auto info = await(FirmwareUpdateChecker::check(c.current, c.key));
        ASSERT_EQ(info.has_value(), c.expectedLatest.has_value());
        if (info) {
            EXPECT_EQ(info->latestVersion, *c.expectedLatest);
            EXPECT_EQ(info->force, c.expectedForce);
        }
        EXPECT_TRUE(log.linesStartingWith(firmwarePrefix).isEmpty());
    }
}

TEST(FirmwareUpdateChecker, FailuresEndInNoneWithOneDebugLine)
{
    FakeUpdateSources sources;
    DebugLogCapture log;
    sources.setFailure("the update server answered with status 500");
    EXPECT_FALSE(await(FirmwareUpdateChecker::check(3, "Brenk")).has_value());
    // A firmware failure is logged under its own prefix, and nothing is logged under the app
    // prefix.
    EXPECT_EQ(log.linesStartingWith(firmwarePrefix),
              QStringList{firmwarePrefix + "the update server answered with status 500"});
    EXPECT_TRUE(log.linesStartingWith(appPrefix).isEmpty());
}

TEST(UpdateCheckers, EachCheckFetchesTheManifestAnew)
{
    FakeUpdateSources sources;
    // Three checks make three fetches. The second app check sees the replaced manifest, and the
    // firmware check finds no "devices" member in it.
    sources.setManifest(R"({"latest_desktop_app_version":"2.0.0","devices":{"Brenk":{"latest_firmware_version":4}}})");
    EXPECT_TRUE(checkDesktopApp().has_value());
    sources.setManifest(R"({"latest_desktop_app_version":"1.0.0"})");
    EXPECT_FALSE(checkDesktopApp().has_value());
    EXPECT_FALSE(await(FirmwareUpdateChecker::check(3, "Brenk")).has_value());
    EXPECT_EQ(sources.fetches(), 3);
}

} // namespace
