/*
 * Builds the rows of each Dovrel page section from the controller's state, once per rebuild pass.
 * describeDovrelSection makes a temporary Sections bound to the pass, the view and the view's
 * controller, and describe dispatches on the section index to one body method. Sections read from
 * the current preset go through withPreset, which shows a spinner, or an error with a retry
 * button, until that record is loaded; the sequencer checks its pattern record the same way. Edits
 * reach the model through CellEdit values, either from PageCells or from batchCell, whose store
 * applies a choice to every selected control of a bank group. Callbacks capture raw pointers to
 * the controller or view rather than the Sections object, which is destroyed when the pass ends.
 */
#include "desktop/pages/dovrel/dovrel_sections.h"

#include "core/devices/dovrel/dovrel_pattern.h"
#include "desktop/pages/dovrel/dovrel_bank_chips.h"
#include "desktop/pages/dovrel/dovrel_desktop_page.h"
#include "desktop/pages/dovrel/dovrel_rows.h"
#include "desktop/pages/dovrel/dovrel_seq_grids.h"
#include "desktop/pages/page_rows.h"
#include "desktop/theme.h"
#include "desktop/widgets/switch.h"
#include "desktop/widgets/sysex_field.h"

#include <QHash>
#include <QIcon>
#include <QPushButton>
#include <QTimer>
#include <array>

namespace quirrel {

namespace {

using namespace dovrel_values;
using namespace dovrel_rows;

// The model's label lists as the rows take them, made once per list.
const QStringList& names(Labels labels)
{
    // Keyed by start and length: several lists are leading parts of one table ("1".."4", "1".."8").
    static QHash<QPair<const void*, qsizetype>, QStringList> made;
    // A list's identity is its data pointer and its length, so a prefix of a longer table gets its
    // own converted list.
    const QPair<const void*, qsizetype> key(labels.data(), static_cast<qsizetype>(labels.size()));
    auto it = made.find(key);
    // The first request for a list converts each UTF-8 label; later passes reuse the cached
    // QStringList.
    if (it == made.end()) {
        QStringList list;
        for (const char* label : labels)
            list.append(QString::fromUtf8(label));
        // insert hands back an iterator to the stored list, so the return below reads from the
        // cache and not from the local copy.
        it = made.insert(key, list);
    }
    return *it;
}

// Which rows a button shows for its stored type byte.
struct ControlRows {
    // Row labels for values[0], values[1] and values[2], in that order.
    QString value0, value1, value2; // empty: no row
    // Names list whose entry for the stored values[0] is shown as a hint under the first row; null
    // shows no hint.
    const QStringList* hint = nullptr;
    // False only for type 4, whose note row is shown but not editable.
    bool value0Enabled = true;
    // True for types 5 and 6, which show a SysEx field instead of value rows.
    bool sysex = false;
};

// Maps a stored type byte to its rows by aggregate initialisation, so trailing fields keep their
// defaults. Example: type 2 gives CC, Up and Down with CC-name hints; type 4 gives only a disabled
// Note row with a note-name hint; any unlisted type falls back to CC, Value1 and Value2 without a
// hint.
ControlRows controlRows(std::int64_t type)
{
    switch (type) {
    case 0:
        return {QStringLiteral("Note"), QStringLiteral("MinVel"), QStringLiteral("MaxVel"), &noteNames()};
    case 1:
        return {QStringLiteral("CC"), QStringLiteral("Value1"), QStringLiteral("Value2"), &ccNames()};
    case 2:
        return {QStringLiteral("CC"), QStringLiteral("Up"), QStringLiteral("Down"), &ccNames()};
    case 3:
        return {QStringLiteral("LSB"), QStringLiteral("MSB"), QStringLiteral("Program")};
    case 4:
        return {QStringLiteral("Note"), {}, {}, &noteNames(), false};
    case 5:
    case 6:
        // No value rows at all; value0Enabled stays true and sysex is set.
        return {{}, {}, {}, nullptr, true, true};
    default:
        return {QStringLiteral("CC"), QStringLiteral("Value1"), QStringLiteral("Value2")};
    }
}

// What each banked group shows of its chips.
struct BankLook {
    // Number of chip columns in the grid.
    int columns; // 0: a wrapping row
    QSize chip;
};

// Pads use an 8-column grid of 40x25 chips; every other group uses a wrapping row of 34x30 chips.
BankLook bankLook(DovrelGroup group)
{
    if (group == DovrelGroup::pads)
        return {8, {40, 25}};
    return {0, {34, 30}};
}

// Picks one 8-bit field out of a record; the capture-less lambdas passed to batchCell convert to
// this pointer type.
template <class Record>
using FieldOf = AddrUnsigned8Data& (*)(Record&);

// Describes one section for one pass; it holds references only, so nothing it builds may capture
// it.
class Sections {
public:
    // cells is built from page, which the member order initialises first.
    Sections(RowColumn::Pass& rows, DovrelDesktopPage& view)
        : rows(rows), view(view), page(view.page()), cells(page)
    {
    }

