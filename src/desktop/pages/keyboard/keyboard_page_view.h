#pragma once

#include "desktop/pages/editor_page_view.h"
#include "desktop/pages/railed_dashboard.h"

namespace quirrel {

// The page of a 25-key keyboard: the shared shell with a railed dashboard and a MIDI monitor.
// A model's page names its sections and describes the rows of each.
template <class Controller>
class KeyboardPageView : public PageView<Controller> {
public:
    RailedDashboard* dashboard() const { return m_dashboard; }

protected:
    template <class Owner>
    KeyboardPageView(std::unique_ptr<Controller> controller, const PageBar<Owner>& bar, QStringList sections,
                     QWidget* parent)
        : PageView<Controller>(std::move(controller), bar, parent), m_sections(std::move(sections))
    {
    }

    virtual void describeSection(RowColumn::Pass& rows, int section) = 0;

    QWidget* createScreen() override
    {
        m_dashboard = new RailedDashboard(
            m_sections, *this->monitor(), [this](RowColumn::Pass& rows, int section) { describeSection(rows, section); },
            [this] { this->page().changed(); }, this);
        return m_dashboard;
    }

    void applyScreen() override { m_dashboard->apply(); }

private:
    QStringList m_sections;
    RailedDashboard* m_dashboard = nullptr;
};

} // namespace quirrel
