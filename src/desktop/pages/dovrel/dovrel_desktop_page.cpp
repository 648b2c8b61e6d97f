/*
 * Builds the Dovrel editor page on PageView, with a bar that holds the preset import and export
 * menu, save, and monitor rules. createScreen makes a RailedDashboard. Its rail reads and sets the
 * controller's section, it fills the open section through describeDovrelSection, and it reports
 * edits through controller().changed(). pickColour runs the colour dialog and hands the chosen
 * colour to the controller for the selected pads.
 */
#include "desktop/pages/dovrel/dovrel_desktop_page.h"

#include "core/devices/dovrel/dovrel_seq_edits.h"
#include "desktop/pages/dovrel/dovrel_colour_dialog.h"
#include "desktop/pages/dovrel/dovrel_sections.h"

#include <QPointer>

namespace quirrel {

namespace {

// A name's position in this list is the section index the rail passes to describeSection and
// selectSection.
const QStringList sectionNames{
    QStringLiteral("Global"),      QStringLiteral("Knobs"),  QStringLiteral("Pads"),
    QStringLiteral("Faders"),      QStringLiteral("Wheels"), QStringLiteral("Pedal"),
    QStringLiteral("Buttons"),     QStringLiteral("Arpeggiator"), QStringLiteral("Repeat"),
    QStringLiteral("Scale / Chord"), QStringLiteral("Sequencer"), QStringLiteral("Patch"),
};

MidiMonitorRules monitorRules()
{
    MidiMonitorRules rules;
    // The keyboard's own sequencer edits change the pattern's record; they are not listed.
    rules.hideSysex = [](const Bytes& sysex) { return dovrel_seq::isSequencerMessage(sysex); };
    return rules;
}

PageBar<BlockEditorController> dovrelBar()
{
    PageBar<BlockEditorController> bar;
    bar.menu = {
        {QStringLiteral("Export preset (.dovrel)"), &BlockEditorController::exportPreset},
        {QStringLiteral("Import preset (.dovrel)"), &BlockEditorController::importPreset},
    };
    bar.save = &BlockEditorController::save;
    bar.monitor = monitorRules();
    bar.calibrationInBar = false; // the Pads section has its own button
    return bar;
}

} // namespace

DovrelDesktopPage::DovrelDesktopPage(MidiPort port, DesktopFilterDevice row, MidiPortService& ports, QWidget* parent)
    : PageView(std::make_unique<DovrelPageController>(ports, std::move(port), std::move(row)), dovrelBar(), parent)
{
}

QWidget* DovrelDesktopPage::createScreen()
{
    m_dashboard = new RailedDashboard(
        sectionNames, *monitor(), [this](RowColumn::Pass& rows, int section) { describeSection(rows, section); },
        [this] { controller().changed(); }, this);
    m_dashboard->setRailWidth(184);
    // Rail clicks go through selectSection, which ignores out-of-range indices and switches the
    // keyboard's sequencer screen on entering or leaving that section.
    m_dashboard->followSection([this] { return page().section(); }, [this](int i) { page().selectSection(i); });
    return m_dashboard;
}

void DovrelDesktopPage::applyScreen()
{
    m_dashboard->apply();
}

void DovrelDesktopPage::describeSection(RowColumn::Pass& rows, int section)
{
    describeDovrelSection(rows, *this, section);
}

QCoro::Task<void> DovrelDesktopPage::pickColour()
{
    // Becomes null if the page is destroyed while the dialog is awaited.
    const QPointer<DovrelDesktopPage> self(this);
    DovrelPageController& ctl = page();
    const DovrelSelection& pads = ctl.selection(DovrelGroup::pads);
    const std::uint32_t start = padColour(ctl.preset().pads[static_cast<std::size_t>(pads.primary)]);
    const std::optional<std::uint32_t> chosen = co_await pickPadColour(this, start);
    // Any of these ends the task without writing: the page is gone, the dialog was dismissed, or
    // the controller was disposed.
    if (!self || !chosen || ctl.disposed())
        co_return;
    // Writes the colour to every selected pad, not only the primary one.
    ctl.setPadColour(*chosen);
}

} // namespace quirrel
