#include "desktop/pages/keyboard/keyboard_page_view.h"

namespace quirrel {

KeyboardPageView::KeyboardPageView(std::unique_ptr<EditorPageController> controller, std::vector<MenuEntry> menu,
                                   std::optional<PadCalibrationConfig> calibration, QStringList sections,
                                   QWidget* parent)
    : EditorPageView(std::move(controller), std::move(menu), std::move(calibration), parent),
      m_sections(std::move(sections))
{
    QObject::connect(&this->controller(), &EditorPageController::midiInput, &m_monitor, &MidiMonitorModel::onMidi);
}

QWidget* KeyboardPageView::createScreen()
{
    m_dashboard = new RailedDashboard(
        m_sections, m_monitor, [this](RowColumn::Pass& rows, int section) { describeSection(rows, section); },
        [this] { controller().changed(); }, this);
    return m_dashboard;
}

void KeyboardPageView::applyScreen()
{
    m_dashboard->apply();
}

} // namespace quirrel
