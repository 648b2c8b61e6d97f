/*
 * Each dialog copies its arguments into public fields for the test to inspect, then answers with
 * the value the test scripted beforehand. The firmware check can instead be held: it waits on a
 * Resumable until releaseFirmwareCheck() or the destructor resumes it with the current
 * firmwareForced.
 */
#include "support/scripted_page_ui.h"

#include <utility>

namespace quirrel::test {

QCoro::Task<bool> ScriptedPageUi::checkFirmware(std::optional<int> version, QString deviceKey)
{
    ++firmwareChecks;
    firmwareVersionSeen = version;
    firmwareKeySeen = deviceKey;
    bool forced = firmwareForced;
    if (holdFirmwareCheck) {
        // held lives in this coroutine's frame, which stays alive while the coroutine waits at the
        // co_await below, so m_heldCheck stays valid until it is resumed.
        Resumable<bool> held;
        m_heldCheck = &held;
        forced = co_await held;
    }
    // While a check is held, firmwareChecks has already counted it and this counter has not, so a
    // test can see that a check is still pending.
    ++firmwareChecksEnded;
    co_return forced;
}

void ScriptedPageUi::releaseFirmwareCheck()
{
    // std::exchange clears the pointer before resuming, so a second release, such as the
    // destructor's, does nothing.
    if (m_heldCheck)
        std::exchange(m_heldCheck, nullptr)->resume(firmwareForced);
}

QCoro::Task<std::optional<bool>> ScriptedPageUi::confirm(QString title, QString text, QString, QString)
{
    confirmTitle = title;
    confirmText = text;
    const std::optional<bool> answer = confirmAnswer;
    co_return answer;
}

QCoro::Task<std::optional<QString>> ScriptedPageUi::chooseSaveFile(QString title, QString defaultName,
                                                                   QString extension)
{
    saveTitle = title;
    saveDefaultName = defaultName;
    saveExtension = extension;
    const std::optional<QString> answer = savePath;
    co_return answer;
}

QCoro::Task<std::optional<QString>> ScriptedPageUi::chooseOpenFile(QString title, QString extension)
{
    openTitle = title;
    openExtension = extension;
    // QCoro moves what co_return is given: hand it a copy, so the answer holds for the next dialog.
    const std::optional<QString> answer = openPath;
    co_return answer;
}

} // namespace quirrel::test
