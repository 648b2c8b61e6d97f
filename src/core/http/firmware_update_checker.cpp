#include "core/http/firmware_update_checker.h"

#include "core/http/manifest_fetch.h"

#include <QDebug>
#include <limits>

namespace quirrel {

namespace {

void logFailure(const QString& error)
{
    qDebug().noquote() << QStringLiteral("FirmwareUpdateChecker.check failed: ") + error;
}

// The device's entry names its newest firmware as an integer; anything else counts as missing.
std::optional<FirmwareUpdateInfo> latestFirmware(const JsonValue& manifest, const QString& deviceKey)
{
    const JsonValue* devices = manifest.member(QStringLiteral("devices"));
    const JsonValue* entry = devices ? devices->member(deviceKey) : nullptr;
    if (!entry || !entry->isObject())
        return std::nullopt;
    const JsonValue* latest = entry->member(QStringLiteral("latest_firmware_version"));
    const std::optional<qint64> version = latest ? latest->integer() : std::nullopt;
    if (!version || *version < std::numeric_limits<int>::min() || *version > std::numeric_limits<int>::max())
        return std::nullopt;
    const JsonValue* force = entry->member(QStringLiteral("force_update"));
    return FirmwareUpdateInfo{static_cast<int>(*version), force && force->isTrue()};
}

} // namespace

QCoro::Task<std::optional<FirmwareUpdateInfo>> FirmwareUpdateChecker::check(int currentVersion, QString deviceKey)
{
    std::optional<QString> error;
    try {
        const ManifestFetch fetched = co_await updateSources().manifest();
        if (fetched.failure) {
            error = fetched.failure;
        } else if (fetched.document) {
            const std::optional<FirmwareUpdateInfo> latest = latestFirmware(*fetched.document, deviceKey);
            if (latest && currentVersion < latest->latestVersion)
                co_return latest;
        }
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    if (error)
        logFailure(*error);
    co_return std::nullopt;
}

} // namespace quirrel