    // An index with no body gets a note row in place of content.
    void describe(int section)
    {
        switch (section) {
        case dovrel_section::global:
            return globalBody();
        case dovrel_section::wheels:
            return withPreset(&Sections::wheelsBody);
        case dovrel_section::pedal:
            return pedalBody();
        case dovrel_section::buttons:
            return withPreset(&Sections::buttonsBody);
        case dovrel_section::arp:
            return arpBody();
        case dovrel_section::repeat:
            return repeatBody();
        case dovrel_section::shift:
            return shiftBody();
        case dovrel_section::knobs:
            return withPreset(&Sections::knobsBody);
        case dovrel_section::pads:
            return withPreset(&Sections::padsBody);
        case dovrel_section::faders:
            return withPreset(&Sections::fadersBody);
        case dovrel_section::patch:
            return patchBody();
        case dovrel_section::sequencer:
            return sequencerBody();
        default:
            rows.custom<NoteRow>().bind(QStringLiteral("This section isn't built yet."), mutedTextColor);
        }
    }

private:
    // A section of the current preset's record shows it only once the record is held.
    void withPreset(void (Sections::*body)())
    {
        // Only a loaded preset record runs the body; a failed read shows the error and a retry;
        // any other state shows a spinner until a later rebuild.
        switch (page.recordState(page.presetIndex())) {
        case RecordState::Loaded:
            return (this->*body)();
        case RecordState::Failed: {
            rows.custom<NoteRow>().bind(QStringLiteral("Failed to read preset config"), errorColor);
            // The retry callback keeps the controller's address, because this Sections object is
            // gone before the button is pressed.
            DovrelPageController* ctl = &page;
            rows.button(QStringLiteral("Retry"), QIcon(),
                        [ctl] { ctl->retryRecord(); });
            return;
        }
        default:
            rows.custom<SpinnerRow>();
        }
    }

    void globalBody()
    {
        DovrelPageController* ctl = &page;
        // The shown value passes through clampShown with bounds 0 and 7, so the dropdown gets an
        // index in that range even from an unexpected byte; a choice goes to choosePreset instead
        // of a cell write.
        rows.dropdown().bind(QStringLiteral("Preset"), clampShown(page.glob.preset.value, 0, 7),
                             namedOptions(names(presets())), [ctl](int choice) { ctl->choosePreset(choice); });
        rows.dropdown().bindNames(QStringLiteral("Pad Curve"), cells.glob(page.glob.padCurve), names(curves()));
        rows.dropdown().bindNames(QStringLiteral("Key Curve"), cells.glob(page.glob.keyCurve), names(curves()));
        bindCellSwitch(rows.switchRow(), QStringLiteral("Pad AfterTouch"), cells.glob(page.glob.padAftertouch));
    }

    void arpBody()
    {
        DovrelArp& arp = page.glob.arp;
        rows.sectionLabel(QStringLiteral("ARPEGGIATOR"));
        bindCellSwitch(rows.switchRow(), QStringLiteral("Sync"), cells.glob(arp.sync));
        rows.dropdown().bindNames(QStringLiteral("Mode"), cells.glob(arp.mode), names(arpModes()));
        rows.dropdown().bindNames(QStringLiteral("Octave"), cells.glob(arp.octave), names(curves()));
        rows.dropdown().bindRange(QStringLiteral("Gate"), cells.glob(arp.gate), gate.min, gate.max);
        rows.dropdown().bindRange(QStringLiteral("Swing"), cells.glob(arp.swing), swing.min, swing.max);
        rows.dropdown().bindNames(QStringLiteral("Time"), cells.glob(arp.time), names(divisions()));
        rows.dropdown().bindTempo(cells.tempo(arp.tempo));
        bindCellSwitch(rows.switchRow(), QStringLiteral("Latch"), cells.glob(arp.latch));
    }

