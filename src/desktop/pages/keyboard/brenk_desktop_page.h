#pragma once

#include "desktop/pages/keyboard/keyboard_page_view.h"
#include "desktop/pages/keyboard/preset_keyboard_screen.h"

namespace quirrel {

// The editor page of the Brenk and the keyboards sold under its other names.
class BrenkDesktopPage : public KeyboardPageView<BrenkPageController> {
    Q_OBJECT
public:
    BrenkDesktopPage(MidiPort port, DesktopFilterDevice row, MidiPortService& ports, QWidget* parent = nullptr);

    KeyboardSelection selection;

protected:
    void describeSection(RowColumn::Pass& rows, int section) override;
};

} // namespace quirrel
