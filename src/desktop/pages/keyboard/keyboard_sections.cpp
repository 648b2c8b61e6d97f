/*
 * Describes the rows of the keyboard sections. It holds the fixed option lists and the rules for
 * which rows each pad or button type shows. Its body functions bind dropdowns, switches and hints
 * to cells of the global or user record. Most rows go through PageCells. The preset choice and the
 * per-key MCP byte are bound by hand: they set the field, call changed and write the byte
 * themselves.
 */
#include "desktop/pages/keyboard/keyboard_sections.h"

#include "desktop/theme.h"
#include "desktop/widgets/icons.h"
#include "desktop/widgets/sysex_field.h"

#include <algorithm>

namespace quirrel {

namespace {

// Turns UTF-8 literals into a QStringList. The fixed option lists below are built with it.
QStringList texts(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* item : items)
        out.append(QString::fromUtf8(item));
    return out;
}

// miniPedalBody treats port value 0, the first name here, as the pedal port.
const QStringList portNames = texts({"Pedal", "Midi Out"});
const QStringList scaleTypes = texts({"Major", "Minor"});
// OFF takes the first position, ahead of the twelve roots; chords likewise start with OFF.
const QStringList scaleRoots = texts({"OFF", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"});
const QStringList chords = texts({"OFF", "Triad", "7th", "9th", "Random"});
const QStringList arpModes = texts({"Up", "Down", "Incl", "Excl", "Random", "Order", "Repeat"});
const QStringList arpOctaves = texts({"1", "2", "3", "4"});
const QStringList arpTimes = texts({"1/4", "1/4T", "1/8", "1/8T", "1/16", "1/16T", "1/32", "1/32T"});
const QStringList knobTypes = texts({"CC", "Aftertouch", "Pitch", "CW"});
// Without the Pitch type, CW sits at position 2 here but at 3 in knobTypes.
const QStringList miniKnobTypes = texts({"CC", "Aftertouch", "CW"});
const QStringList knobSpeeds = texts({"Lowest", "Low", "Normal", "Fast", "Fastest"});
const QStringList wheelSpeeds = texts({"Slow", "Normal", "Fast", "Fastest"});
const QStringList pedalTypes = texts({"Switch", "Expression"});

// Builds the prefix plus 1-based numbers: numbered("Preset ", 8) gives Preset 1 through Preset 8.
QStringList numbered(const QString& prefix, int count)
{
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out.append(prefix + QString::number(i));
    return out;
}

} // namespace

// Chooses which rows a pad type shows and how they are labelled, with type codes in the order of
// padTypeNames. Only the BrenkII shows a channel for MCP and turns types 5 and 6 into a lone SysEx
// field. On other models, 5, 6 and any unknown code fall back to plain CC rows. For example, type
// 0 shows Note, MinVel and MaxVel with note names as hints.
TypeRows padRows(std::int64_t type, KeyboardModelKind model)
{
    const bool sysexTypes = model == KeyboardModelKind::BrenkII;
    switch (type) {
    case 0:
        return {true, "Note", "MinVel", "MaxVel", &noteNames()};
    case 1:
        return {true, "CC", "Value1", "Value2", &ccNames()};
    case 2:
        return {true, "CC", "Up", "Down", &ccNames()};
    case 3:
        return {true, "LSB", "MSB", "Program Change"};
    case 4: // MCP: the BrenkII keeps the channel
        return {sysexTypes, "Note", {}, {}, &noteNames()};
    case 5:
    case 6:
        if (sysexTypes)
            return {false, {}, {}, {}, nullptr, true};
        [[fallthrough]];
    default:
        return {true, "CC", "Value1", "Value2"};
    }
}

// Chooses a button type's rows, in the order of buttonTypeNames. Type 4 shows only the SysEx
// field, with no channel. Type 5 shows a note without a channel, except on the BrenkMini, whose
// list stops at Custom. There, type 5 and any unknown code get CC rows.
TypeRows buttonRows(std::int64_t type, KeyboardModelKind model)
{
    switch (type) {
    case 0:
        return {true, "CC", "Value1", {}, &ccNames()};
    case 1:
    case 2:
        return {true, "CC", "Value1", "Value2", &ccNames()};
    case 3:
        return {true, "LSB", "MSB", "Program Change"};
    case 4:
        return {false, {}, {}, {}, nullptr, true};
    case 5: // MCP, a transport button type the sustain button does not have
        if (model != KeyboardModelKind::BrenkMini)
            return {false, "Note", {}, {}, &noteNames()};
        [[fallthrough]];
    default:
        return {true, "CC", "Value1", "Value2"};
    }
}

// The BrenkII list extends the shared five names by two, so codes 0 to 4 have the same names on
// both models.
const QStringList& padTypeNames(KeyboardModelKind model)
{
    static const QStringList brenk = texts({"Note", "CC Toggle", "Momentary", "Program Change", "MCP"});
    static const QStringList brenkII = brenk + texts({"Custom", "Comp MCP"});
    return model == KeyboardModelKind::BrenkII ? brenkII : brenk;
}

// Every model other than the BrenkMini gets the sixth entry, MCP.
const QStringList& buttonTypeNames(KeyboardModelKind model)
{
    static const QStringList mini = texts({"CC Single", "CC Toggle", "CC Push", "Program Change", "Custom"});
    static const QStringList transport = mini + texts({"MCP"});
    return model == KeyboardModelKind::BrenkMini ? mini : transport;
}

namespace keyboard_sections {

// These are the global rows of Brenk and BrenkII. Picking preset k stores k, calls changed and
// writes the byte at once through wGlob8. A stored value outside 0 to 7 is shown clamped.
// pitchStepMax is the model's upper bound for Pitch Step.
void globalBody(RowColumn::Pass& rows, BrenkGlobData& glob, const PageCells& cells, int pitchStepMax)
{
    EditorPageController* page = &cells.page();
    AddrUnsigned8Data* preset = &glob.preset;
    rows.dropdown().bind(QStringLiteral("Preset"), clampShown(glob.preset.value, 0, 7),
                         namedOptions(numbered(QStringLiteral("Preset "), 8)), [page, preset](int choice) {
                             preset->value = choice;
                             page->changed();
                             page->wGlob8(*preset);
                         });
    rows.dropdown().bindCurve(QStringLiteral("Pad Curve"), cells.glob(glob.padCurve));
    rows.dropdown().bindCurve(QStringLiteral("Key Curve"), cells.glob(glob.keyCurve));
    rows.dropdown().bindRange(QStringLiteral("Pitch Step"), cells.glob(glob.pitchStep), 0, pitchStepMax);
    bindCellSwitch(rows.switchRow(), QStringLiteral("Pad AfterTouch"), cells.glob(glob.padAftertouch));
    rows.dropdown().bindNames(QStringLiteral("Port"), cells.glob(glob.port), portNames);
}

void shiftBody(RowColumn::Pass& rows, KeyboardShift& shift, const PageCells& cells)
{
    rows.sectionLabel(QStringLiteral("SCALE"));
    rows.dropdown().bindNames(QStringLiteral("Type"), cells.glob(shift.scaleType), scaleTypes);
    rows.dropdown().bindShift(QStringLiteral("Scale"), cells.glob(shift.scaleRoot), scaleRoots);
    rows.dropdown().bindShift(QStringLiteral("Chord"), cells.glob(shift.chord), chords);
}

void arpBody(RowColumn::Pass& rows, KeyboardArp& arp, const PageCells& cells)
{
    rows.sectionLabel(QStringLiteral("ARPEGGIATOR"));
    rows.dropdown().bindNames(QStringLiteral("Mode"), cells.glob(arp.mode), arpModes);
    rows.dropdown().bindNames(QStringLiteral("Octave"), cells.glob(arp.octave), arpOctaves);
    rows.dropdown().bindRange(QStringLiteral("Gate"), cells.glob(arp.gate), 20, 100);
    rows.dropdown().bindRange(QStringLiteral("Swing"), cells.glob(arp.swing), 50, 75);
    rows.dropdown().bindNames(QStringLiteral("Time"), cells.glob(arp.time), arpTimes);
    // Tempo is bound through cells.tempo rather than a plain global cell.
    rows.dropdown().bindTempo(cells.tempo(arp.tempo));
    bindCellSwitch(rows.switchRow(), QStringLiteral("Latch"), cells.glob(arp.latch));
    bindCellSwitch(rows.switchRow(), QStringLiteral("Sync"), cells.glob(arp.sync));
}

// Describes the rows of one pad. Most rows carry keys, so a rebuild for another pad or type can
// reuse the matching rows. The swatch reads the three raw rgb values that the Red, Green and Blue
// dropdowns edit.
template <typename Pad>
void padEditor(RowColumn::Pass& rows, Pad& pad, int padIndex, KeyboardModelKind model, const PageCells& cells)
{
    rows.divider();
    rows.sectionLabel(QStringLiteral("PAD %1").arg(padIndex + 1));
    rows.keyed(QStringLiteral("type")).dropdown().bindNames(QStringLiteral("Type"), cells.usr(pad.type), padTypeNames(model));
    // The shown rows follow the type the pad holds now, read from its stored value.
    const TypeRows shown = padRows(pad.type.value, model);
    // A pad's SysEx field comes after its colour and LED.
    typedRows(rows, shown, pad.channel, pad.values, std::nullopt, {}, cells);
    rows.keyed(QStringLiteral("colour gap")).gap(4);
    rows.keyed(QStringLiteral("colour")).sectionLabel(QStringLiteral("COLOR"));
    rows.swatch().bind(pad.rgb[0].value, pad.rgb[1].value, pad.rgb[2].value);
    rows.keyed(QStringLiteral("red")).dropdown().bindValue(QStringLiteral("Red"), cells.usr(pad.rgb[0]), 255);
    rows.keyed(QStringLiteral("green")).dropdown().bindValue(QStringLiteral("Green"), cells.usr(pad.rgb[1]), 255);
    rows.keyed(QStringLiteral("blue")).dropdown().bindValue(QStringLiteral("Blue"), cells.usr(pad.rgb[2]), 255);
    // The check runs at compile time. Only a pad record with a led member gets the Led row and the
    // SysEx field. For other records, the sysex flag from padRows has no effect.
    if constexpr (requires { pad.led; }) {
        rows.keyed(QStringLiteral("led")).dropdown().bindValue(QStringLiteral("Led"), cells.usr(pad.led), 255);
        if (shown.sysex)
            sysexField(rows, sysexCells(pad.sys), QStringLiteral("pad-%1").arg(padIndex), cells);
    }
}

// These explicit instantiations emit padEditor for both pad records in this file, so the template
// body need not be visible where it is called.
template void padEditor(RowColumn::Pass&, BrenkPadData&, int, KeyboardModelKind, const PageCells&);
template void padEditor(RowColumn::Pass&, BrenkIIPadData&, int, KeyboardModelKind, const PageCells&);

// Describes the rows of one knob. Type 0 (CC) and type 3 (CW) show the CC number with its hint. CW
// labels the two values Left and Right, and every other type calls them Min Vel and Max Vel.
void knobEditor(RowColumn::Pass& rows, KeyboardKnobData& knob, int knobIndex, const PageCells& cells)
{
    rows.divider();
    rows.sectionLabel(QStringLiteral("KNOB %1").arg(knobIndex + 1));
    // Keyed like a pad's rows, so switching between the two sections keeps the rows they share.
    rows.keyed(QStringLiteral("type")).dropdown().bindNames(QStringLiteral("Type"), cells.usr(knob.type), knobTypes);
    rows.keyed(QStringLiteral("speed")).dropdown().bindNames(QStringLiteral("Speed"), cells.usr(knob.speed), knobSpeeds);
    rows.keyed(QStringLiteral("channel")).dropdown().bindChannel(cells.usr(knob.channel));
    const bool cw = knob.type.value == 3;
    if (knob.type.value == 0 || cw)
        valueWithHint(rows, QStringLiteral("CC"), knob.values[0], &ccNames(), cells);
    rows.keyed(QStringLiteral("value1"))
        .dropdown()
        .bindValue(cw ? QStringLiteral("Left") : QStringLiteral("Min Vel"), cells.usr(knob.values[1]));
    rows.keyed(QStringLiteral("value2"))
        .dropdown()
        .bindValue(cw ? QStringLiteral("Right") : QStringLiteral("Max Vel"), cells.usr(knob.values[2]));
}

// Shows the keyboard rows plus a per-key MCP editor over 25 keys. selectedKey belongs to the
// caller, so the chosen key persists between calls. Choosing a key only stores it and calls
// changed; nothing is written to the device. The key is clamped to 0 to 24 before indexing
// key.keys.
void keyboardBody(RowColumn::Pass& rows, KeyboardKeyData& key, int& selectedKey, const PageCells& cells)
{
    rows.sectionLabel(QStringLiteral("KEYBOARD"));
    rows.dropdown().bindChannel(cells.usr(key.channel));
    rows.dropdown().bindRange(QStringLiteral("Octave"), cells.usr(key.octave), -3, 3);
    rows.dropdown().bindRange(QStringLiteral("Transpose"), cells.usr(key.transpose), -12, 12);
    rows.dropdown().bindValue(QStringLiteral("Min Vel"), cells.usr(key.minVelocity));
    rows.dropdown().bindValue(QStringLiteral("Max Vel"), cells.usr(key.maxVelocity));
    rows.divider();
    rows.sectionLabel(QStringLiteral("MCP PER-KEY"));

    EditorPageController* page = &cells.page();
    int* selected = &selectedKey;
    rows.dropdown().bind(QStringLiteral("Key"), selectedKey, namedOptions(numbered(QStringLiteral("Key "), 25)),
                         [page, selected](int choice) {
                             *selected = choice;
                             page->changed();
                         });
    // The per-key byte: bit 7 enables MCP for the key, bits 0..6 are its note.
    AddrUnsigned8Data* perKey = &key.keys[static_cast<std::size_t>(std::clamp(selectedKey, 0, 24))];
    // Example: byte 0x3C (note 60, off) switched on becomes 0xBC. Switching it off masks it back
    // to 0x3C, so the note is kept.
    rows.switchRow().bind(QStringLiteral("Enabled"), (perKey->value & 0x80) != 0, [page, perKey](bool on) {
        perKey->value = on ? (0x80 | (perKey->value & 0x7F)) : (perKey->value & 0x7F);
        page->changed();
        page->wUsr8(*perKey);
    });
    // Only the low seven bits are shown, so the note and its hint always lie in 0 to 127.
    const int note = static_cast<int>(perKey->value & 0x7F);
    rows.dropdown().bind(QStringLiteral("Note"), note, rangeOptions(0, 127), [page, perKey](int choice) {
        // Bit 7 is kept: 0xBC set to note 62 becomes 0xBE, and the byte is written at once.
        perKey->value = (perKey->value & 0x80) | (choice & 0x7F);
        page->changed();
        page->wUsr8(*perKey);
    });
    rows.hint().bind(noteNames()[note]);
}

// On Brenk and BrenkII the pitch wheel has only a channel. The modulation wheel adds a CC with its
// hint, plus Min and Max.
void wheelsBody(RowColumn::Pass& rows, KeyboardPitchData& pitch, KeyboardModData& mod, const PageCells& cells)
{
    rows.sectionLabel(QStringLiteral("PITCH WHEEL"));
    rows.dropdown().bindChannel(cells.usr(pitch.channel));
    rows.divider();
    rows.sectionLabel(QStringLiteral("MODULATION WHEEL"));
    rows.dropdown().bindChannel(cells.usr(mod.channel));
    valueWithHint(rows, QStringLiteral("CC"), mod.values[0], &ccNames(), cells);
    rows.dropdown().bindValue(QStringLiteral("Min"), cells.usr(mod.values[1]));
    rows.dropdown().bindValue(QStringLiteral("Max"), cells.usr(mod.values[2]));
}

// These pedal rows are shared by pedalBody and by miniPedalBody, where they appear only when the
// port is the pedal.
void pedalRows(RowColumn::Pass& rows, KeyboardPedalData& pedal, const PageCells& cells)
{
    rows.dropdown().bindNames(QStringLiteral("Type"), cells.usr(pedal.type), pedalTypes);
    rows.dropdown().bindChannel(cells.usr(pedal.channel));
    valueWithHint(rows, QStringLiteral("CC"), pedal.values[0], &ccNames(), cells);
    rows.dropdown().bindValue(QStringLiteral("Up"), cells.usr(pedal.values[1]));
    rows.dropdown().bindValue(QStringLiteral("Down"), cells.usr(pedal.values[2]));
}

void pedalBody(RowColumn::Pass& rows, KeyboardPedalData& pedal, const PageCells& cells)
{
    rows.sectionLabel(QStringLiteral("PEDAL"));
    pedalRows(rows, pedal, cells);
}

// The mini keyboard has no per-key MCP. Its key curve sits in the global record, so it is bound
// through cells.glob while the other rows use cells.usr.
void miniKeyboardBody(RowColumn::Pass& rows, BrenkMiniKeyData& key, AddrUnsigned8Data& keyCurve, const PageCells& cells)
{
    rows.sectionLabel(QStringLiteral("KEYBOARD"));
    rows.dropdown().bindChannel(cells.usr(key.channel));
    rows.dropdown().bindCurve(QStringLiteral("Key Curve"), cells.glob(keyCurve));
    rows.dropdown().bindRange(QStringLiteral("Octave"), cells.usr(key.octave), -3, 3);
    rows.dropdown().bindRange(QStringLiteral("Transpose"), cells.usr(key.transpose), -12, 12);
    rows.dropdown().bindValue(QStringLiteral("Min Vel"), cells.usr(key.minVelocity));
    rows.dropdown().bindValue(QStringLiteral("Max Vel"), cells.usr(key.maxVelocity));
}

void miniKnobBody(RowColumn::Pass& rows, BrenkMiniKnobData& knob, const PageCells& cells)
{
    rows.sectionLabel(QStringLiteral("KNOB"));
    rows.dropdown().bindNames(QStringLiteral("Type"), cells.usr(knob.type), miniKnobTypes);
    rows.dropdown().bindChannel(cells.usr(knob.channel));
    // Only type 0 (CC) shows a CC number; Aftertouch and CW show just the two values.
    if (knob.type.value == 0)
        valueWithHint(rows, QStringLiteral("CC"), knob.values[0], &ccNames(), cells);
    rows.dropdown().bindValue(QStringLiteral("Min Vel"), cells.usr(knob.values[1]));
    rows.dropdown().bindValue(QStringLiteral("Max Vel"), cells.usr(knob.values[2]));
}

// The sustain button follows the BrenkMini rules of buttonRows. Its SysEx field, when shown, is
// keyed sus.
void miniButtonBody(RowColumn::Pass& rows, KeyboardBtnData& button, const PageCells& cells)
{
    rows.sectionLabel(QStringLiteral("SUSTAIN BUTTON"));
    rows.dropdown().bindNames(QStringLiteral("Mode"), cells.usr(button.type), buttonTypeNames(KeyboardModelKind::BrenkMini));
    typedRows(rows, buttonRows(button.type.value, KeyboardModelKind::BrenkMini), button.channel, button.values,
              sysexCells(button.sys), QStringLiteral("sus"), cells);
}

// Unlike the wheels of the other models, each mini wheel also has a Speed choice from wheelSpeeds.
void miniWheelsBody(RowColumn::Pass& rows, BrenkMiniPitchData& pitch, BrenkMiniModData& mod, const PageCells& cells)
{
    rows.sectionLabel(QStringLiteral("PITCH WHEEL"));
    rows.dropdown().bindChannel(cells.usr(pitch.channel));
    rows.dropdown().bindNames(QStringLiteral("Speed"), cells.usr(pitch.speed), wheelSpeeds);
    rows.divider();
    rows.sectionLabel(QStringLiteral("MODULATION WHEEL"));
    rows.dropdown().bindChannel(cells.usr(mod.channel));
    rows.dropdown().bindNames(QStringLiteral("Speed"), cells.usr(mod.speed), wheelSpeeds);
    valueWithHint(rows, QStringLiteral("CC"), mod.values[0], &ccNames(), cells);
    rows.dropdown().bindValue(QStringLiteral("Min"), cells.usr(mod.values[1]));
    rows.dropdown().bindValue(QStringLiteral("Max"), cells.usr(mod.values[2]));
}

// The port is chosen first. Any value other than 0 ends the body early, so switching to Midi Out
// hides both the button and the pedal rows.
void miniPedalBody(RowColumn::Pass& rows, KeyboardPedalData& pedal, AddrUnsigned8Data& port,
                   std::function<void()> sustainDefault, const PageCells& cells)
{
    rows.sectionLabel(QStringLiteral("PEDAL"));
    rows.dropdown().bindNames(QStringLiteral("Port"), cells.glob(port), portNames);
    if (port.value != 0)
        return; // the port serves as MIDI out: no pedal to set up
    rows.gap(8);
    // The button runs the callback it was given; the BrenkMini page passes setSustainDefault.
    rows.button(QStringLiteral("Sustain Pedal Mode"), makeIcon(IconKind::Piano, QColor(accentColor)),
                std::move(sustainDefault));
    rows.gap(8);
    pedalRows(rows, pedal, cells);
}

} // namespace keyboard_sections

} // namespace quirrel