    void repeatBody()
    {
        DovrelRepeat& repeat = page.glob.repeat;
        rows.sectionLabel(QStringLiteral("REPEAT"));
        rows.dropdown().bindRange(QStringLiteral("Gate"), cells.glob(repeat.gate), gate.min, gate.max);
        rows.dropdown().bindRange(QStringLiteral("Swing"), cells.glob(repeat.swing), swing.min, swing.max);
        rows.dropdown().bindNames(QStringLiteral("Time"), cells.glob(repeat.time), names(divisions()));
        rows.dropdown().bindTempo(cells.tempo(repeat.tempo));
        bindCellSwitch(rows.switchRow(), QStringLiteral("Latch"), cells.glob(repeat.latch));
    }

    void shiftBody()
    {
        DovrelShift& shift = page.glob.shift;
        rows.sectionLabel(QStringLiteral("SCALE"));
        rows.dropdown().bindNames(QStringLiteral("Scale"), cells.glob(shift.scale), names(scales()));
        rows.dropdown().bindNames(QStringLiteral("Root Note"), cells.glob(shift.root), names(roots()));
        rows.divider();
        rows.sectionLabel(QStringLiteral("CHORD"));
        // Every chord choice resets the chord type, which the new chord may not offer.
        CellEdit chord = cells.glob(shift.chord);
        DovrelPageController* ctl = &page;
        AddrUnsigned8Data* chordType = &shift.chordType;
        // Writes the chord, zeroes and writes the chord type, then calls changed() last so the
        // rebuild lists the new chord's types with entry 0 selected. Example: type 3 stored and a
        // chord offering two types would otherwise show an index past its list.
        chord.write = [ctl, chordCell = &shift.chord, chordType] {
            ctl->wGlob8(*chordCell);
            chordType->value = 0;
            ctl->wGlob8(*chordType);
            ctl->changed();
        };
        rows.dropdown().bindNames(QStringLiteral("Chord"), chord, names(chords()));
        // The type list is looked up from the stored chord, so it follows a chord change only
        // after the rebuild.
        rows.dropdown().bindNames(QStringLiteral("Chord Type"), cells.glob(shift.chordType),
                                  names(chordTypes(shift.chord.value)));
    }

    void wheelsBody()
    {
        // Reads the record of the current preset, which withPreset has confirmed is loaded.
        DovrelUsr& preset = page.preset();
        rows.sectionLabel(QStringLiteral("PITCH WHEEL"));
        rows.dropdown().bindChannel(cells.usr(preset.pitch.channel));
        rows.divider();
        rows.sectionLabel(QStringLiteral("MODULATION WHEEL"));
        rows.keyed(QStringLiteral("modChannel")).dropdown().bindChannel(cells.usr(preset.mod.channel));
        rows.dropdown().bindValue(QStringLiteral("CC"), cells.usr(preset.mod.values[0]));
        rows.dropdown().bindValue(QStringLiteral("Min"), cells.usr(preset.mod.values[1]));
        rows.dropdown().bindValue(QStringLiteral("Max"), cells.usr(preset.mod.values[2]));
    }

    void pedalBody()
    {
        DovrelPedal& pedal = page.glob.pedal;
        rows.dropdown().bindNames(QStringLiteral("Type"), cells.glob(pedal.type), names(pedalTypes()));
        rows.dropdown().bindChannel(cells.glob(pedal.channel));
        rows.dropdown().bindValue(QStringLiteral("CC"), cells.glob(pedal.values[0]));
        rows.dropdown().bindValue(QStringLiteral("Up"), cells.glob(pedal.values[1]));
        rows.dropdown().bindValue(QStringLiteral("Down"), cells.glob(pedal.values[2]));
    }

    void buttonsBody()
    {
        DovrelPageController* ctl = &page;
        // page.button is clamped to the buttons' index range before it indexes the array and picks
        // a title.
        const int shown = std::clamp(page.button, 0, DovrelLayout::buttonCount - 1);
        rows.chips().bind({QStringLiteral("Left"), QStringLiteral("Right")}, shown,
                          [ctl](int i) {
                              ctl->button = i;
                              ctl->changed();
                          },
                          SelChip::Shape::Wide);
        rows.divider();
        DovrelBtn& button = page.preset().buttons[static_cast<std::size_t>(shown)];
        // The key differs per button, so each button's SysEx field gets its own key.
        ctrlEditor(button, shown == 0 ? QStringLiteral("LEFT BUTTON") : QStringLiteral("RIGHT BUTTON"),
                   QStringLiteral("btn-%1").arg(shown));
    }

