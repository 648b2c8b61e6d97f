/*
 * Builds the BrenkMini page from its controller, an app bar whose menu holds only the factory
 * reset, and seven rail sections. Each section index is mapped to one keyboard_sections body,
 * which binds rows to the controller's glob or usr record through a PageCells made from that
 * controller.
 */
#include "desktop/pages/keyboard/brenkmini_desktop_page.h"

#include "desktop/pages/keyboard/keyboard_menus.h"
#include "desktop/pages/keyboard/keyboard_sections.h"

namespace quirrel {

namespace {

// The enumerators follow the order of the names in sections(), so a rail index maps straight to
// its body.
enum Section { Shift, Arp, Keyboard, Knob, Button, Wheels, Pedal };

QStringList sections()
{
    return {QStringLiteral("Scale / Chord"), QStringLiteral("Arpeggiator"), QStringLiteral("Keyboard"),
            QStringLiteral("Knob"),          QStringLiteral("Button"),      QStringLiteral("Wheels"),
            QStringLiteral("Pedal")};
}

// No preset files and no pad sensitivity on this model.
PageBar<BlockEditorController> resetOnlyBar()
{
    return keyboardBar({factoryResetEntry()});
}

} // namespace

BrenkMiniDesktopPage::BrenkMiniDesktopPage(MidiPort port, DesktopFilterDevice row, MidiPortService& ports,
                                           QWidget* parent)
    : KeyboardPageView(std::make_unique<BrenkMiniPageController>(ports, std::move(port), std::move(row)),
                       resetOnlyBar(), sections(), parent)
{
}

void BrenkMiniDesktopPage::describeSection(RowColumn::Pass& rows, int section)
{
    using namespace keyboard_sections;
    auto& c = page();
    const PageCells cells(c);
    switch (section) {
    case Shift:
        shiftBody(rows, c.glob.shift, cells);
        break;
    case Arp:
        arpBody(rows, c.glob.arp, cells);
        break;
    case Keyboard:
        // The keyboard body mixes records: its key curve lives in the global block, while channel,
        // octave and velocities live in the user record.
        miniKeyboardBody(rows, c.usr.key, c.glob.keyCurve, cells);
        break;
    case Knob:
        miniKnobBody(rows, c.usr.knob, cells);
        break;
    case Button:
        miniButtonBody(rows, c.usr.button, cells);
        break;
    case Wheels:
        miniWheelsBody(rows, c.usr.pitch, c.usr.mod, cells);
        break;
    case Pedal:
        // The Sustain Pedal Mode button runs the controller's setSustainDefault, which sets the
        // pedal fields and writes them in one go.
        miniPedalBody(rows, c.usr.pedal, c.glob.port, [&c] { c.setSustainDefault(); }, cells);
        break;
    default:
        break;
    }
}

} // namespace quirrel
