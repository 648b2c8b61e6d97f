#pragma once

#include "desktop/widgets/page_kit.h"

#include <QStringList>
#include <cstdint>
#include <vector>

namespace quirrel {

// The names of the MIDI controller numbers 0..127, as the editors show them.
const QStringList& ccNames();
// "C (-1)" .. "G (9)": the pitch name of each MIDI note number 0..127 and its octave.
const QStringList& noteNames();
// The list's entry at the value, or the empty text outside 0..127.
QString nameOfValue(const QStringList& names, std::int64_t value);

// Items min..max, each labelled with its decimal text ("-3" .. "3").
std::vector<OptionItem> rangeItems(int min, int max);
// Items 0..15 labelled "Channel 1" .. "Channel 16".
std::vector<OptionItem> channelItems();
// Item i is (i, names[i]).
std::vector<OptionItem> namedItems(const QStringList& names);

// A stored value brought into min..max; the shown item of a control.
int clampShown(std::int64_t value, int min, int max);

// Settings whose stored 255 means off and whose other values count from 0, shown as item 0 (off)
// and items 1..count-1.
int shiftShownItem(std::int64_t stored, int itemCount);
std::int64_t shiftStoredValue(int item);

} // namespace quirrel