    // One button's editor: its type picks the value rows, their labels and the SysEx field.
    void ctrlEditor(DovrelBtn& control, const QString& title, const QString& key)
    {
        rows.sectionLabel(title);
        // A type change is written here; the rows below follow it only on the next rebuild, which
        // reads the new type.
        rows.dropdown().bindNames(QStringLiteral("Type"), cells.usr(control.type), names(controlTypes()));
        rows.keyed(QStringLiteral("channel")).dropdown().bindChannel(cells.usr(control.channel));
        // Picks the value rows from the stored type byte.
        const ControlRows shown = controlRows(control.type.value);
        if (!shown.value0.isEmpty()) {
            rows.keyed(QStringLiteral("value0"))
                .dropdown()
                .bindValue(shown.value0, cells.usr(control.values[0]), 127, shown.value0Enabled);
            if (shown.hint)
                rows.keyed(QStringLiteral("hint0")).hint().bind(nameOfValue(*shown.hint, control.values[0].value));
        }
        if (!shown.value1.isEmpty())
            rows.keyed(QStringLiteral("value1")).dropdown().bindValue(shown.value1, cells.usr(control.values[1]));
        if (!shown.value2.isEmpty())
            rows.keyed(QStringLiteral("value2")).dropdown().bindValue(shown.value2, cells.usr(control.values[2]));
        if (shown.sysex)
            sysexField(rows, {control.sys.length, control.sys.bytes}, key, cells);
    }

    // The bank toggle, the bank's chips and the hint; the selection, kept in the shown bank.
    const DovrelSelection& bankHead(DovrelGroup group)
    {
        // Moves the selection into the bank on show before anything reads it, so the chips and
        // primary agree with the bank toggle.
        DovrelPageController* ctl = &page;
        DovrelSelection& selection = page.selection(group);
        keepInShownBank(selection, page.glob, group);
        rows.chips().bind(names(banks()), shownBank(page.glob, group),
                          [ctl, group](int bank) { ctl->chooseBank(group, bank); }, SelChip::Shape::Wide);
        const BankLook look = bankLook(group);
        // The chips start at the shown bank's first control and run for the group's per-bank
        // count, laid out by bankLook.
        rows.custom<DovrelBankChips>().bind(
            bankControl(page.glob, group, 0), groupShape(group).perBank, look.columns, look.chip, selection,
            [ctl, group](int control, Qt::KeyboardModifiers keys) {
                // Keyboard modifiers are passed so selectControl can add to or extend the
                // selection rather than replace it.
                ctl->selectControl(group, control, SelectModifiers::from(keys));
            });
        rows.keyed(QStringLiteral("multiHint")).hint().bind(multiHint(selection));
        rows.divider();
        // A reference into the controller, so it stays usable after this method returns.
        return selection;
    }

    // A batch row's edit: it shows the primary's cell; a choice goes to every selected control.
    template <class Record, std::size_t N>
    CellEdit batchCell(DovrelGroup group, std::array<Record, N>& records, int primary, FieldOf<Record> field,
                       bool enabled = true)
    {
        DovrelPageController* ctl = &page;
        CellEdit edit;
        // The row displays the primary control's value only, even when several are selected.
        edit.value = field(records[static_cast<std::size_t>(primary)]).value;
        // Holds a pointer to the controller's array, so the batch reaches the live records;
        // changed() then rebuilds to show the result.
        edit.store = [ctl, group, list = &records, field](std::int64_t value) {
            ctl->batch(group, *list, field, value);
            ctl->changed();
        };
        edit.write = [] {}; // done by store: one write per selected control
        // Lets a row be shown but not editable.
        edit.enabled = enabled;
        return edit;
    }

