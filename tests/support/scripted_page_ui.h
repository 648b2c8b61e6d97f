#pragma once

#include "core/resumable.h"
#include "desktop/pages/editor_page_controller.h"

#include <QStringList>
#include <functional>

namespace quirrel::test {

// A page screen that answers dialogs from a script and records what the page showed.
class ScriptedPageUi : public EditorPageUi {
public:
    int rebuilds = 0;
    QStringList toasts;

    bool firmwareForced = false;
    bool holdFirmwareCheck = false; // the check waits for releaseFirmwareCheck()
    int firmwareChecks = 0;
    int firmwareChecksEnded = 0;
    std::optional<int> firmwareVersionSeen;
    QString firmwareKeySeen;

    std::optional<bool> confirmAnswer = true;
    QString confirmTitle, confirmText;

    std::optional<QString> savePath;
    QString saveTitle, saveDefaultName, saveExtension;
    std::optional<QString> openPath;
    QString openTitle, openExtension;

    ScriptedPageUi() = default;
    ScriptedPageUi(const ScriptedPageUi&) = delete;
    ScriptedPageUi& operator=(const ScriptedPageUi&) = delete;
    ~ScriptedPageUi() override { releaseFirmwareCheck(); }

    // Ends a held firmware check with its answer.
    void releaseFirmwareCheck();

    void rebuild() override { ++rebuilds; }
    void toast(const QString& message) override { toasts.append(message); }
    QCoro::Task<bool> checkFirmware(std::optional<int> version, QString deviceKey) override;
    QCoro::Task<std::optional<bool>> confirm(QString title, QString text, QString, QString) override;
    QCoro::Task<std::optional<QString>> chooseSaveFile(QString title, QString defaultName, QString extension) override;
    QCoro::Task<std::optional<QString>> chooseOpenFile(QString title, QString extension) override;

private:
    Resumable<bool>* m_heldCheck = nullptr;
};

// An action of a page's own controller type, run on the page's controller as the registry made it.
template <class Controller>
std::function<void(EditorPageController&)> pageAction(void (Controller::*action)())
{
    return [action](EditorPageController& page) { (static_cast<Controller&>(page).*action)(); };
}

} // namespace quirrel::test
