#pragma once

#include "core/bytes.h"
#include "core/data/addr_data.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace quirrel {

// The item of every dropdown: the value it stands for and the text it shows.
struct OptionItem {
    int value = 0;
    QString label;

    bool operator==(const OptionItem&) const = default;
};

// True when both lists have the same length and equal bytes in the same order. A poll counts a
// re-read block as changed when this is false.
bool sameBytes(const Bytes& a, const Bytes& b);

// The number in upper-case hexadecimal, at least two digits: 0x0A gives "0A", 0xF7 "F7".
QString hexByte(int value);

// The bytes as hexByte gives them, separated by single blanks and without a trailing one: "90 3C 64".
QString hexBytes(const Bytes& bytes);

// The first count bytes (count <= bytes.size()), each as two hex digits followed by one blank:
// F0 7F with count 2 gives "F0 7F ", and count 0 the empty text.
QString convertSysToString(const Bytes& bytes, int count);

struct SysexBytes {
    int count = 0;
    Bytes bytes;

    bool operator==(const SysexBytes&) const = default;
};

// Parses typed SysEx hex: white space is removed, the rest upper-cased and every character that
// is not a hex digit dropped; of the remaining digits at most 2 * maxBytes are paired into bytes
// (a single digit left at the end is dropped). Never fails: text without digits gives 0 bytes.
SysexBytes convertSysToList(const QString& text, int maxBytes);

// What a control edits: the cell's value at this rebuild, how a choice is stored (the value
// setter: set the cell, rebuild the page) and how the page's write of that cell is started.
// Controls copy it before calling, since the rebuild that store() runs rebinds them.
struct CellEdit {
    std::int64_t value = 0;
    std::function<void(std::int64_t)> store;
    std::function<void()> write;
};

// A CellEdit of one cell: store() runs setCellValue with the rebuild, write() calls write(cell).
// The cell must outlive the next rebuild (rebind the controls after every decode).
CellEdit editCell(AddrBaseData& cell, std::function<void()> rebuild,
                  std::function<void(const AddrBaseData&)> write);

// The value setter of every control: stores the value in the cell, then rebuilds the page.
// Writing the cell to the device is the caller's next step.
void setCellValue(AddrBaseData& cell, std::int64_t value, const std::function<void()>& rebuild);

} // namespace quirrel