    void knobsBody()
    {
        const DovrelSelection& selection = bankHead(DovrelGroup::knobs);
        // Rows show the primary knob; edits from batchCell go to every selected knob.
        const int k = selection.primary;
        auto& knobs = page.preset().encoders;
        const DovrelEncoder& knob = knobs[static_cast<std::size_t>(k)];
        const auto group = DovrelGroup::knobs;
        rows.sectionLabel(QStringLiteral("KNOB %1").arg(k + 1));
        rows.dropdown().bindNames(QStringLiteral("Type"),
                                  batchCell<DovrelEncoder>(group, knobs, k, [](DovrelEncoder& r) -> auto& { return r.type; }),
                                  names(knobTypes()));
        rows.dropdown().bindNames(QStringLiteral("Speed"),
                                  batchCell<DovrelEncoder>(group, knobs, k, [](DovrelEncoder& r) -> auto& { return r.speed; }),
                                  names(knobSpeeds()));
        rows.keyed(QStringLiteral("channel"))
            .dropdown()
            .bindChannel(batchCell<DovrelEncoder>(group, knobs, k, [](DovrelEncoder& r) -> auto& { return r.channel; }));
        // Type 3 relabels the two range rows Left and Right; only types 0 and 3 show a CC row with
        // its name hint.
        const std::int64_t type = knob.type.value;
        const bool cw = type == 3;
        // Other types show only the two range rows.
        if (type == 0 || cw) {
            rows.keyed(QStringLiteral("value0"))
                .dropdown()
                .bindValue(QStringLiteral("CC"),
                           batchCell<DovrelEncoder>(group, knobs, k, [](DovrelEncoder& r) -> auto& { return r.values[0]; }));
            rows.keyed(QStringLiteral("hint0")).hint().bind(nameOfValue(ccNames(), knob.values[0].value));
        }
        rows.keyed(QStringLiteral("value1"))
            .dropdown()
            .bindValue(cw ? QStringLiteral("Left") : QStringLiteral("Min"),
                       batchCell<DovrelEncoder>(group, knobs, k, [](DovrelEncoder& r) -> auto& { return r.values[1]; }));
        rows.keyed(QStringLiteral("value2"))
            .dropdown()
            .bindValue(cw ? QStringLiteral("Right") : QStringLiteral("Max"),
                       batchCell<DovrelEncoder>(group, knobs, k, [](DovrelEncoder& r) -> auto& { return r.values[2]; }));
    }

    void fadersBody()
    {
        const DovrelSelection& selection = bankHead(DovrelGroup::faders);
        // Faders show every row whatever their type.
        const int f = selection.primary;
        auto& faders = page.preset().faders;
        const auto group = DovrelGroup::faders;
        rows.sectionLabel(QStringLiteral("FADER %1").arg(f + 1));
        rows.dropdown().bindNames(QStringLiteral("Type"),
                                  batchCell<DovrelMp>(group, faders, f, [](DovrelMp& r) -> auto& { return r.type; }),
                                  names(faderTypes()));
        rows.dropdown().bindChannel(batchCell<DovrelMp>(group, faders, f, [](DovrelMp& r) -> auto& { return r.channel; }));
        rows.dropdown().bindValue(QStringLiteral("CC"),
                                  batchCell<DovrelMp>(group, faders, f, [](DovrelMp& r) -> auto& { return r.values[0]; }));
        rows.dropdown().bindValue(QStringLiteral("Min"),
                                  batchCell<DovrelMp>(group, faders, f, [](DovrelMp& r) -> auto& { return r.values[1]; }));
        rows.dropdown().bindValue(QStringLiteral("Max"),
                                  batchCell<DovrelMp>(group, faders, f, [](DovrelMp& r) -> auto& { return r.values[2]; }));
    }

