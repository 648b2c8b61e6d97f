#pragma once

#include "desktop/pages/keyboard/keyboard_controllers.h"
#include "desktop/pages/keyboard/keyboard_page_view.h"

namespace quirrel {

// The editor page of the BrenkMini and the keyboards sold under its other names.
class BrenkMiniDesktopPage : public KeyboardPageView<BrenkMiniPageController> {
    Q_OBJECT
public:
    BrenkMiniDesktopPage(MidiPort port, DesktopFilterDevice row, MidiPortService& ports, QWidget* parent = nullptr);


protected:
    void describeSection(RowColumn::Pass& rows, int section) override;
};

} // namespace quirrel
