#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace quirrel {

struct AppUpdateInfo {
    QString version;  // exactly as the manifest gives it
    bool force = false;
};

// Tells whether the manifest names a newer version of this application.
class AppUpdateChecker {
public:
    AppUpdateChecker() = delete;

    // An update when the manifest's version is newer than the running application's; none when it
    // is not or the check failed (a failure is written to the debug log). Never throws.
    static QCoro::Task<std::optional<AppUpdateInfo>> check(QString versionKey = QStringLiteral("latest_app_version"),
                                                           QString forceUpdateKey = QStringLiteral("app_force_update"));

private:
    friend struct AppUpdateCheckerTestAccess;

    // Both texts must be three dot-separated integers; compared as numbers, major first.
    static bool _isNewer(const QString& remote, const QString& own);
};

} // namespace quirrel
