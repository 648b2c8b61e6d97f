/*
 * Builds the single editing screen shared by the two small pad controllers, as one class template
 * instantiated for both. createScreen lays out four panels once, and applyScreen refills them from
 * the controller's current data: first the bank row and pad grid, then the selected pad's rows,
 * then the global rows. The selected grid cell lives only in the page. The pad record each cell
 * shows depends on that cell and on the bank read through the traits, so a bank change alters both
 * the grid and the PAD panel. Edits go back through the controller's write calls.
 */
#include "desktop/pages/pads/small_pad_desktop_page.h"

#include "desktop/pages/pads/pad_screen_parts.h"
#include "desktop/widgets/midi_monitor_panel.h"
#include "desktop/widgets/pad_grid.h"
#include "desktop/widgets/row_column.h"
#include "desktop/widgets/switch.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace quirrel {

namespace small_pad {

// Maps a pad's stored type to the labels of its rows. Cases 0 to 4 follow the order of
// padTypeNames, so 2 ("Momentary") calls its values Up and Down, and 3 ("Program") takes LSB, MSB
// and Program with no name list.
TypeRows padTypeRows(std::int64_t type)
{
    switch (type) {
    case 0: return {true, QStringLiteral("Note"), QStringLiteral("Min"), QStringLiteral("Max"), &noteNames()};
    case 1: return {true, QStringLiteral("CC"), QStringLiteral("Value1"), QStringLiteral("Value2"), &ccNames()};
    case 2: return {true, QStringLiteral("CC"), QStringLiteral("Up"), QStringLiteral("Down"), &ccNames()};
    case 3: return {true, QStringLiteral("LSB"), QStringLiteral("MSB"), QStringLiteral("Program"), nullptr};
    // Index 4 is "Custom": it has no labels or name list of its own and is the only case here
    // whose final flag is set.
    case 4: return {true, {}, {}, {}, nullptr, true};
    // A stored type outside 0..4 still gets rows, with its values left unlabelled rather than
    // hidden.
    default: {
        TypeRows rows;
        rows.unlabelled = true;
        return rows;
    }
    }
}

} // namespace small_pad

namespace {

using namespace pad_screen;

const QStringList& padTypeNames()
{
    // The order is the stored type value, 0..4, matching the cases of padTypeRows.
    static const QStringList names{"Note", "CC Toggle", "Momentary", "Program", "Custom"};
    return names;
}

const QStringList& padModeNames()
{
    // Index 0 stands for a map value of 0 and index 1 for any non-zero one; see describePadMode.
    static const QStringList names{"Pad", "Control"};
    return names;
}

const QStringList& functionNames()
{
    // Index i is stored as map value i + 1, since 0 marks a playing pad.
    static const QStringList names{"Note Repeat", "Rate +", "Rate -", "Swing +", "Swing -",
                                   "Pad Bank +",  "Pad Bank -", "Latch"};
    return names;
}

const QStringList& bankNames()
{
    // Built once from bankCount, so the labels run from 1 up to that count.
    static const QStringList names = numberLabels(1, small_pad::bankCount);
    return names;
}

// Fetches the row kept under this key in the current pass and uses it as a dropdown.
DropdownRow& row(RowColumn::Pass& rows, const char* key)
{
    return rows.keyed(QString::fromLatin1(key)).dropdown();
}

} // namespace

// The page owns its controller through PageView, and the traits pick the menu bar for this
// controller.
template <typename Controller>
SmallPadDesktopPage<Controller>::SmallPadDesktopPage(MidiPort port, DesktopFilterDevice row, MidiPortService& ports,
                                                     QWidget* parent)
    : PageView<Controller>(std::make_unique<Controller>(ports, std::move(port), std::move(row)), Traits::bar(), parent)
{
}

template <typename Controller>
int SmallPadDesktopPage<Controller>::bank()
{
    // Reads the bank byte wherever the traits keep it and clamps it to a valid bank, so a stored
    // value past the last bank shows the last one.
    return clampedIndex(Traits::bankCell(this->page()), small_pad::bankCount - 1);
}

template <typename Controller>
int SmallPadDesktopPage<Controller>::padRecordOf(int cell)
{
    // The cell is clamped to 0..15 and turned into a physical pad through gridOrder before the
    // bank picks the record, so an index outside the grid never reaches the table.
    return small_pad::padRecordOf(bank(), gridOrder[static_cast<std::size_t>(std::clamp(cell, 0, 15))]);
}

