#pragma once

#include "core/http/firmware_update_checker.h"

#include <QString>
#include <optional>

class QWidget;

namespace quirrel {

class ModalDialog;

// The firmware check that an editor page runs right after identifying its device. True when the
// page must stop loading (a mandatory update was found and its notice is open); false otherwise,
// also while a normal notice is open. Fetches nothing for a missing or non-positive version, and
// shows nothing when the page has been closed meanwhile. Never throws.
QCoro::Task<bool> maybeShowDesktopFirmwareUpdate(QWidget* page, std::optional<int> version, QString deviceKey);

// Tells the user that newer firmware exists, over every page of the page's window. The normal form
// closes with its button or a click outside; the mandatory form only with "Back", which also closes
// every page above the first. Gives the open notice; its closed() tells when it closes.
ModalDialog* showDesktopFirmwareUpdateDialog(QWidget* page, const FirmwareUpdateInfo& info);

} // namespace quirrel
