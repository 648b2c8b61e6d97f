#include "desktop/pages/dovrel/dovrel_desktop_page.h"

#include "core/devices/dovrel/dovrel_seq_edits.h"
#include "desktop/pages/dovrel/dovrel_bank_chips.h"
#include "desktop/pages/dovrel/dovrel_colour_dialog.h"
#include "desktop/pages/dovrel/dovrel_seq_grids.h"
#include "core/devices/dovrel/dovrel_pattern.h"
#include "desktop/pages/page_rows.h"
#include "desktop/theme.h"
#include "desktop/widgets/busy_spinner.h"
#include "desktop/widgets/icons.h"
#include "desktop/widgets/switch.h"
#include "desktop/widgets/sysex_field.h"

#include <QHBoxLayout>
#include <QFontMetrics>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <array>
#include <bitset>

namespace quirrel {

namespace {

using namespace dovrel_values;

const QStringList sectionNames{
    QStringLiteral("Global"),      QStringLiteral("Knobs"),  QStringLiteral("Pads"),
    QStringLiteral("Faders"),      QStringLiteral("Wheels"), QStringLiteral("Pedal"),
    QStringLiteral("Buttons"),     QStringLiteral("Arpeggiator"), QStringLiteral("Repeat"),
    QStringLiteral("Scale / Chord"), QStringLiteral("Sequencer"), QStringLiteral("Patch"),
};

// The model's label lists as the rows take them, made once per list.
const QStringList& names(Labels labels)
{
    // Keyed by start and length: several lists are leading parts of one table ("1".."4", "1".."8").
    static QHash<QPair<const void*, qsizetype>, QStringList> made;
    const QPair<const void*, qsizetype> key(labels.data(), static_cast<qsizetype>(labels.size()));
    auto it = made.find(key);
    if (it == made.end()) {
        QStringList list;
        for (const char* label : labels)
            list.append(QString::fromUtf8(label));
        it = made.insert(key, list);
    }
    return *it;
}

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
    bar.calibration = pad_profiles::DOVREL;
    bar.calibrationInBar = false; // the Pads section has its own button
    return bar;
}

// Which rows a button shows for its stored type byte.
struct ControlRows {
    QString value0, value1, value2; // empty: no row
    const QStringList* hint = nullptr;
    bool value0Enabled = true;
    bool sysex = false;
};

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
        return {{}, {}, {}, nullptr, true, true};
    default:
        return {QStringLiteral("CC"), QStringLiteral("Value1"), QStringLiteral("Value2")};
    }
}

// A line of text across the section, centred.
class NoteRow : public QWidget {
public:
    explicit NoteRow(QWidget* parent) : QWidget(parent), m_text(new QLabel(this))
    {
        m_text->setTextFormat(Qt::PlainText);
        m_text->setWordWrap(true);
        m_text->setAlignment(Qt::AlignCenter);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 24, 0, 8);
        layout->addWidget(m_text);
    }
    void bind(const QString& text, QRgb color)
    {
        m_text->setText(text);
        QPalette palette = m_text->palette();
        palette.setColor(QPalette::WindowText, QColor(color));
        m_text->setPalette(palette);
    }

private:
    QLabel* m_text;
};

// A centred spinner: the section's record is still being read.
class SpinnerRow : public QWidget {
public:
    explicit SpinnerRow(QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 32, 0, 32);
        layout->addStretch();
        layout->addWidget(new BusySpinner(this, QColor(accentColor), 28));
        layout->addStretch();
    }
};

// The primary pad's colour; a tap opens the colour dialog.
class TappableSwatch : public ColorSwatch {
public:
    using ColorSwatch::ColorSwatch;
    std::function<void()> onTap;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !onTap)
            return ColorSwatch::mousePressEvent(event);
        event->accept();
        auto tap = onTap; // the tap may rebuild the page
        tap();
    }
};

