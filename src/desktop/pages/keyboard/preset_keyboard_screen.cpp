/*
 * Builds the sections of the screen that the Brenk and BrenkII keyboard pages share.
 * presetKeyboardSections names the sections, and describePresetKeyboardSection fills one of them
 * by its index. It hands the page's global record, or one record of the preset, to the shared
 * section bodies. Pads and knobs are picked through chips: either one row of numbers, or a bank
 * toggle followed by the chips of that bank. Each chip callback writes the pick into a
 * KeyboardSelection and then calls the page's changed(). The Transport section draws only when the
 * traits allow it and the controller's preset has buttons.
 */
#include "desktop/pages/keyboard/preset_keyboard_screen.h"

namespace quirrel {

namespace {

// The order matches the names built in presetKeyboardSections, so a section index from that list
// maps straight onto these cases. Transport is 8, the ninth name, which is listed only when
// traits.transport is set.
enum Section { Global, Shift, Arp, Pads, Knobs, Keyboard, Wheels, Pedal, Transport };

// The bank toggle, then the chips of the selected bank (n per bank).
void bankChips(RowColumn::Pass& rows, KeyboardSelection& selection, int perBank, int& selected,
               EditorPageController& page)
{
    // The callbacks capture pointers so that they reach the same selection and page when a chip
    // fires later, which means both must outlive the rows.
    KeyboardSelection* state = &selection;
    EditorPageController* p = &page;
    static const QStringList banks{QStringLiteral("Bank 1"), QStringLiteral("Bank 2")};
    // setBank also moves the pad and knob into the new bank, so after changed() the second chip
    // row already shows the moved selection.
    rows.chips().bind(banks, selection.bank,
                      [state, p](int bank) {
                          setBank(*state, bank);
                          p->changed();
                      },
                      SelChip::Shape::Wide);
    rows.gap(8);
    // For example, with perBank 16 and bank 1, first is 16, the labels run 17..32, and a selected
    // 20 highlights chip 4. Picking chip 2 stores 18.
    const int first = selection.bank * perBank;
    int* target = &selected;
    rows.chips().bind(numberLabels(first + 1, perBank), selected - first, [target, first, p](int i) {
        *target = first + i;
        p->changed();
    });
}

void singleChips(RowColumn::Pass& rows, int& selected, EditorPageController& page)
{
    int* target = &selected;
    EditorPageController* p = &page;
    // These 16 labels are built once and serve both pads and knobs when there is a single bank;
    // the selection indexes them directly.
    static const QStringList labels = numberLabels(1, 16);
    rows.chips().bind(labels, selected, [target, p](int i) {
        *target = i;
        p->changed();
    });
}

void transportBody(RowColumn::Pass& rows, BrenkUsrData& preset, KeyboardSelection& selection, const PageCells& cells)
{
    static const QStringList names{QStringLiteral("Play"), QStringLiteral("Pause"), QStringLiteral("REC")};
    KeyboardSelection* state = &selection;
    EditorPageController* page = &cells.page();
    rows.chips().bind(names, selection.button,
                      [state, page](int i) {
                          state->button = i;
                          page->changed();
                      },
                      SelChip::Shape::Wide);
    // Clamped so that names[b] and buttons[b] stay within the three buttons whatever value
    // selection.button holds.
    const int b = std::clamp(selection.button, 0, 2);
    auto& button = preset.buttons[static_cast<std::size_t>(b)];
    rows.divider();
    rows.sectionLabel(names[b] + QStringLiteral(" BUTTON"));
    // The typed rows below are chosen from the current type value, so a change of type reshapes
    // them on the next describe.
    rows.dropdown().bindNames(QStringLiteral("Type"), cells.usr(button.type), buttonTypeNames(KeyboardModelKind::Brenk));
    // The "btn-N" key keeps each button's typed rows apart.
    typedRows(rows, buttonRows(button.type.value, KeyboardModelKind::Brenk), button.channel, button.values,
              sysexCells(button.sys), QStringLiteral("btn-%1").arg(b), cells);
}

} // namespace

using namespace keyboard_sections;

// There are eight fixed names; with transport there are nine.
QStringList presetKeyboardSections(const PresetKeyboardTraits& traits)
{
    QStringList names{QStringLiteral("Global"), QStringLiteral("Scale / Chord"), QStringLiteral("Arpeggiator"),
                      QStringLiteral("Pads"),   QStringLiteral("Knobs"),         QStringLiteral("Keyboard"),
                      QStringLiteral("Wheels"), QStringLiteral("Pedal")};
    if (traits.transport)
        names.append(QStringLiteral("Transport"));
    return names;
}

void setBank(KeyboardSelection& selection, int bank)
{
    selection.bank = bank;
    // Keeps the place within the bank. For example, pad 21 is place 5 of bank 1, and switching to
    // bank 0 gives pad 5; knob 11 in bank 1 becomes knob 3 in bank 0.
    selection.pad = bank * 16 + selection.pad % 16;
    selection.knob = bank * 8 + selection.knob % 8;
}

template <typename Controller>
void describePresetKeyboardSection(RowColumn::Pass& rows, int section, Controller& page, KeyboardSelection& selection,
                                   const PresetKeyboardTraits& traits)
{
    const PageCells cells(page);
    auto& preset = page.preset();
    switch (section) {
    case Global:
        globalBody(rows, page.glob, cells, traits.pitchStepMax);
        break;
    case Shift:
        shiftBody(rows, page.glob.shift, cells);
        break;
    case Arp:
        arpBody(rows, page.glob.arp, cells);
        break;
    case Pads:
        // With more than one bank, the pads come 16 to a bank behind a bank toggle.
        if (traits.banks > 1)
            bankChips(rows, selection, 16, selection.pad, page);
        else
            singleChips(rows, selection.pad, page);
        // The pad shown is the one the selection names, so the chips above decide which record is
        // edited.
        padEditor(rows, preset.pads[static_cast<std::size_t>(selection.pad)], selection.pad, traits.model, cells);
        break;
    case Knobs:
        // Knobs come 8 to a bank, but with a single bank they use the same 16-chip row as the
        // pads.
        if (traits.banks > 1)
            bankChips(rows, selection, 8, selection.knob, page);
        else
            singleChips(rows, selection.knob, page);
        knobEditor(rows, preset.knobs[static_cast<std::size_t>(selection.knob)], selection.knob, cells);
        break;
    case Keyboard:
        keyboardBody(rows, preset.key, selection.key, cells);
        break;
    case Wheels:
        wheelsBody(rows, preset.pitch, preset.mod, cells);
        break;
    case Pedal:
        pedalBody(rows, preset.pedal, cells);
        break;
    case Transport:
        // The requires-expression compiles this case only for controllers whose preset has a
        // buttons member; for other controllers the section stays empty.
        if constexpr (requires { preset.buttons; }) {
            if (traits.transport)
                transportBody(rows, preset, selection, cells);
        }
        break;
    default:
        break; // an empty box
    }
}

// The template is defined in this file, so it is instantiated here for these two controllers.
template void describePresetKeyboardSection(RowColumn::Pass&, int, BrenkPageController&, KeyboardSelection&,
                                            const PresetKeyboardTraits&);
template void describePresetKeyboardSection(RowColumn::Pass&, int, BrenkIIPageController&, KeyboardSelection&,
                                            const PresetKeyboardTraits&);

} // namespace quirrel
