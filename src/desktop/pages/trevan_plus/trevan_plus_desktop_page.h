#pragma once

#include "desktop/pages/editor_page_view.h"
#include "desktop/pages/trevan_plus/trevan_plus_controller.h"

class QLabel;

namespace quirrel {

// The TrevanPlus editor: its life cycle and, for firmware older than the page supports, the
// banner that says so.
class TrevanPlusDesktopPage : public EditorPageView {
    Q_OBJECT
public:
    TrevanPlusDesktopPage(MidiPort port, DesktopFilterDevice row, MidiPortService& ports, QWidget* parent = nullptr);

    TrevanPlusPageController& page() { return static_cast<TrevanPlusPageController&>(controller()); }
    QLabel* firmwareBanner() const { return m_banner; }

protected:
    QWidget* createScreen() override;
    void applyScreen() override;

private:
    QLabel* m_banner = nullptr;
};

} // namespace quirrel