// Outlined buttons side by side at the left of their row ("Pad sensitivity…", "Import .syx…",
// "Import .mid" and "Export .mid").
class LeftButtonRow : public QWidget {
public:
    explicit LeftButtonRow(QWidget* parent) : QWidget(parent), m_layout(new QHBoxLayout(this))
    {
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->addStretch();
    }
    // Button index of the row (made the first time it is asked for).
    LeftButtonRow& bind(int index, IconKind icon, const QString& text, bool enabled, QObject* context,
                        std::function<void()> onTap)
    {
        while (static_cast<int>(m_buttons.size()) <= index) {
            m_buttons.push_back(new QPushButton(this));
            m_layout->insertWidget(m_layout->count() - 1, m_buttons.back());
            m_buttons.back()->setFixedHeight(rowHeight); // as high as the sequencer's dropdowns
            m_buttons.back()->show(); // the row may be shown already
        }
        QPushButton* button = m_buttons[static_cast<std::size_t>(index)];
        if (button->text() != text) {
            button->setIcon(makeIcon(icon, QColor(accentColor)));
            button->setText(text);
        }
        button->setEnabled(enabled);
        QObject::disconnect(button, &QPushButton::clicked, nullptr, nullptr);
        QObject::connect(button, &QPushButton::clicked, context, std::move(onTap));
        return *this;
    }
    LeftButtonRow& bind(IconKind icon, const QString& text, bool enabled, QObject* context, std::function<void()> onTap)
    {
        return bind(0, icon, text, enabled, context, std::move(onTap));
    }

private:
    static constexpr int rowHeight = 30;
    QHBoxLayout* m_layout;
    std::vector<QPushButton*> m_buttons;
};

// One line of the sequencer's compact controls: up to three label-and-dropdown cells side by
// side, a dim note name after the first where a line has one, and chips with data dots at its
// end. A pass binds what the line shows, then finish() hides the rest.
class SeqLine : public QWidget {
public:
    static constexpr int cellCount = 3;

    explicit SeqLine(QWidget* parent) : QWidget(parent), m_name(new QLabel(this)), m_chips(new DovrelDottedChips(this))
    {
        for (DropdownRow*& cell : m_cells)
            cell = new DropdownRow(RowSplit::Compact, this);
        m_name->setTextFormat(Qt::PlainText);
        m_name->setObjectName(QStringLiteral("dimText"));
        QFont small = m_name->font();
        small.setPixelSize(11);
        m_name->setFont(small);
        m_name->setMinimumWidth(QFontMetrics(small).horizontalAdvance(QStringLiteral("C# (-1)")));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        layout->addWidget(m_cells[0]);
        layout->addWidget(m_name);
        layout->addWidget(m_cells[1]);
        layout->addWidget(m_cells[2]);
        layout->addWidget(m_chips);
        layout->addStretch(1);
    }
    DropdownRow& cell(int index)
    {
        m_used.set(static_cast<std::size_t>(index));
        return *m_cells[static_cast<std::size_t>(index)];
    }
    void name(const QString& text)
    {
        m_used.set(nameBit);
        m_name->setText(text);
    }
    DovrelDottedChips& chips()
    {
        m_used.set(chipsBit);
        return *m_chips;
    }
    void finish()
    {
        for (std::size_t i = 0; i < cellCount; ++i)
            m_cells[i]->setVisible(m_used.test(i));
        m_name->setVisible(m_used.test(nameBit));
        m_chips->setVisible(m_used.test(chipsBit));
        m_used.reset();
    }

private:
    static constexpr std::size_t nameBit = cellCount, chipsBit = cellCount + 1;
    std::array<DropdownRow*, cellCount> m_cells{};
    QLabel* m_name;
    DovrelDottedChips* m_chips;
    std::bitset<cellCount + 2> m_used;
};

// A dim line of small text at the left.
class DimNote : public QWidget {
public:
    explicit DimNote(QWidget* parent) : QWidget(parent), m_text(new QLabel(this))
    {
        m_text->setTextFormat(Qt::PlainText);
        m_text->setWordWrap(true);
        QFont small = m_text->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        m_text->setFont(small);
        QPalette palette = m_text->palette();
        palette.setColor(QPalette::WindowText, QColor(mutedTextColor));
        m_text->setPalette(palette);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 4);
        layout->addWidget(m_text);
    }
    void setText(const QString& text) { m_text->setText(text); }

private:
    QLabel* m_text;
};

// The live buffer's count of used steps and, at the right, "Clear".
class LiveFooter : public QWidget {
public:
    explicit LiveFooter(QWidget* parent) : QWidget(parent), count(new QLabel(this)), clear(new QPushButton(this))
    {
        count->setTextFormat(Qt::PlainText);
        clear->setText(QStringLiteral("Clear"));
        QPalette palette = clear->palette();
        palette.setColor(QPalette::ButtonText, QColor(errorColor));
        clear->setPalette(palette);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 4, 0, 4);
        layout->addWidget(count);
        layout->addStretch();
        layout->addWidget(clear);
    }
    QLabel* count;
    QPushButton* clear;
};

