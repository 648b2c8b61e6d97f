#pragma once

// The rows every editor page builds from its cells: how a row edits a cell of the page's blocks,
// and the typed rows of a button, pad or knob whose stored type picks what it shows.

#include "core/data/addr_data.h"
#include "desktop/pages/editor_page_controller.h"
#include "desktop/widgets/row_column.h"

#include <array>
#include <cstdint>
#include <span>

namespace quirrel {

// How a page's rows edit its cells: a choice stores the value and redraws the page, then starts
// the write of that cell to its block. With enabled false (the mixer's DAW mode) every row made
// from these cells is shown greyed and takes no choice.
class PageCells {
public:
    explicit PageCells(EditorPageController& page, bool enabled = true) : m_page(&page), m_enabled(enabled) {}

    CellEdit glob(AddrBaseData& cell) const;
    CellEdit usr(AddrBaseData& cell) const;
    CellEdit tempo(AddrUnsigned16Data& cell) const;
    EditorPageController& page() const { return *m_page; }
    bool enabled() const { return m_enabled; }
    void rebuild() const { m_page->changed(); }

private:
    EditorPageController* m_page;
    bool m_enabled;
};

// Which rows a button or pad shows for its stored type byte.
struct TypeRows {
    bool channel = true;
    QString value0, value1, value2; // labels of the three value rows; empty: no row
    const QStringList* hint = nullptr; // names shown under the first value
    bool sysex = false;
    EmptyHint emptyHint = EmptyHint::Nothing; // what a hint without a name shows
    RowSplit split = RowSplit::LabelThird;    // how the dropdown rows share their width
};

// A record's free SysEx message: the count cell and the model's byte buffer.
struct SysexCells {
    AddrBaseData& length;
    std::span<std::uint8_t> bytes;
};

// A value row and, when it has names, the hint of its value under it.
void valueWithHint(RowColumn::Pass& rows, const QString& label, AddrBaseData& cell, const QStringList* names,
                   const PageCells& cells, EmptyHint empty = EmptyHint::Nothing,
                   RowSplit split = RowSplit::LabelThird);

// The SysEx hex field over a record; key names the item it edits, so another item's field starts
// afresh.
void sysexField(RowColumn::Pass& rows, SysexCells sys, const QString& key, const PageCells& cells);

// The channel, the three values and (for the types that have one) the SysEx field of a button or
// pad, as its stored type selects them. Rows are keyed by their place in the record, so a type
// edit keeps the rows that stay.
void typedRows(RowColumn::Pass& rows, const TypeRows& shown, AddrBaseData& channel,
               std::array<AddrUnsigned8Data, 3>& values, std::optional<SysexCells> sys, const QString& sysexKey,
               const PageCells& cells);

} // namespace quirrel
