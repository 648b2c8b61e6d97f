#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace quirrel {

struct FirmwareUpdateInfo {
    int latestVersion = 0;
    bool force = false;
};

// Tells whether the manifest names newer firmware for one device.
class FirmwareUpdateChecker {
public:
    FirmwareUpdateChecker() = delete;

    // An update when the manifest's entry for the device key (matched exactly) names a firmware
    // version above the current one; none when it does not or the check failed (a failure is
    // written to the debug log). Never throws.
    static QCoro::Task<std::optional<FirmwareUpdateInfo>> check(int currentVersion, QString deviceKey);
};

} // namespace quirrel
