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
        Resumable<bool> held;
        m_heldCheck = &held;
        forced = co_await held;
    }
    ++firmwareChecksEnded;
    co_return forced;
}

void ScriptedPageUi::releaseFirmwareCheck()
{
    if (m_heldCheck)
        std::exchange(m_heldCheck, nullptr)->resume(firmwareForced);
}

QCoro::Task<std::optional<bool>> ScriptedPageUi::confirm(QString title, QString text, QString, QString)
{
    confirmTitle = title;
    confirmText = text;
    co_return confirmAnswer;
}

QCoro::Task<std::optional<QString>> ScriptedPageUi::chooseSaveFile(QString title, QString defaultName,
                                                                   QString extension)
{
    saveTitle = title;
    saveDefaultName = defaultName;
    saveExtension = extension;
    co_return savePath;
}

QCoro::Task<std::optional<QString>> ScriptedPageUi::chooseOpenFile(QString title, QString extension)
{
    openTitle = title;
    openExtension = extension;
    co_return openPath;
}

} // namespace quirrel::test