    void padsBody()
    {
        const DovrelSelection& selection = bankHead(DovrelGroup::pads);
        const int p = selection.primary;
        auto& pads = page.preset().pads;
        DovrelPad& pad = pads[static_cast<std::size_t>(p)];
        const auto group = DovrelGroup::pads;
        rows.sectionLabel(QStringLiteral("PAD %1").arg(p + 1));
        rows.dropdown().bindNames(QStringLiteral("Type"),
                                  batchCell<DovrelPad>(group, pads, p, [](DovrelPad& r) -> auto& { return r.type; }),
                                  names(controlTypes()));
        rows.keyed(QStringLiteral("channel"))
            .dropdown()
            .bindChannel(batchCell<DovrelPad>(group, pads, p, [](DovrelPad& r) -> auto& { return r.channel; }));
        // Types 5 and 6 are SysEx pads: they show no value rows and get a SysEx field written
        // through wPadSys.
        const std::int64_t type = pad.type.value;
        const bool sysex = type == 5 || type == 6;
        if (!sysex)
            padValueRows(p, type);
        // Colour rows come between the value rows and the SysEx field for every type.
        padColourRows(p);
        if (sysex) {
            DovrelPageController* ctl = &page;
            rows.keyed(QStringLiteral("sysex"))
                .sysex()
                .bind(QStringLiteral("pad-%1").arg(p), pad.sys.length.value, pad.sys.bytes,
                      [ctl](int, const Bytes& bytes) { ctl->wPadSys(bytes); });
        }
        rows.divider();
        DovrelDesktopPage* shell = &view;
        // Disabled while the page is loading; the tap goes to the view's calibrate.
        rows.keyed(QStringLiteral("sensitivity"))
            .custom<LeftButtonRow>()
            .bind(IconKind::Tune, QStringLiteral("Pad sensitivity…"), !page.loading(), shell,
                  [shell] { shell->calibrate(); });
    }

    // The value rows that a pad of that (non-SysEx) type shows.
    void padValueRows(int p, std::int64_t type)
    {
        // Precondition: type is not 5 or 6, whose labels from controlRows are empty.
        auto& pads = page.preset().pads;
        const DovrelPad& pad = pads[static_cast<std::size_t>(p)];
        const auto group = DovrelGroup::pads;
        // Labels come from the same table as buttons. Example: type 0 gives Note, MinVel and
        // MaxVel with a note-name hint.
        const ControlRows shown = controlRows(type);
        rows.keyed(QStringLiteral("value0"))
            .dropdown()
            .bindValue(shown.value0,
                       batchCell<DovrelPad>(group, pads, p, [](DovrelPad& r) -> auto& { return r.values[0]; },
                                            type != 4));
        if (shown.hint)
            rows.keyed(QStringLiteral("hint0")).hint().bind(nameOfValue(*shown.hint, pad.values[0].value));
        // Type 4 shows only the note row and its hint.
        if (type == 4)
            return;
        rows.keyed(QStringLiteral("value1"))
            .dropdown()
            .bindValue(shown.value1,
                       batchCell<DovrelPad>(group, pads, p, [](DovrelPad& r) -> auto& { return r.values[1]; }));
        rows.keyed(QStringLiteral("value2"))
            .dropdown()
            .bindValue(shown.value2,
                       batchCell<DovrelPad>(group, pads, p, [](DovrelPad& r) -> auto& { return r.values[2]; }));
    }

    // The primary pad's colour, which a tap opens in the colour dialog, and its LED.
    void padColourRows(int p)
    {
        auto& pads = page.preset().pads;
        const DovrelPad& pad = pads[static_cast<std::size_t>(p)];
        rows.sectionLabel(QStringLiteral("COLOR"));
        TappableSwatch& swatch = rows.custom<TappableSwatch>();
        // The swatch shows the primary pad's three colour bytes.
        swatch.bind(pad.color[0].value, pad.color[1].value, pad.color[2].value);
        DovrelDesktopPage* shell = &view;
        // A tap goes to the view's pickColour.
        swatch.onTap = [shell] { shell->pickColour(); };
        rows.keyed(QStringLiteral("led"))
            .dropdown()
            .bindValue(QStringLiteral("LED"),
                       batchCell<DovrelPad>(DovrelGroup::pads, pads, p, [](DovrelPad& r) -> auto& { return r.led; }),
                       255);
    }

    void sequencerBody()
    {
        DovrelPageController* ctl = &page;
        const int p = page.patternIndex();
        // The current pattern's record must be loaded before any sequencer rows are built.
        switch (page.recordState(p)) {
        case RecordState::Loaded:
            break;
        case RecordState::Failed:
            rows.custom<NoteRow>().bind(QStringLiteral("Failed to read this pattern’s data."), errorColor);
            rows.button(QStringLiteral("Retry"), QIcon(), [ctl] { ctl->retryPattern(); });
            return;
        default:
            rows.custom<SpinnerRow>();
            // After this build, so a build inside a read's start does not start another; on the
            // section's visit, not while it is made ahead.
            if (!rows.ahead())
                QTimer::singleShot(0, ctl, [ctl] { ctl->ensurePattern(); });
            return;
        }
        // Mode 0 is a drum grid, 1 a key grid, and any other value the read-only live buffer.
        const int mode = patternModeOf(page.glob, p);
        seqControls(p, mode);
        rows.divider();
        if (mode == 0)
            drumBody();
        else if (mode == 1)
            keyBody();
        else
            liveBody();
    }