template <typename Controller>
QWidget* SmallPadDesktopPage<Controller>::createPads(QWidget* parent)
{
    auto* body = new QWidget(parent);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The bank dropdown keeps its own height above the grid, which takes all remaining space
    // through stretch 1.
    m_bank = new DropdownRow(RowSplit::LabelThird, body);
    layout->addWidget(m_bank);
    layout->addSpacing(8);
    // The grid takes the rest of the panel, its square cells as large as that space allows.
    m_grid = new PadGrid(PadGrid::Sizing::FitSquare, 6, body);
    layout->addWidget(m_grid, 1);
    return body;
}

template <typename Controller>
QWidget* SmallPadDesktopPage<Controller>::createScreen()
{
    auto* screen = new QWidget(this);
    auto* layout = new QHBoxLayout(screen);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);

    auto* pads = new Panel(PanelTitle::Wrapped, screen);
    pads->setTitle(QStringLiteral("PADS"));
    pads->setBody(createPads(pads));
    // The calibration button may be absent, in which case the panel has no trailing button.
    if (QToolButton* tune = this->calibrationButton()) {
        tune->setToolTip(QStringLiteral("Pad calibration"));
        pads->setTrailing(tune);
        tune->show();
    }
    auto* pad = scrollingPanel(QStringLiteral("PAD"), m_padRows, screen);
    auto* global = scrollingPanel(QStringLiteral("GLOBAL"), m_globalRows, screen);
    auto* monitorPanel = new MidiMonitorPanel(*this->monitor(), PanelTitle::Wrapped, screen);
    // Stretch 5:4:4:4 gives the pad grid the widest column.
    layout->addWidget(pads, 5);
    layout->addWidget(pad, 4);
    layout->addWidget(global, 4);
    layout->addWidget(monitorPanel, 4);
    // Kept in the order panels() documents: PADS, PAD, GLOBAL, MIDI MONITOR.
    m_panels = {pads, pad, global, monitorPanel};
    return screen;
}

template <typename Controller>
void SmallPadDesktopPage<Controller>::applyScreen()
{
    // The grid comes first; the PAD panel then reads the same selectedCell and bank.
    applyPads();
    {
        // The inner block ends the PAD pass before the GLOBAL pass starts.
        RowColumn::Pass pass(*m_padRows);
        describePad(pass);
    }
    RowColumn::Pass pass(*m_globalRows);
    describeGlobal(pass);
}

template <typename Controller>
void SmallPadDesktopPage<Controller>::applyPads()
{
    Controller& c = this->page();
    const PageCells cells(c);
    AddrBaseData& bankCell = Traits::bankCell(c);
    // The bank byte is edited as a user cell when it belongs to the preset and as a global cell
    // otherwise.
    m_bank->bindNames(QStringLiteral("Pad Bank"), Traits::bankInPreset ? cells.usr(bankCell) : cells.glob(bankCell),
                      bankNames());

    std::vector<PadGrid::Cell> shown;
    const auto& records = c.preset().pads;
    // Cell i is labelled with its physical pad number, gridOrder[i] + 1, and coloured with the RGB
    // bytes of that pad's record in the current bank.
    for (int cell = 0; cell < 16; ++cell) {
        const auto& rgb = records[static_cast<std::size_t>(padRecordOf(cell))].rgb;
        shown.push_back({QString::number(gridOrder[static_cast<std::size_t>(cell)] + 1),
                         QColor(rgb[0].byte(), rgb[1].byte(), rgb[2].byte())});
    }
    // The grid is laid out four cells per row. A click only changes the page's selection and
    // signals a change; nothing is written to the device.
    m_grid->bind(std::move(shown), 4, selectedCell, [this](int cell) {
        selectedCell = cell;
        this->controller().changed();
    });
}

