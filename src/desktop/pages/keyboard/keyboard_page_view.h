#pragma once

#include "desktop/pages/editor_page_view.h"
#include "desktop/pages/railed_dashboard.h"

namespace quirrel {

// The page of a 25-key keyboard: the shared shell with a railed dashboard and a MIDI monitor.
// A model's page names its sections and describes the rows of each.
class KeyboardPageView : public EditorPageView {
    Q_OBJECT
public:
    RailedDashboard* dashboard() const { return m_dashboard; }

protected:
    KeyboardPageView(std::unique_ptr<EditorPageController> controller, PageBar bar, QStringList sections,
                     QWidget* parent);

    virtual void describeSection(RowColumn::Pass& rows, int section) = 0;

    QWidget* createScreen() override;
    void applyScreen() override;

private:
    QStringList m_sections;
    RailedDashboard* m_dashboard = nullptr;
};

} // namespace quirrel
