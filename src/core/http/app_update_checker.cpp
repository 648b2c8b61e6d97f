#include "core/http/app_update_checker.h"

#include "core/http/manifest_fetch.h"

#include <QDebug>
#include <QStringList>
#include <array>

namespace quirrel {

namespace {

void logFailure(const QString& error)
{
    qDebug().noquote() << QStringLiteral("AppUpdateChecker.check failed: ") + error;
}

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
    return r && o && *r > *o;  // std::array compares lexicographically: major, minor, patch
}

QCoro::Task<std::optional<AppUpdateInfo>> AppUpdateChecker::check(QString versionKey, QString forceUpdateKey)
{
    std::optional<QString> error;
    try {
        const ManifestFetch fetched = co_await updateSources().manifest();
        if (fetched.failure) {
            error = fetched.failure;
        } else if (fetched.document) {
            const JsonValue* version = fetched.document->member(versionKey);
            const JsonValue* force = fetched.document->member(forceUpdateKey);
            const std::optional<QString> remote = version ? version->string() : std::nullopt;
            if (remote) {
                const std::optional<QString> own = updateSources().appVersion();
                if (!own)
                    error = QStringLiteral("the application's own version is not known");
                else if (_isNewer(*remote, *own))
                    co_return AppUpdateInfo{*remote, force && force->isTrue()};
            }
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
