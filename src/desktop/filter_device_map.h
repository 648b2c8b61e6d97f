#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace quirrel {

// One routing-table row: how a recognised controller is shown. The display name is also the
// device's key in the firmware manifest.
struct DesktopFilterDevice {
    QString displayName;
    QString picture; // file under assets/images/, may include a sub-folder
    friend bool operator==(const DesktopFilterDevice&, const DesktopFilterDevice&) = default;
};

// The row whose key is the upper-cased name, or none. The caller trims.
std::optional<DesktopFilterDevice> matchDesktopDevice(const QString& name);

// The key of every row, in table order.
QStringList desktopDeviceKeys();

// The names each editor page accepts, in the order the home page asks the pages.
enum class EditorPlace {
    ZarnPad = 1,
    ZarnPadMin,
    NimboPadMin,
    ZarnMixer,
    Dovrel,
    Brenk,
    BrenkII,
    BrenkMini,
    Trevan,
    TrevanPlus,
    Orlun,
};

// The upper-cased display names an editor page's static handles test accepts.
const QStringList& handledNames(EditorPlace place);

// The handles test itself: the row's upper-cased display name is among the page's names.
bool handles(EditorPlace place, const DesktopFilterDevice& row);

} // namespace quirrel
