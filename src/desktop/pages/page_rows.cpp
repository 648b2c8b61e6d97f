/*
 * Turns a page's cells into row edits and builds the row groups the editor pages share. Each
 * CellEdit made here carries two callbacks to the page: one calls changed() so the page redraws,
 * and one writes the cell through the page's global, user or 16-bit write. The row builders bind
 * those edits into a RowColumn pass under fixed keys, so typedRows can add or drop the channel,
 * value, hint and SysEx rows as a stored type changes while the rows that stay keep their place.
 */
#include "desktop/pages/page_rows.h"

#include "desktop/widgets/sysex_field.h"

namespace quirrel {

CellEdit PageCells::glob(AddrBaseData& cell) const
{
    // The lambdas capture the page pointer, not this, so the edit still works after the PageCells
    // value that made it is gone.
    EditorPageController* page = m_page;
    CellEdit edit = editCell(cell, [page] { page->changed(); }, [page](const AddrBaseData& c) { page->wGlob8(c); });
    edit.enabled = m_enabled;
    return edit;
}

CellEdit PageCells::usr(AddrBaseData& cell) const
{
    EditorPageController* page = m_page;
    CellEdit edit = editCell(cell, [page] { page->changed(); }, [page](const AddrBaseData& c) { page->wUsr8(c); });
    edit.enabled = m_enabled;
    return edit;
}

CellEdit PageCells::tempo(AddrUnsigned16Data& cell) const
{
    EditorPageController* page = m_page;
    // The write callback ignores the cell it is handed and writes the captured 16-bit cell through
    // wGlob16; the cell is captured by reference, so it must outlive the edit.
    CellEdit edit = editCell(cell, [page] { page->changed(); }, [page, &cell](const AddrBaseData&) { page->wGlob16(cell); });
    edit.enabled = m_enabled;
    return edit;
}

void valueWithHint(RowColumn::Pass& rows, const QString& label, AddrBaseData& cell, const QStringList* names,
                   const PageCells& cells, EmptyHint empty, RowSplit split)
{
    // Keyed "value0" like the first value row of typedRows, so both fill the same slot of the
    // column.
    rows.keyed(QStringLiteral("value0")).dropdown(split).bindValue(label, cells.usr(cell));
    // Without a names list no hint row is added.
    if (names)
        rows.keyed(QStringLiteral("hint0")).hint(empty).bind(nameOfValue(*names, cell.value));
}

void sysexField(RowColumn::Pass& rows, SysexCells sys, const QString& key, const PageCells& cells)
{
    // The length cell's address and the buffer span are copied into the callback, because sys is a
    // by-value parameter that is gone once this call returns.
    EditorPageController* page = &cells.page();
    AddrBaseData* length = &sys.length;
    const std::span<std::uint8_t> buffer = sys.bytes;
    rows.keyed(QStringLiteral("sysex"))
        .sysex()
        .bind(
            key, sys.length.value, sys.bytes,
            [page, length, buffer](int, const Bytes& bytes) {
                // The new bytes are written with the count cell and buffer they belong to, then
                // changed() redraws the page.
                page->writeSys(*length, buffer, bytes);
                page->changed();
            },
            cells.enabled());
}

void typedRows(RowColumn::Pass& rows, const TypeRows& shown, AddrBaseData& channel,
               std::array<AddrUnsigned8Data, 3>& values, std::optional<SysexCells> sys, const QString& sysexKey,
               const PageCells& cells)
{
    if (shown.channel)
        rows.keyed(QStringLiteral("channel")).dropdown(shown.split).bindChannel(cells.usr(channel));
    // An empty label means the type has no such value, and its row is left out of this pass.
    if (!shown.value0.isEmpty())
        valueWithHint(rows, shown.value0, values[0], shown.hint, cells, shown.emptyHint, shown.split);
    if (!shown.value1.isEmpty())
        rows.keyed(QStringLiteral("value1")).dropdown(shown.split).bindValue(shown.value1, cells.usr(values[1]));
    if (!shown.value2.isEmpty())
        rows.keyed(QStringLiteral("value2")).dropdown(shown.split).bindValue(shown.value2, cells.usr(values[2]));
    // A type that shows SysEx gets no field when the caller passes no SysEx cells for the record.
    if (shown.sysex && sys)
        sysexField(rows, *sys, sysexKey, cells);
}

} // namespace quirrel
