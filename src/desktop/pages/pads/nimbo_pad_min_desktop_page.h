#pragma once

#include "desktop/pages/pads/small_pad_desktop_page.h"

namespace quirrel {

// The NIMBOPAD MINI: banks in the global block, 32-byte SysEx, no factory reset.
class NimboPadMinDesktopPage : public SmallPadDesktopPage<NimboPadMinPageController> {
    Q_OBJECT
public:
    using SmallPadDesktopPage::SmallPadDesktopPage;
    static bool handles(const DesktopFilterDevice& row) { return quirrel::handles(EditorPlace::NimboPadMin, row); }
};

} // namespace quirrel
