#pragma once

// What the pad and mixer screens share: their item texts, the scrolling panel of rows, and the
// colour rows of a lit pad.

#include "core/devices/keyboard_shapes.h"
#include "desktop/pages/page_rows.h"

#include <array>

class QScrollArea;

namespace quirrel {

class Panel;

namespace pad_screen {

// The physical pad (0..15) shown at each cell of a 4 x 4 pad grid: the top row shows pads 13 to 16.
inline constexpr std::array<int, 16> gridOrder{12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3};

const QStringList& knobTypeNames();   // "CC", "Aftertouch", "Note", "CW"
const QStringList& speedNames();      // "Lowest" .. "Fastest"
const QStringList& buttonTypeNames(); // "CC Single" .. "Note"
const QStringList& timeNames();       // "1/4" .. "1/32T"
const QStringList& padCurveNames();   // "1" .. "4"
// "Preset 1" .. "Preset count".
QStringList presetNames(int count);

// Content in a vertical scroll area that lets the panel's surface show through.
QScrollArea* scrolling(QWidget* content, QWidget* parent);
// A panel whose body is a scrolling column of rows.
Panel* scrollingPanel(const QString& title, RowColumn*& rows, QWidget* parent);

// "COLOR" and the red, green and blue rows of a pad: a choice stores its cell and redraws the page,
// then writes all three bytes in one write.
void colourRows(RowColumn::Pass& rows, CellRgb& rgb, const PageCells& cells, RowSplit split,
                const std::function<void(const CellRgb&)>& writeColour);

} // namespace pad_screen

} // namespace quirrel
