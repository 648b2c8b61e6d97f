#pragma once

#include <QColor>

class QApplication;

namespace quirrel {

// The colours every screen shares. The accent is the seed the dark palette is derived from.
constexpr QRgb accentColor = 0xFF33EAB8;
constexpr QRgb pageBackground = 0xFF0B0B0C;
constexpr QRgb surfaceColor = 0xFF17181A;      // cards, dialogs, panels: one step above the page
constexpr QRgb surfaceHighColor = 0xFF222427;  // buttons, inputs, hovered cards
constexpr QRgb outlineColor = 0xFF3A3D41;
constexpr QRgb textColor = 0xFFE4E6E8;
constexpr QRgb mutedTextColor = 0xFF9499A0;    // secondary texts, empty-list hints
constexpr QRgb onAccentColor = 0xFF00382A;     // text drawn on the accent colour
constexpr QRgb errorColor = 0xFFFFB4AB;
constexpr QRgb warningColor = 0xFFFF6B6B;     // controls that overwrite or reset device data

// Fusion style, a dark palette from the colours above and a small style sheet for the few
// things a palette cannot say (rounded cards and dialogs, flat text buttons).
void applyDarkTheme(QApplication& app);

} // namespace quirrel
