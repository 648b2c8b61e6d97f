#pragma once

// Hexadecimal text of byte lists, as the SysEx fields and the MIDI monitor show and parse it.

#include "core/bytes.h"

#include <QString>

namespace quirrel {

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

} // namespace quirrel
