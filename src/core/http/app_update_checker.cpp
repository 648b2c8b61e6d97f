/*
 * Decides whether the update manifest announces a newer application version. check hands
 * checkManifest a callback that reads the member named by versionKey and compares it with the
 * running version from updateSources; the force flag is read only when the remote version is
 * newer.
 */
#include "core/http/app_update_checker.h"

#include "core/http/update_sources.h"

#include <QStringList>
#include <array>

namespace quirrel {

namespace {

std::optional<std::array<qint64, 3>> versionNumbers(const QString& text)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 3)
        return std::nullopt;
    std::array<qint64, 3> numbers{};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toLongLong(&ok);
        if (!ok)
            return std::nullopt;
    }
    return numbers;
}

} // namespace

bool AppUpdateChecker::_isNewer(const QString& remote, const QString& own)
{
    const auto r = versionNumbers(remote);
    const auto o = versionNumbers(own);
    // The parts are compared as numbers rather than text, so 1.10.0 counts as newer than 1.9.9.
    return r && o && *r > *o;  // std::array compares lexicographically: major, minor, patch
}

QCoro::Task<std::optional<AppUpdateInfo>> AppUpdateChecker::check(QString versionKey, QString forceUpdateKey)
{
    return checkManifest<AppUpdateInfo>(
        QStringLiteral("AppUpdateChecker.check failed: "),
        [versionKey, forceUpdateKey](const JsonValue& manifest) -> std::optional<AppUpdateInfo> {
            const JsonValue* version = manifest.member(versionKey);
            const std::optional<QString> remote = version ? version->string() : std::nullopt;
            if (!remote)
                return std::nullopt;
            const std::optional<QString> own = updateSources().appVersion();
            // An unknown own version is thrown, unlike a missing or non-string remote version,
            // which is simply no update.
            if (!own)
                throw ManifestCheckError("the application's own version is not known");
            if (!_isNewer(*remote, *own))
                return std::nullopt;
            const JsonValue* force = manifest.member(forceUpdateKey);
            return AppUpdateInfo{*remote, force && force->isTrue()};
        });
}

} // namespace quirrel
