/*
 * Builds the keyboard page shell. createScreen makes a railed dashboard over the stored section
 * names, asks describeSection for each section's rows and reports edits through the controller's
 * changed. applyScreen passes the refresh on to that dashboard.
 */
#include "desktop/pages/keyboard/keyboard_page_view.h"

namespace quirrel {

KeyboardPageView::KeyboardPageView(std::unique_ptr<EditorPageController> controller, PageBar bar, QStringList sections,
                                   QWidget* parent)
    : EditorPageView(std::move(controller), std::move(bar), parent), m_sections(std::move(sections))
{
}

QWidget* KeyboardPageView::createScreen()
{
    m_dashboard = new RailedDashboard(
        m_sections, *monitor(), [this](RowColumn::Pass& rows, int section) { describeSection(rows, section); },
        [this] { controller().changed(); }, this);
    return m_dashboard;
}

void KeyboardPageView::applyScreen()
{
    m_dashboard->apply();
}

} // namespace quirrel
