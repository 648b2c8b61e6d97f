#pragma once

#include "desktop/pages/pads/small_pad_desktop_page.h"

namespace quirrel {

// The ZARN-PAD Pocket and the pads sold under its other names: bank in the preset, 16-byte SysEx,
// a factory reset.
class ZarnPadMinDesktopPage : public SmallPadDesktopPage<ZarnPadMinPageController> {
    Q_OBJECT
public:
    using SmallPadDesktopPage::SmallPadDesktopPage;
    static bool handles(const DesktopFilterDevice& row) { return quirrel::handles(EditorPlace::ZarnPadMin, row); }
};

} // namespace quirrel