    // The MIDI file buttons and the pattern's settings above its grid.
    void seqControls(int p, int mode)
    {
        DovrelPageController* ctl = &page;
        DovrelSeq& seq = page.glob.seq;
        const std::size_t at = static_cast<std::size_t>(p);
        SeqControls& controls = rows.keyed(QStringLiteral("seqControls")).custom<SeqControls>();
        // Both file buttons are enabled and go straight to the controller.
        controls.files->bind(0, IconKind::AudioFile, QStringLiteral("Import .mid"), true, ctl, [ctl] { ctl->importMid(); })
            .bind(1, IconKind::Save, QStringLiteral("Export .mid"), true, ctl, [ctl] { ctl->exportMid(); });

        SeqLine& choice = *controls.choice;
        // Each pattern keeps its own mode, gate, swing, time and tempo at its index in the seq
        // arrays.
        choice.cell(0).bindNames(QStringLiteral("Mode"), cells.glob(seq.modes[at]), names(patternModes()));
        // A pattern choice goes to choosePattern, not to a cell.
        choice.cell(1).bind(QStringLiteral("Pattern"), p, namedOptions(names(patterns())),
                            [ctl](int pattern) { ctl->choosePattern(pattern); });
        // The drum group picker appears only in drum mode.
        if (mode == 0)
            choice.cell(2).bind(QStringLiteral("Group"), currentDrumTrack(page.glob), namedOptions(names(drumTracks())),
                                [ctl](int track) { ctl->setDrumTrack(track); });
        choice.finish();

        SeqLine& feel = *controls.feel;
        // Gate is offered from 20 to 100 and swing from 50 to 75.
        feel.cell(0).bindRange(QStringLiteral("Gate"), cells.glob(seq.gates[at]), 20, 100);
        feel.cell(1).bindRange(QStringLiteral("Swing"), cells.glob(seq.swings[at]), 50, 75);
        // Mode 2 (live) has no step pages.
        if (mode != 2)
            stepPages(feel.chips(), mode);
        feel.finish();

        SeqLine& time = *controls.time;
        time.cell(0).bindNames(QStringLiteral("Time"), cells.glob(seq.times[at]), names(divisions()));
        time.cell(1).bindTempo(cells.tempo(seq.tempos[at]));
        time.finish();
    }

    // The four 16-step pages; a page's dot is lit when the mode's grid holds data there.
    void stepPages(DovrelDottedChips& chips, int mode)
    {
        DovrelPageController* ctl = &page;
        const DovrelUsr& record = page.pattern();
        std::vector<bool> dots;
        // One dot per step page; drum mode asks the drum data, every other mode here the key-step
        // data.
        for (int stepPage = 0; stepPage < dovrel_pattern::stepPageCount; ++stepPage)
            dots.push_back(mode == 0 ? dovrel_pattern::drumPageHasData(record, stepPage)
                                     : dovrel_pattern::keyStepPageHasData(record, stepPage));
        chips.setShape(SelChip::Shape::StepPage);
        // The shown page is clamped to 0..3 to match the four labels; picking one stores it and
        // rebuilds.
        chips.bind({}, {QStringLiteral("1-16"), QStringLiteral("17-32"), QStringLiteral("33-48"), QStringLiteral("49-64")},
                   std::clamp(page.stepPage, 0, 3), dots, [ctl](int stepPage) {
                       ctl->stepPage = stepPage;
                       ctl->changed();
                   });
    }

    void drumBody()
    {
        DovrelPageController* ctl = &page;
        // The drum track shown is the current drum track from the globals.
        const int t = currentDrumTrack(page.glob);
        DovrelSeqDrum& track = page.pattern().drums[static_cast<std::size_t>(t)];
        SeqLine& note = rows.keyed(QStringLiteral("drumNote")).custom<SeqLine>();
        note.cell(0).bindValue(QStringLiteral("Note"), cells.usr(track.note));
        // The name beside the note is worked out from the stored note byte.
        note.name(dovrel_pattern::drumNoteName(track.note.value));
        note.cell(1).bindNames(QStringLiteral("Channel"), cells.usr(track.channel), names(drumChannels()));
        note.finish();
        // The factory connects the grid's step and track taps to the controller when it makes the
        // grid.
        auto& grid = rows.custom<DovrelDrumGrid>([ctl](QWidget* parent) {
            auto* made = new DovrelDrumGrid(parent);
            QObject::connect(made, &DovrelDrumGrid::stepTapped, ctl, &DovrelPageController::tapDrum);
            QObject::connect(made, &DovrelDrumGrid::trackTapped, ctl, &DovrelPageController::setDrumTrack);
            return made;
        });
        // The grid is given the pattern every pass; it repaints only when its rows change.
        grid.setPattern(page.pattern(), t, page.stepPage);
    }

