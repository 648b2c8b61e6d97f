/*
 * Shows the application-update notice over a page and runs the asynchronous check that decides
 * whether to show it. The forced notice has no button and is opened with Dismiss::Never. The
 * normal notice has one button that closes it. The check keeps the page in a QPointer, so a page
 * destroyed during the wait is noticed.
 */
#include "desktop/widgets/app_update_dialog.h"

#include "desktop/widgets/modal_dialog.h"
#include "desktop/widgets/update_notice.h"
#include "generated/l10n/l10n.h"

#include <QPointer>
#include <QPushButton>

namespace quirrel {

ModalDialog* showDesktopAppUpdateDialog(QWidget* page, const AppUpdateInfo& info)
{
    const S s = S::current();
    if (info.force)
        return ModalDialog::open(page, makeDialogBody(s.update_title(), s.update_force_message(info.version)),
                                 ModalDialog::Dismiss::Never);
    auto* ok = makeTextButton(s.update_ok());
    ModalDialog* dialog = ModalDialog::open(page, makeDialogBody(s.update_title(), s.update_message(info.version), {ok}),
                                            ModalDialog::Dismiss::ClickOutside);
    // The connection is made only when open returned a dialog.
    if (dialog)
        QObject::connect(ok, &QPushButton::clicked, dialog, &ModalDialog::close);
    return dialog;
}

QCoro::Task<void> checkForDesktopAppUpdate(QWidget* homePage)
{
    // A QPointer becomes null if the page is destroyed while the check is suspended, so after the
    // co_await the page is reached only through guard.
    QPointer<QWidget> guard(homePage);
    const std::optional<AppUpdateInfo> update = co_await AppUpdateChecker::check(
        QStringLiteral("latest_desktop_app_version"), QStringLiteral("desktop_app_force_update"));
    if (update && isOpenPage(guard))
        showDesktopAppUpdateDialog(guard, *update);
}

} // namespace quirrel
