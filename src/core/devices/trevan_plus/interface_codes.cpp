/*
 * Forwards the interface code bank's row operations to the message bank, passing the External form
 * where rows are added or given controls, and encodes the 16 rows for writing.
 */
#include "core/devices/trevan_plus/interface_codes.h"

namespace quirrel::interface_codes {

namespace mb = message_bank;

std::vector<int> shownRows(const Codes& codes)
{
    return mb::usedRows(codes);
}

bool addEnabled(const Codes& codes)
{
    return !mb::isFull(codes);
}

std::vector<mb::RowControl> rowControls(const MidiCodeStruct& row)
{
    return mb::rowControls(row, mb::Form::External);
}

bool addRow(Codes& codes)
{
    return mb::addRow(codes, mb::Form::External);
}

void deleteRow(Codes& codes, int row)
{
    mb::deleteRow(codes, row);
}

void setField(Codes& codes, int row, mb::RowField field, int value)
{
    mb::setRowField(codes, row, field, value);
}

void clear(Codes& codes)
{
    mb::clearBank(codes);
}

Bytes encode(const Codes& codes)
{
    Bytes out(TrevanPlusLayout::interfaceCodesSize);
    // The rows are walked from offset 0, so the bytes are placed relative to the bank's start
    // rather than to the image.
    visitRows(codes, 0, TrvImageEncoder{out});
    return out;
}

} // namespace quirrel::interface_codes