// The live grid, scrolling sideways when the panel is narrower than it.
class LiveGridRow : public QScrollArea {
public:
    explicit LiveGridRow(QWidget* parent) : QScrollArea(parent), grid(new DovrelLiveGrid)
    {
        setFrameShape(QFrame::NoFrame);
        setWidget(grid);
        setWidgetResizable(false);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFixedHeight(grid->sizeHint().height() + 16);
    }
    DovrelLiveGrid* grid;
};

// The sequencer's controls above the grid: the MIDI file buttons, then three lines of compact
// dropdowns, a little closer together than the section's rows.
class SeqControls : public QWidget {
public:
    explicit SeqControls(QWidget* parent)
        : QWidget(parent), files(new LeftButtonRow(this)), choice(new SeqLine(this)), feel(new SeqLine(this)),
          time(new SeqLine(this))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        for (QWidget* line : {static_cast<QWidget*>(files), static_cast<QWidget*>(choice),
                              static_cast<QWidget*>(feel), static_cast<QWidget*>(time)})
            layout->addWidget(line);
    }
    LeftButtonRow* files;
    SeqLine* choice;
    SeqLine* feel;
    SeqLine* time;
};

// What each banked group shows of its chips.
struct BankLook {
    int columns; // 0: a wrapping row
    QSize chip;
};

BankLook bankLook(DovrelGroup group)
{
    if (group == DovrelGroup::pads)
        return {8, {40, 25}};
    return {0, {34, 30}};
}

template <class Record>
using FieldOf = AddrUnsigned8Data& (*)(Record&);