template <typename Controller>
void SmallPadDesktopPage<Controller>::describePadMode(RowColumn::Pass& rows, AddrBaseData& map,
                                                      const PageCells& cells)
{
    // The controller and the map byte are captured by pointer, since the callbacks run after this
    // pass ends.
    Controller* c = &this->page();
    AddrBaseData* entry = &map;
    // "Control" keeps the function a control key already has; "Pad" makes it a playing pad.
    row(rows, "mode").bind(QStringLiteral("Mode"), map.value != 0 ? 1 : 0, namedOptions(padModeNames()),
                           [cells, c, entry](int mode) {
                               // Choosing Pad always stores 0, and choosing Control on a pad
                               // stores 1, the first function. Choosing Control on a key that is
                               // already a control only rebuilds, so a value of 4 ("Swing +")
                               // stays 4. In every case the byte is then written.
                               if (mode == 0 || entry->value == 0)
                                   setCellValue(*entry, mode, [cells] { cells.rebuild(); });
                               else
                                   cells.rebuild();
                               c->wUsr8(*entry);
                           });
    // A key in Pad mode has no function row.
    if (map.value == 0)
        return;
    row(rows, "function").bind(QStringLiteral("Function"), small_pad::controlFunctionOf(map),
                               namedOptions(functionNames()), [cells, c, entry](int function) {
                                   // The list index is shifted by one because 0 means Pad mode:
                                   // "Rate -" at index 2 is stored as 3.
                                   setCellValue(*entry, function + 1, [cells] { cells.rebuild(); });
                                   c->wUsr8(*entry);
                               });
}

template <typename Controller>
void SmallPadDesktopPage<Controller>::describePad(RowColumn::Pass& rows)
{
    Controller& c = this->page();
    const PageCells cells(c);
    // The map byte follows the physical pad alone, while the pad record below also depends on the
    // bank.
    const int physical = gridOrder[static_cast<std::size_t>(std::clamp(selectedCell, 0, 15))];
    auto& preset = c.preset();
    AddrBaseData& map = preset.map[static_cast<std::size_t>(physical)];
    rows.sectionLabel(QStringLiteral("PAD %1").arg(physical + 1));
    describePadMode(rows, map, cells);
    if (map.value != 0)
        return; // a control key shows nothing of its pad record

    // The SysEx key below is named after this record number rather than the grid cell.
    const int record = padRecordOf(selectedCell);
    auto& pad = preset.pads[static_cast<std::size_t>(record)];
    row(rows, "type").bindNames(QStringLiteral("Type"), cells.usr(pad.type), padTypeNames());
    TypeRows shown = small_pad::padTypeRows(pad.type.value);
    shown.emptyHint = EmptyHint::EmptyLine;
    typedRows(rows, shown, pad.channel, pad.values, SysexCells{pad.sys.length, pad.sys.bytes},
              QStringLiteral("pad-%1").arg(record), cells);
    rows.gap(8);
    // Colour edits are sent through the controller's colour write as one RGB value.
    colourRows(rows, pad.rgb, cells, RowSplit::LabelThird, [&c](const CellRgb& rgb) { c.wColor(rgb); });
    rows.gap(8);
    // Soft LED takes the full byte range, 0..255.
    row(rows, "softLed").bindRange(QStringLiteral("Soft LED"), cells.usr(pad.softLed), 0, 255);
}

template <typename Controller>
void SmallPadDesktopPage<Controller>::describeGlobal(RowColumn::Pass& rows)
{
    Controller& c = this->page();
    const PageCells cells(c);
    auto& g = c.glob;
    auto& preset = c.preset();
    static const QStringList presets = presetNames(small_pad::presetCount);
    row(rows, "preset").bindNames(QStringLiteral("Preset"), cells.glob(g.preset), presets);
    rows.gap(12);
    row(rows, "tempo").bindTempo(cells.tempo(g.tempo));
    // Swing is limited to 50..75.
    row(rows, "swing").bindRange(QStringLiteral("Swing"), cells.glob(g.swing), 50, 75);
    row(rows, "time").bindNames(QStringLiteral("Time"), cells.glob(g.time), timeNames());
    bindCellSwitch(rows.keyed(QStringLiteral("sync")).switchRow(), QStringLiteral("Sync"), cells.glob(g.sync));
    bindCellSwitch(rows.keyed(QStringLiteral("latch")).switchRow(), QStringLiteral("Latch"), cells.glob(g.latch));
    // These two belong to the current preset although they stand with the global settings.
    row(rows, "padCurve").bindNames(QStringLiteral("PadCurve"), cells.usr(preset.padCurve), padCurveNames());
    bindCellSwitch(rows.keyed(QStringLiteral("aftertouch")).switchRow(), QStringLiteral("Pad AfterTouch"),
                   cells.usr(preset.padAftertouch));
}

// These two instantiations match the extern declarations in the header, so the member bodies are
// compiled only here.
template class SmallPadDesktopPage<ZarnPadMinPageController>;
template class SmallPadDesktopPage<NimboPadMinPageController>;

} // namespace quirrel
