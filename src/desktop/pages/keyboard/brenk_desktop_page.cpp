/*
 * Sets up the Brenk page from its controller, a bar with .brx preset file entries, and section
 * rows drawn by the shared preset-keyboard code with this model's traits.
 */
#include "desktop/pages/keyboard/brenk_desktop_page.h"

#include "desktop/pages/keyboard/keyboard_menus.h"

namespace quirrel {

namespace {
const PresetKeyboardTraits traits{KeyboardModelKind::Brenk, 200, 1, true};
}

BrenkDesktopPage::BrenkDesktopPage(MidiPort port, DesktopFilterDevice row, MidiPortService& ports, QWidget* parent)
    : KeyboardPageView(std::make_unique<BrenkPageController>(ports, std::move(port), std::move(row)),
                       presetKeyboardBar(QStringLiteral("brx")),
                       presetKeyboardSections(traits), parent)
{
}

void BrenkDesktopPage::describeSection(RowColumn::Pass& rows, int section)
{
    // The page's own selection member is handed in along with the same traits object that built
    // the section list.
    describePresetKeyboardSection(rows, section, page(), selection, traits);
}

} // namespace quirrel
