/*
 * Builds the pad controller's editing screen. The top line holds a SELECTORS panel with pad,
 * encoder and button pickers, the GLOBAL settings and a MIDI monitor; the PADS, ENCODERS and
 * BUTTONS editors sit below. Selections live in the page's selection, and applyScreen describes
 * the selectors first and the editors last, so each editor reads the selection just shown. Which
 * pad record a grid cell edits depends on the global pad bank, octave and transpose, all combined
 * by padIndex. Edits are written to the device through the controller's write calls, and
 * chooseOctave keeps octave and transpose consistent.
 */
#include "desktop/pages/pads/zarn_pad_desktop_page.h"

#include "desktop/pages/pads/pad_menus.h"
#include "desktop/widgets/midi_monitor_panel.h"
#include "desktop/widgets/pad_grid.h"
#include "desktop/widgets/row_column.h"
#include "desktop/widgets/switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace quirrel {

namespace zarn_pad {

int padIndex(const ZarnPadGlobData& glob, int cell)
{
    // m is the physical pad of the cell after clamping to 0..15.
    const std::int64_t m = gridOrder[static_cast<std::size_t>(std::clamp(cell, 0, 15))];
    // Bank B maps to record 112 + m. Bank A walks 16 records per octave, shifted by transpose:
    // octave 3, transpose -2 and m 5 give 48 + 5 - 2 = 51.
    const std::int64_t i = glob.padBank.value != 0 ? m + 112 : glob.octave.value * 16 + m + glob.transpose.value;
    // With octaves 1..5 and transpose -16..16, bank A stays within 0..111, and octaves 0 and 6
    // hold transpose at 0 (96 + 15 = 111 at most), so bank A never reaches bank B's 112. The clamp
    // covers stored values outside those ranges.
    return static_cast<int>(std::clamp<std::int64_t>(i, 0, ZarnPadLayout::padCount - 1));
}

TypeRows padTypeRows(std::int64_t type)
{
    const QStringList* notes = &noteNames();
    const QStringList* ccs = &ccNames();
    switch (type) {
    case 0: return {true, QStringLiteral("Note"), QStringLiteral("Min"), QStringLiteral("Max"), notes, false};
    case 1: return {true, QStringLiteral("CC"), QStringLiteral("Value1"), QStringLiteral("Value2"), ccs, false};
    case 2: return {true, QStringLiteral("CC"), QStringLiteral("Up"), QStringLiteral("Down"), ccs, false};
    case 3: return {true, QStringLiteral("LSB"), QStringLiteral("MSB"), QStringLiteral("Program"), nullptr, false};
    case 4: return {false, QStringLiteral("Note"), {}, {}, notes, false};
    case 5:
    case 6: return {true, {}, {}, {}, nullptr, true};
    default: return {false, {}, {}, {}, nullptr, false};
    }
}

TypeRows buttonTypeRows(std::int64_t type)
{
    switch (type) {
    case 0:
    case 1:
    case 2: return {true, QStringLiteral("CC"), QStringLiteral("Value1"), QStringLiteral("Value2"), &ccNames(), false};
    case 3: return {true, QStringLiteral("LSB"), QStringLiteral("MSB"), QStringLiteral("Program"), nullptr, false};
    case 4: return {false, {}, {}, {}, nullptr, true};
    case 5: return {true, QStringLiteral("Note"), {}, {}, &noteNames(), false};
    default: return {false, {}, {}, {}, nullptr, false};
    }
}

} // namespace zarn_pad

namespace {

const QStringList& padTypeNames()
{
    static const QStringList names{"Note", "CC Toggle", "Momentary", "Program", "MCP", "Custom", "Comb-MCP"};
    return names;
}
const QStringList& buttonNames()
{
    static const QStringList names{"Left", "Right", "Play", "Stop", "Record"};
    return names;
}
const QStringList& octaveNames()
{
    // Labels 1..7 stand for stored octaves 0..6.
    static const QStringList names = numberLabels(1, 7);
    return names;
}
// The octaves whose "Transpose" is hidden and forced to 0.
bool octaveAtEnd(std::int64_t octave)
{
    // 0 and 6 are the first and last entries of octaveNames.
    return octave == 0 || octave == 6;
}

// "Bank" and a two-segment selector.
class BankRow : public QWidget {
public:
    // The chip set takes the width the label leaves, and the 4-pixel bottom margin separates it
    // from the next row.
    explicit BankRow(QWidget* parent) : QWidget(parent), chips(new ChipSet(this))
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 4);
        layout->addWidget(new QLabel(QStringLiteral("Bank"), this));
        layout->addWidget(chips, 1);
    }
    ChipSet* chips;
};

using namespace pad_screen;

} // namespace

