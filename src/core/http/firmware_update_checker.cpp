/*
 * Reads the newest firmware number for one device from the manifest's devices object, and reports
 * it only when it is above the running firmware. The lookup is handed to checkManifest as a
 * callback.
 */
#include "core/http/firmware_update_checker.h"

#include "core/http/update_sources.h"

#include <limits>

namespace quirrel {

namespace {

// The device's entry names its newest firmware as an integer; anything else counts as missing.
std::optional<FirmwareUpdateInfo> latestFirmware(const JsonValue& manifest, const QString& deviceKey)
{
    const JsonValue* devices = manifest.member(QStringLiteral("devices"));
    const JsonValue* entry = devices ? devices->member(deviceKey) : nullptr;
    // A missing devices member, a missing key or an entry that is not an object all give no update
    // rather than an error.
    if (!entry || !entry->isObject())
        return std::nullopt;
    const JsonValue* latest = entry->member(QStringLiteral("latest_firmware_version"));
    const std::optional<qint64> version = latest ? latest->integer() : std::nullopt;
    // The integer is 64-bit, so a value outside int's range, such as 3000000000, is refused here
    // instead of being cut down by the cast below.
    if (!version || *version < std::numeric_limits<int>::min() || *version > std::numeric_limits<int>::max())
        return std::nullopt;
    const JsonValue* force = entry->member(QStringLiteral("force_update"));
    return FirmwareUpdateInfo{static_cast<int>(*version), force && force->isTrue()};
}

} // namespace

QCoro::Task<std::optional<FirmwareUpdateInfo>> FirmwareUpdateChecker::check(int currentVersion, QString deviceKey)
{
    return checkManifest<FirmwareUpdateInfo>(
        QStringLiteral("FirmwareUpdateChecker.check failed: "),
        [currentVersion, deviceKey](const JsonValue& manifest) -> std::optional<FirmwareUpdateInfo> {
            const std::optional<FirmwareUpdateInfo> latest = latestFirmware(manifest, deviceKey);
            // Equal versions give no update; only a strictly higher number does.
            if (latest && currentVersion < latest->latestVersion)
                return latest;
            return std::nullopt;
        });
}

} // namespace quirrel
