#pragma once

#include "core/http/app_update_checker.h"

class QWidget;

namespace quirrel {

class ModalDialog;

// Tells the user that a newer application exists, over every page of the page's window. The normal
// form closes with its button or a click outside; the mandatory form (force) cannot be closed and
// leaves the application unusable. Gives the open notice; its closed() tells when it closes.
ModalDialog* showDesktopAppUpdateDialog(QWidget* page, const AppUpdateInfo& info);

// The home page's check after its first frame: shows the notice when there is a newer application
// and the page is still open. Never throws.
QCoro::Task<void> checkForDesktopAppUpdate(QWidget* homePage);

} // namespace quirrel
