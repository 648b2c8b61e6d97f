#pragma once

#include "desktop/pages/editor_page_view.h"
#include "desktop/pages/orlun/orlun_page_controller.h"

namespace quirrel {

class OrlunDashboard;

// The editor page of the Orlun cabinet box and the boxes sold under its other names: the preset
// and impulse response panel beside the equaliser panel.
class OrlunDesktopPage : public PageView<OrlunPageController>, public OrlunDialogs {
    Q_OBJECT
public:
    OrlunDesktopPage(MidiPort port, DesktopFilterDevice row, MidiPortService& ports, QWidget* parent = nullptr);

    OrlunDashboard* dashboard() const { return m_dashboard; }

    QCoro::Task<std::optional<SaveChoice>> askSavePreset(QStringList labels, int slot, QString name) override;
    QCoro::Task<std::optional<bool>> confirmFactoryRestore() override;

protected:
    QWidget* createScreen() override;
    void applyScreen() override;

private:
    OrlunDashboard* m_dashboard = nullptr;
};

} // namespace quirrel