ZarnPadDesktopPage::ZarnPadDesktopPage(MidiPort port, DesktopFilterDevice row, MidiPortService& ports,
                                       QWidget* parent)
    : PageView(std::make_unique<ZarnPadPageController>(ports, std::move(port), std::move(row)), zarnPadBar(), parent)
{
}

QWidget* ZarnPadDesktopPage::createSelectors()
{
    // Created without a parent; createScreen hands it straight to scrolling.
    auto* content = new QWidget;
    auto* columns = new QHBoxLayout(content);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(16);
    // The pad, encoder and button pickers share the width 3:3:2, each aligned to the top instead
    // of filling the height.
    const std::pair<RowColumn**, int> parts[] = {{&m_padSelector, 3}, {&m_encoderSelector, 3}, {&m_buttonSelector, 2}};
    for (const auto& [column, share] : parts) {
        *column = new RowColumn(content);
        columns->addWidget(*column, share, Qt::AlignTop);
    }
    return content;
}

QWidget* ZarnPadDesktopPage::createScreen()
{
    auto* screen = new QWidget(this);
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);

    auto* selectors = new Panel(PanelTitle::Wrapped, screen);
    selectors->setTitle(QStringLiteral("SELECTORS"));
    // The three selector columns scroll together as one content widget.
    selectors->setBody(scrolling(createSelectors(), selectors));
    // The calibration button is optional; without it the panel has no trailing button.
    if (QToolButton* tune = calibrationButton()) {
        tune->setToolTip(QStringLiteral("Pad calibration"));
        selectors->setTrailing(tune);
        tune->show();
    }
    auto* global = scrollingPanel(QStringLiteral("GLOBAL"), m_globalRows, screen);
    auto* monitorPanel = new MidiMonitorPanel(*monitor(), PanelTitle::Wrapped, screen);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    // The top line splits 6:3:4, the bottom line gives the three editors equal width, and both
    // lines get equal height.
    top->addWidget(selectors, 6);
    top->addWidget(global, 3);
    top->addWidget(monitorPanel, 4);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(12);
    auto* pads = scrollingPanel(QStringLiteral("PADS"), m_padRows, screen);
    auto* encoders = scrollingPanel(QStringLiteral("ENCODERS"), m_encoderRows, screen);
    auto* buttons = scrollingPanel(QStringLiteral("BUTTONS"), m_buttonRows, screen);
    for (Panel* panel : {pads, encoders, buttons})
        bottom->addWidget(panel, 1);

    layout->addLayout(top, 1);
    layout->addLayout(bottom, 1);
    // Kept in the order selectors, global, monitor, pads, encoders, buttons.
    m_panels = {selectors, global, monitorPanel, pads, encoders, buttons};
    return screen;
}

void ZarnPadDesktopPage::applyScreen()
{
    // Selectors come before editors, and each column gets its own pass, which ends before the next
    // begins.
    const std::pair<RowColumn*, void (ZarnPadDesktopPage::*)(RowColumn::Pass&)> parts[] = {
        {m_padSelector, &ZarnPadDesktopPage::describePadSelector},
        {m_encoderSelector, &ZarnPadDesktopPage::describeEncoderSelector},
        {m_buttonSelector, &ZarnPadDesktopPage::describeButtonSelector},
        {m_globalRows, &ZarnPadDesktopPage::describeGlobal},
        {m_padRows, &ZarnPadDesktopPage::describePad},
        {m_encoderRows, &ZarnPadDesktopPage::describeEncoder},
        {m_buttonRows, &ZarnPadDesktopPage::describeButton},
    };
    for (const auto& [column, describe] : parts) {
        RowColumn::Pass pass(*column);
        (this->*describe)(pass);
    }
}

void ZarnPadDesktopPage::describePadSelector(RowColumn::Pass& rows)
{
    ZarnPadPageController& c = page();
    rows.sectionLabel(QStringLiteral("PADS"));
    // Bank A stands for a stored 0 and B for any non-zero value; a click stores the index and
    // writes the global byte at once.
    rows.custom<BankRow>().chips->bind(
        {QStringLiteral("A"), QStringLiteral("B")}, c.glob.padBank.value != 0 ? 1 : 0,
        [&c](int bank) {
            setCellValue(c.glob.padBank, bank, [&c] { c.changed(); });
            c.wGlob8(c.glob.padBank);
        },
        SelChip::Shape::Wide);

    // Each cell shows its physical pad number and the colour of the record padIndex picks, so the
    // grid follows bank, octave and transpose.
    std::vector<PadGrid::Cell> cells;
    const auto& pads = c.preset().pads;
    for (int cell = 0; cell < 16; ++cell) {
        const auto& rgb = pads[static_cast<std::size_t>(zarn_pad::padIndex(c.glob, cell))].rgb;
        cells.push_back({QString::number(zarn_pad::gridOrder[static_cast<std::size_t>(cell)] + 1),
                         QColor(rgb[0].byte(), rgb[1].byte(), rgb[2].byte())});
    }
    m_padGrid = &rows.custom<PadGrid>();
    // Four cells per row; a click only changes the page's selection and signals a change.
    m_padGrid->bind(std::move(cells), 4, selection.padCell, [this](int cell) {
        selection.padCell = cell;
        controller().changed();
    });
}

