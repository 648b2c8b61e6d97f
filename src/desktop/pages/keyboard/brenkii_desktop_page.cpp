#include "desktop/pages/keyboard/brenkii_desktop_page.h"

#include "desktop/pages/keyboard/keyboard_menus.h"

namespace quirrel {

namespace {
// Two banks of 16 pads and 8 knobs, two more pad types and the full pitch step range.
const PresetKeyboardTraits traits{KeyboardModelKind::BrenkII, 255, 2, false};
}

BrenkIIDesktopPage::BrenkIIDesktopPage(MidiPort port, DesktopFilterDevice row, MidiPortService& ports, QWidget* parent)
    : KeyboardPageView(std::make_unique<BrenkIIPageController>(ports, std::move(port), std::move(row)),
                       presetKeyboardBar(QStringLiteral("brxII")),
                       presetKeyboardSections(traits), parent)
{
}

void BrenkIIDesktopPage::describeSection(RowColumn::Pass& rows, int section)
{
    describePresetKeyboardSection(rows, section, page(), selection, traits);
}

} // namespace quirrel
