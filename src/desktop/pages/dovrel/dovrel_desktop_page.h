#pragma once

#include "desktop/pages/dovrel/dovrel_page_controller.h"
#include "desktop/pages/editor_page_view.h"
#include "desktop/pages/railed_dashboard.h"

namespace quirrel {

// The editor page of the Dovrel and the keyboards sold under its other names: the rail of twelve
// sections, the open section and the MIDI monitor.
class DovrelDesktopPage : public PageView<DovrelPageController> {
    Q_OBJECT
public:
    DovrelDesktopPage(MidiPort port, DesktopFilterDevice row, MidiPortService& ports, QWidget* parent = nullptr);

    RailedDashboard* dashboard() const { return m_dashboard; }
    // The colour dialog for the selected pads, starting from the primary pad's colour.
    QCoro::Task<void> pickColour();

protected:
    QWidget* createScreen() override;
    void applyScreen() override;

private:
    void describeSection(RowColumn::Pass& rows, int section);

    RailedDashboard* m_dashboard = nullptr;
};

} // namespace quirrel