void ZarnPadDesktopPage::describeEncoderSelector(RowColumn::Pass& rows)
{
    rows.sectionLabel(QStringLiteral("ENCODERS"));
    rows.custom<BankRow>().chips->bind(
        {QStringLiteral("1-8"), QStringLiteral("9-16")}, selection.encoderBank,
        [this](int bank) {
            selection.encoderBank = bank;
            selection.encoder = 8 * bank;
            controller().changed();
        },
        SelChip::Shape::Wide);
    // Encoder chips are relative to the bank: with encoder 11 in bank 1, first is 8, so chip 3 is
    // selected and labelled "12".
    const int first = 8 * selection.encoderBank;
    rows.chips().bind(
        numberLabels(first + 1, 8), selection.encoder - first,
        [this, first](int i) {
            selection.encoder = first + i;
            controller().changed();
        },
        SelChip::Shape::Circle, 4);
}

void ZarnPadDesktopPage::describeButtonSelector(RowColumn::Pass& rows)
{
    rows.sectionLabel(QStringLiteral("BUTTONS"));
    ChipSet& buttons = rows.chips();
    buttons.bind(
        buttonNames(), selection.button,
        [this](int button) {
            selection.button = button;
            controller().changed();
        },
        SelChip::Shape::Wide, 1);
    // Full-width buttons, one above the other.
    for (int i = 0; i < buttons.count(); ++i)
        buttons.chip(i)->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ZarnPadDesktopPage::chooseOctave(int octave)
{
    ZarnPadPageController& c = page();
    // The octave is set directly and the transpose cleared before changed(), so both hold their
    // new values when the change is reported; the device writes follow.
    c.glob.octave.value = octave;
    // At octave 0 or 6 transpose is forced to 0, matching describeGlobal, which hides its row
    // there.
    if (octaveAtEnd(octave))
        c.glob.transpose.value = 0;
    c.changed();
    c.wGlob8(c.glob.octave);
    if (octaveAtEnd(octave))
        c.wGlob8(c.glob.transpose); // also when it was 0 already
}

void ZarnPadDesktopPage::describeGlobal(RowColumn::Pass& rows)
{
    ZarnPadPageController& c = page();
    const PageCells cells(c);
    auto& g = c.glob;
    // Every global row uses the Halves split.
    const auto row = [&rows](const char* key) -> DropdownRow& {
        return rows.keyed(QString::fromLatin1(key)).dropdown(RowSplit::Halves);
    };
    // Built once for the whole program.
    static const QStringList presets = presetNames(ZarnPadLayout::presetCount);
    row("preset").bindNames(QStringLiteral("Preset"), cells.glob(g.preset), presets);
    rows.gap(12);
    row("tempo").bindTempo(cells.tempo(g.tempo));
    row("swing").bindRange(QStringLiteral("Swing"), cells.glob(g.swing), 50, 75);
    // The shown octave is clamped to 0..6, and a choice goes through chooseOctave rather than a
    // plain cell, so transpose follows it.
    row("octave").bind(QStringLiteral("Octave"), clampShown(g.octave.value, 0, 6), namedOptions(octaveNames()),
                       [this](int octave) { chooseOctave(octave); });
    // The Transpose row, -16..16, appears only for octaves 1..5.
    if (!octaveAtEnd(g.octave.value))
        row("transpose").bindRange(QStringLiteral("Transpose"), cells.glob(g.transpose), -16, 16);
    // Pad curve and aftertouch are global cells on this controller.
    row("padCurve").bindNames(QStringLiteral("PadCurve"), cells.glob(g.padCurve), padCurveNames());
    bindCellSwitch(rows.keyed(QStringLiteral("aftertouch")).switchRow(), QStringLiteral("Pad AfterTouch"),
                   cells.glob(g.padAftertouch));
    rows.gap(16);
    row("time").bindNames(QStringLiteral("Time"), cells.glob(g.time), timeNames());
    bindCellSwitch(rows.keyed(QStringLiteral("sync")).switchRow(), QStringLiteral("Sync"), cells.glob(g.sync));
    bindCellSwitch(rows.keyed(QStringLiteral("latch")).switchRow(), QStringLiteral("Latch"), cells.glob(g.latch));
}

void ZarnPadDesktopPage::describePad(RowColumn::Pass& rows)
{
    ZarnPadPageController& c = page();
    const PageCells cells(c);
    // The edited record follows bank, octave and transpose, while the label shows the physical
    // pad.
    const int index = zarn_pad::padIndex(c.glob, selection.padCell);
    auto& pad = c.preset().pads[static_cast<std::size_t>(index)];
    rows.sectionLabel(QStringLiteral("PAD %1").arg(zarn_pad::gridOrder[static_cast<std::size_t>(selection.padCell)] + 1));
    rows.keyed(QStringLiteral("type")).dropdown(RowSplit::Halves).bindNames(QStringLiteral("Type"), cells.usr(pad.type),
                                                                          padTypeNames());
    TypeRows shown = zarn_pad::padTypeRows(pad.type.value);
    shown.emptyHint = EmptyHint::EmptyLine;
    // The typed rows use the same Halves split as the rest of this panel.
    shown.split = RowSplit::Halves;
    // No SysEx cells are passed here; the SysEx field is added at the end when shown.sysex is set.
    typedRows(rows, shown, pad.channel, pad.values, std::nullopt, {}, cells);

    rows.gap(8);
    colourRows(rows, pad.rgb, cells, RowSplit::Halves, [&c](const CellRgb& rgb) { c.wColor(rgb); });
    rows.gap(8);
    rows.keyed(QStringLiteral("softLed")).dropdown(RowSplit::Halves).bindValue(QStringLiteral("Soft LED"),
                                                                             cells.usr(pad.softLed), 255);
    if (shown.sysex)
        sysexField(rows, {pad.sys.length, pad.sys.bytes}, QStringLiteral("pad-%1").arg(index), cells);
}

void ZarnPadDesktopPage::describeEncoder(RowColumn::Pass& rows)
{
    ZarnPadPageController& c = page();
    const PageCells cells(c);
    // The selection is clamped to the 16 encoders.
    auto& enc = c.preset().encoders[static_cast<std::size_t>(std::clamp(selection.encoder, 0, 15))];
    rows.sectionLabel(QStringLiteral("KNOB %1").arg(selection.encoder + 1));
    rows.keyed(QStringLiteral("type")).dropdown(RowSplit::Halves).bindNames(QStringLiteral("Type"), cells.usr(enc.type),
                                                                          knobTypeNames());
    rows.keyed(QStringLiteral("channel")).dropdown(RowSplit::Halves).bindChannel(cells.usr(enc.channel));
    rows.keyed(QStringLiteral("curve")).dropdown(RowSplit::Halves).bindNames(QStringLiteral("Curve"),
                                                                           cells.usr(enc.curve), speedNames());
    const std::int64_t type = enc.type.value;
    // Types 0 and 3 add a CC row from values[0], and type 3 labels the two values Left and Right
    // instead of Min and Max.
    if (type == 0 || type == 3)
        valueWithHint(rows, QStringLiteral("CC"), enc.values[0], &ccNames(), cells, EmptyHint::EmptyLine,
                      RowSplit::Halves);
    const bool turns = type == 3;
    rows.keyed(QStringLiteral("value1")).dropdown(RowSplit::Halves).bindValue(turns ? QStringLiteral("Left") : QStringLiteral("Min"),
                                                                            cells.usr(enc.values[1]));
    rows.keyed(QStringLiteral("value2")).dropdown(RowSplit::Halves).bindValue(turns ? QStringLiteral("Right") : QStringLiteral("Max"),
                                                                            cells.usr(enc.values[2]));
}

void ZarnPadDesktopPage::describeButton(RowColumn::Pass& rows)
{
    ZarnPadPageController& c = page();
    const PageCells cells(c);
    // The selection is clamped to the buttons the layout has.
    const int index = std::clamp(selection.button, 0, ZarnPadLayout::buttonCount - 1);
    auto& button = c.preset().buttons[static_cast<std::size_t>(index)];
    // Selection 2 reads "PLAY BUTTON".
    rows.sectionLabel(buttonNames()[index].toUpper() + QStringLiteral(" BUTTON"));
    rows.keyed(QStringLiteral("type")).dropdown(RowSplit::Halves).bindNames(QStringLiteral("Type"),
                                                                          cells.usr(button.type), buttonTypeNames());
    TypeRows shown = zarn_pad::buttonTypeRows(button.type.value);
    shown.emptyHint = EmptyHint::EmptyLine;
    shown.split = RowSplit::Halves;
    typedRows(rows, shown, button.channel, button.values, std::nullopt, {}, cells);
    rows.keyed(QStringLiteral("ledMode")).dropdown(RowSplit::Halves).bindValue(QStringLiteral("LED Mode"),
                                                                             cells.usr(button.ledMode), 255);
    if (shown.sysex)
        sysexField(rows, {button.sys.length, button.sys.bytes}, QStringLiteral("btn-%1").arg(index), cells);
}

} // namespace quirrel
