/*
 * Runs the firmware check once a page knows its device, then shows the update notice over the
 * page's window. The asynchronous check comes first and the dialog only after it. In the mandatory
 * form, only the button closes the dialog, and that button also returns the page stack to its
 * first page.
 */
#include "desktop/widgets/firmware_update_dialog.h"

#include "desktop/navigation.h"
#include "desktop/widgets/modal_dialog.h"
#include "desktop/widgets/update_notice.h"
#include "generated/l10n/l10n.h"

#include <QPointer>
#include <QPushButton>

namespace quirrel {

QCoro::Task<bool> maybeShowDesktopFirmwareUpdate(QWidget* page, std::optional<int> version, QString deviceKey)
{
    if (!version || *version <= 0)
        co_return false;
    // The page may close during the await; the guard becomes null then, so isOpenPage checks the
    // guard instead of the raw pointer.
    QPointer<QWidget> guard(page);
    const std::optional<FirmwareUpdateInfo> update = co_await FirmwareUpdateChecker::check(*version, deviceKey);
    if (!update || !isOpenPage(guard))
        co_return false;
    showDesktopFirmwareUpdateDialog(guard, *update);
    // The caller stops loading exactly when the found update is mandatory.
    co_return update->force;
}

ModalDialog* showDesktopFirmwareUpdateDialog(QWidget* page, const FirmwareUpdateInfo& info)
{
    const S s = S::current();
    const QString version = QString::number(info.latestVersion);
    QPushButton* button = makeTextButton(info.force ? s.firmware_update_back() : s.update_ok());
    const QString message = info.force ? s.firmware_update_force_message(version) : s.firmware_update_message(version);
    ModalDialog* dialog =
        ModalDialog::open(page, makeDialogBody(s.update_title(), message, {button}),
                          info.force ? ModalDialog::Dismiss::Never : ModalDialog::Dismiss::ClickOutside);
    // With no dialog open, no button connections are made.
    if (!dialog)
        return nullptr;
    // Connected before the force handler, so the dialog closes first, then the stack pops.
    QObject::connect(button, &QPushButton::clicked, dialog, &ModalDialog::close);
    if (info.force) {
        // Back leaves the editor page: the home page shows again.
        QPointer<PageStack> stack(PageStack::of(page));
        QObject::connect(button, &QPushButton::clicked, dialog, [stack] {
            if (stack)
                stack->popToFirst();
        });
    }
    return dialog;
}

} // namespace quirrel
