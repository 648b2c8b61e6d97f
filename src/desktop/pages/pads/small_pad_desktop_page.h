#pragma once

#include "desktop/pages/editor_page_view.h"
#include "desktop/pages/page_rows.h"
#include "desktop/pages/pads/pad_controllers.h"
#include "desktop/pages/pads/pad_menus.h"

#include <array>

namespace quirrel {

class DropdownRow;
class Panel;
class PadGrid;
class RowColumn;

namespace small_pad {

// The rows a pad's stored type shows under "Channel"; a type without names of its own shows the
// three values unlabelled.
TypeRows padTypeRows(std::int64_t type);

// Where a small pad controller keeps what the one screen edits differently.
template <typename Controller>
struct ScreenTraits;

template <>
struct ScreenTraits<ZarnPadMinPageController> {
    // The current preset's own bank byte, in the user block.
    static AddrBaseData& bankCell(ZarnPadMinPageController& c) { return c.preset().padBank; }
    static constexpr bool bankInPreset = true;
    static PageBar<BlockEditorController> bar() { return zarnPadMinBar(); }
};

template <>
struct ScreenTraits<NimboPadMinPageController> {
    // One bank byte per preset in the global block.
    static AddrBaseData& bankCell(NimboPadMinPageController& c)
    {
        return c.glob.padBanks[static_cast<std::size_t>(c.presetIndex())];
    }
    static constexpr bool bankInPreset = false;
    static PageBar<BlockEditorController> bar() { return nimboPadMinBar(); }
};

} // namespace small_pad

// The one screen of the two small pad controllers: the pad grid of the shown bank, the selected
// pad, the global settings and a MIDI monitor. The traits say where the bank is kept and which
// menu the page has; the pad records bring their SysEx size.
template <typename Controller>
class SmallPadDesktopPage : public PageView<Controller> {
public:
    SmallPadDesktopPage(MidiPort port, DesktopFilterDevice row, MidiPortService& ports, QWidget* parent = nullptr);

    // The grid cell selected, 0..15 in reading order; kept across preset and bank changes.
    int selectedCell = 0;

    // The bank shown, 0..6, and the pad record a grid cell shows in it.
    int bank();
    int padRecordOf(int cell);

    // The screen's parts, for tests and screenshots; null before the first ready state.
    PadGrid* padGrid() const { return m_grid; }
    DropdownRow* bankRow() const { return m_bank; }
    RowColumn* padRows() const { return m_padRows; }
    RowColumn* globalRows() const { return m_globalRows; }
    // PADS, PAD, GLOBAL, MIDI MONITOR.
    const std::array<Panel*, 4>& panels() const { return m_panels; }

protected:
    QWidget* createScreen() override;
    void applyScreen() override;

private:
    using Traits = small_pad::ScreenTraits<Controller>;

    QWidget* createPads(QWidget* parent);
    void applyPads();
    void describePad(RowColumn::Pass& rows);
    void describePadMode(RowColumn::Pass& rows, AddrBaseData& map, const PageCells& cells);
    void describeGlobal(RowColumn::Pass& rows);

    std::array<Panel*, 4> m_panels{};
    DropdownRow* m_bank = nullptr;
    PadGrid* m_grid = nullptr;
    RowColumn* m_padRows = nullptr;
    RowColumn* m_globalRows = nullptr;
};

extern template class SmallPadDesktopPage<ZarnPadMinPageController>;
extern template class SmallPadDesktopPage<NimboPadMinPageController>;

} // namespace quirrel