class Sections {
public:
    Sections(RowColumn::Pass& rows, DovrelDesktopPage& view)
        : rows(rows), view(view), page(view.page()), cells(page)
    {
    }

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
        switch (page.recordState(page.presetIndex())) {
        case RecordState::Loaded:
            return (this->*body)();
        case RecordState::Failed: {
            rows.custom<NoteRow>().bind(QStringLiteral("Failed to read preset config"), errorColor);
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
        chord.write = [ctl, chordCell = &shift.chord, chordType] {
            ctl->wGlob8(*chordCell);
            chordType->value = 0;
            ctl->wGlob8(*chordType);
            ctl->changed();
        };
        rows.dropdown().bindNames(QStringLiteral("Chord"), chord, names(chords()));
        rows.dropdown().bindNames(QStringLiteral("Chord Type"), cells.glob(shift.chordType),
                                  names(chordTypes(shift.chord.value)));
    }

    void wheelsBody()
    {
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
        const int shown = std::clamp(page.button, 0, DovrelLayout::buttonCount - 1);
        rows.chips().bind({QStringLiteral("Left"), QStringLiteral("Right")}, shown,
                          [ctl](int i) {
                              ctl->button = i;
                              ctl->changed();
                          },
                          SelChip::Shape::Wide);
        rows.divider();
        DovrelBtn& button = page.preset().buttons[static_cast<std::size_t>(shown)];
        ctrlEditor(button, shown == 0 ? QStringLiteral("LEFT BUTTON") : QStringLiteral("RIGHT BUTTON"),
                   QStringLiteral("btn-%1").arg(shown));
    }

    // One button's editor: its type picks the value rows, their labels and the SysEx field.
    void ctrlEditor(DovrelBtn& control, const QString& title, const QString& key)
    {
        rows.sectionLabel(title);
        rows.dropdown().bindNames(QStringLiteral("Type"), cells.usr(control.type), names(controlTypes()));
        rows.keyed(QStringLiteral("channel")).dropdown().bindChannel(cells.usr(control.channel));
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
        DovrelPageController* ctl = &page;
        DovrelSelection& selection = page.selection(group);
        keepInShownBank(selection, page.glob, group);
        rows.chips().bind(names(banks()), shownBank(page.glob, group),
                          [ctl, group](int bank) { ctl->chooseBank(group, bank); }, SelChip::Shape::Wide);
        const BankLook look = bankLook(group);
        rows.custom<DovrelBankChips>().bind(
            bankControl(page.glob, group, 0), groupShape(group).perBank, look.columns, look.chip, selection,
            [ctl, group](int control, Qt::KeyboardModifiers keys) {
                ctl->selectControl(group, control, SelectModifiers::from(keys));
            });
        rows.keyed(QStringLiteral("multiHint")).hint().bind(multiHint(selection));
        rows.divider();
        return selection;
    }

    // A batch row's edit: it shows the primary's cell; a choice goes to every selected control.
    template <class Record, std::size_t N>
    CellEdit batchCell(DovrelGroup group, std::array<Record, N>& records, int primary, FieldOf<Record> field,
                       bool enabled = true)
    {
        DovrelPageController* ctl = &page;
        CellEdit edit;
        edit.value = field(records[static_cast<std::size_t>(primary)]).value;
        edit.store = [ctl, group, list = &records, field](std::int64_t value) {
            ctl->batch(group, *list, field, value);
            ctl->changed();
        };
        edit.write = [] {}; // done by store: one write per selected control
        edit.enabled = enabled;
        return edit;
    }

    void knobsBody()
    {
        const DovrelSelection& selection = bankHead(DovrelGroup::knobs);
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
        const std::int64_t type = knob.type.value;
        const bool cw = type == 3;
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
        const std::int64_t type = pad.type.value;
        const ControlRows shown = controlRows(type);
        const bool sysex = type == 5 || type == 6;
        if (!sysex) {
            rows.keyed(QStringLiteral("value0"))
                .dropdown()
                .bindValue(shown.value0,
                           batchCell<DovrelPad>(group, pads, p, [](DovrelPad& r) -> auto& { return r.values[0]; },
                                                type != 4));
            if (shown.hint)
                rows.keyed(QStringLiteral("hint0")).hint().bind(nameOfValue(*shown.hint, pad.values[0].value));
        }
        if (!sysex && type != 4) {
            rows.keyed(QStringLiteral("value1"))
                .dropdown()
                .bindValue(shown.value1,
                           batchCell<DovrelPad>(group, pads, p, [](DovrelPad& r) -> auto& { return r.values[1]; }));
            rows.keyed(QStringLiteral("value2"))
                .dropdown()
                .bindValue(shown.value2,
                           batchCell<DovrelPad>(group, pads, p, [](DovrelPad& r) -> auto& { return r.values[2]; }));
        }
        rows.sectionLabel(QStringLiteral("COLOR"));
        TappableSwatch& swatch = rows.custom<TappableSwatch>();
        swatch.bind(pad.color[0].value, pad.color[1].value, pad.color[2].value);
        DovrelDesktopPage* shell = &view;
        swatch.onTap = [shell] { shell->pickColour(); };
        rows.keyed(QStringLiteral("led"))
            .dropdown()
            .bindValue(QStringLiteral("LED"), batchCell<DovrelPad>(group, pads, p, [](DovrelPad& r) -> auto& { return r.led; }),
                       255);
        if (sysex) {
            DovrelPageController* ctl = &page;
            rows.keyed(QStringLiteral("sysex"))
                .sysex()
                .bind(QStringLiteral("pad-%1").arg(p), pad.sys.length.value, pad.sys.bytes,
                      [ctl](int, const Bytes& bytes) { ctl->wPadSys(bytes); });
        }
        rows.divider();
        rows.keyed(QStringLiteral("sensitivity"))
            .custom<LeftButtonRow>()
            .bind(IconKind::Tune, QStringLiteral("Pad sensitivity…"), !page.loading(), shell,
                  [shell] { shell->calibrate(); });
    }

    void sequencerBody()
    {
        DovrelPageController* ctl = &page;
        const int p = page.patternIndex();
        switch (page.recordState(p)) {
        case RecordState::Loaded:
            break;
        case RecordState::Failed:
            rows.custom<NoteRow>().bind(QStringLiteral("Failed to read this pattern’s data."), errorColor);
            rows.button(QStringLiteral("Retry"), QIcon(), [ctl] { ctl->retryPattern(); });
            return;
        default:
            rows.custom<SpinnerRow>();
            // After this build, so a build inside a read's start does not start another.
            QTimer::singleShot(0, ctl, [ctl] { ctl->ensurePattern(); });
            return;
        }
        DovrelSeq& seq = page.glob.seq;
        const std::size_t at = static_cast<std::size_t>(p);
        const int mode = patternModeOf(page.glob, p);
        SeqControls& controls = rows.keyed(QStringLiteral("seqControls")).custom<SeqControls>();
        controls.files->bind(0, IconKind::AudioFile, QStringLiteral("Import .mid"), true, ctl, [ctl] { ctl->importMid(); })
            .bind(1, IconKind::Save, QStringLiteral("Export .mid"), true, ctl, [ctl] { ctl->exportMid(); });

        SeqLine& choice = *controls.choice;
        choice.cell(0).bindNames(QStringLiteral("Mode"), cells.glob(seq.modes[at]), names(patternModes()));
        choice.cell(1).bind(QStringLiteral("Pattern"), p, namedOptions(names(patterns())),
                            [ctl](int pattern) { ctl->choosePattern(pattern); });
        if (mode == 0)
            choice.cell(2).bind(QStringLiteral("Group"), currentDrumTrack(page.glob), namedOptions(names(drumTracks())),
                                [ctl](int track) { ctl->setDrumTrack(track); });
        choice.finish();

        SeqLine& feel = *controls.feel;
        feel.cell(0).bindRange(QStringLiteral("Gate"), cells.glob(seq.gates[at]), 20, 100);
        feel.cell(1).bindRange(QStringLiteral("Swing"), cells.glob(seq.swings[at]), 50, 75);
        if (mode != 2)
            stepPages(feel.chips(), mode);
        feel.finish();

        SeqLine& time = *controls.time;
        time.cell(0).bindNames(QStringLiteral("Time"), cells.glob(seq.times[at]), names(divisions()));
        time.cell(1).bindTempo(cells.tempo(seq.tempos[at]));
        time.finish();
        rows.divider();
        if (mode == 0)
            drumBody();
        else if (mode == 1)
            keyBody();
        else
            liveBody();
    }

    // The four 16-step pages; a page's dot is lit when the mode's grid holds data there.
    void stepPages(DovrelDottedChips& chips, int mode)
    {
        DovrelPageController* ctl = &page;
        const DovrelUsr& record = page.pattern();
        std::vector<bool> dots;
        for (int stepPage = 0; stepPage < dovrel_pattern::stepPageCount; ++stepPage)
            dots.push_back(mode == 0 ? dovrel_pattern::drumPageHasData(record, stepPage)
                                     : dovrel_pattern::keyStepPageHasData(record, stepPage));
        chips.setShape(SelChip::Shape::StepPage);
        chips.bind({}, {QStringLiteral("1-16"), QStringLiteral("17-32"), QStringLiteral("33-48"), QStringLiteral("49-64")},
                   std::clamp(page.stepPage, 0, 3), dots, [ctl](int stepPage) {
                       ctl->stepPage = stepPage;
                       ctl->changed();
                   });
    }

    void drumBody()
    {
        DovrelPageController* ctl = &page;
        const int t = currentDrumTrack(page.glob);
        DovrelSeqDrum& track = page.pattern().drums[static_cast<std::size_t>(t)];
        SeqLine& note = rows.keyed(QStringLiteral("drumNote")).custom<SeqLine>();
        note.cell(0).bindValue(QStringLiteral("Note"), cells.usr(track.note));
        note.name(dovrel_pattern::drumNoteName(track.note.value));
        note.cell(1).bindNames(QStringLiteral("Channel"), cells.usr(track.channel), names(drumChannels()));
        note.finish();
        auto& grid = rows.custom<DovrelDrumGrid>([ctl](QWidget* parent) {
            auto* made = new DovrelDrumGrid(parent);
            QObject::connect(made, &DovrelDrumGrid::stepTapped, ctl, &DovrelPageController::tapDrum);
            QObject::connect(made, &DovrelDrumGrid::trackTapped, ctl, &DovrelPageController::setDrumTrack);
            return made;
        });
        grid.setPattern(page.pattern(), t, page.stepPage);
    }

    void keyBody()
    {
        DovrelPageController* ctl = &page;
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
        footer.count->setText(QStringLiteral("%1 / 256 steps used").arg(dovrel_pattern::liveStepsUsed(page.pattern())));
        QObject::disconnect(footer.clear, &QPushButton::clicked, nullptr, nullptr);
        QObject::connect(footer.clear, &QPushButton::clicked, ctl, [ctl] { ctl->clearLiveBuffer(); });
    }

    void patchBody()
    {
        DovrelPageController* ctl = &page;
        rows.sectionLabel(QStringLiteral("SOUND PATCH"));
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
    m_dashboard->followSection([this] { return page().section(); }, [this](int i) { page().selectSection(i); });
    return m_dashboard;
}

void DovrelDesktopPage::applyScreen()
{
    m_dashboard->apply();
}

void DovrelDesktopPage::describeSection(RowColumn::Pass& rows, int section)
{
    Sections(rows, *this).describe(section);
}

QCoro::Task<void> DovrelDesktopPage::pickColour()
{
    const QPointer<DovrelDesktopPage> self(this);
    DovrelPageController& ctl = page();
    const DovrelSelection& pads = ctl.selection(DovrelGroup::pads);
    const std::uint32_t start = padColour(ctl.preset().pads[static_cast<std::size_t>(pads.primary)]);
    const std::optional<std::uint32_t> chosen = co_await pickPadColour(this, start);
    if (!self || !chosen || ctl.disposed())
        co_return;
    ctl.setPadColour(*chosen);
}

} // namespace quirrel