    void keyBody()
    {
        DovrelPageController* ctl = &page;
        // The stored key range is clamped to 0..4.
        const int k = std::clamp(page.keyRange, 0, 4);
        QStringList ranges;
        for (const dovrel_pattern::KeyRange& range : dovrel_pattern::keyRanges)
            ranges.append(dovrel_pattern::keyNoteName(range.start + 12) + QStringLiteral("–") +
                          dovrel_pattern::keyNoteName(range.end - 1 + 12));
        std::vector<bool> dots;
        for (int range = 0; range < static_cast<int>(dovrel_pattern::keyRanges.size()); ++range)
            dots.push_back(dovrel_pattern::keyNotePageHasData(page.pattern(), range));
        rows.keyed(QStringLiteral("keyRanges"))
            .custom<DovrelDottedChips>()
            .bind(QStringLiteral("Notes"), ranges, k, dots, [ctl](int range) {
                ctl->keyRange = range;
                ctl->changed();
            });
        auto& grid = rows.custom<DovrelKeyGrid>([ctl](QWidget* parent) {
            auto* made = new DovrelKeyGrid(parent);
            QObject::connect(made, &DovrelKeyGrid::stepTapped, ctl, &DovrelPageController::tapKey);
            return made;
        });
        grid.setPattern(page.pattern(), k, page.stepPage);
    }

    void liveBody()
    {
        DovrelPageController* ctl = &page;
        rows.sectionLabel(QStringLiteral("LIVE BUFFER (read-only)"));
        rows.custom<DimNote>().setText(QStringLiteral(
            "Live patterns are filled by MIDI import or recorded on the device. Each lit cell is a step holding notes."));
        rows.custom<LiveGridRow>().grid->setPattern(page.pattern());
        LiveFooter& footer = rows.custom<LiveFooter>();
        // The count is out of 256 live steps.
        footer.count->setText(QStringLiteral("%1 / 256 steps used").arg(dovrel_pattern::liveStepsUsed(page.pattern())));
        // Clearing earlier connections keeps a footer reused across rebuilds from running
        // clearLiveBuffer more than once per click.
        QObject::disconnect(footer.clear, &QPushButton::clicked, nullptr, nullptr);
        QObject::connect(footer.clear, &QPushButton::clicked, ctl, [ctl] { ctl->clearLiveBuffer(); });
    }

    void patchBody()
    {
        DovrelPageController* ctl = &page;
        rows.sectionLabel(QStringLiteral("SOUND PATCH"));
        // Built once; entry 0 is the placeholder, so patch names start at index 1 of the list that
        // page.patchIndex and choosePatch use.
        static const QStringList items = QStringList{QStringLiteral("— Select —")} + DovrelPageController::patchNames();
        rows.dropdown().bind(QStringLiteral("ROM"), page.patchIndex, namedOptions(items),
                             [ctl](int choice) { ctl->choosePatch(choice); });
        rows.custom<DimNote>().setText(QStringLiteral("Selecting a patch streams its .syx to the device immediately."));
        rows.divider();
        rows.sectionLabel(QStringLiteral("CUSTOM"));
        rows.keyed(QStringLiteral("importSyx"))
            .custom<LeftButtonRow>()
            .bind(IconKind::AudioFile, QStringLiteral("Import .syx…"), true, ctl, [ctl] { ctl->importSyx(); });
    }

    RowColumn::Pass& rows;
    DovrelDesktopPage& view;
    DovrelPageController& page;
    PageCells cells;
};

} // namespace

// The Sections object lives only for this call.
void describeDovrelSection(RowColumn::Pass& rows, DovrelDesktopPage& view, int section)
{
    Sections(rows, view).describe(section);
}

} // namespace quirrel
