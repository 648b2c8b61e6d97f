#pragma once

#include <QColor>
#include <QIcon>

namespace quirrel {

// The few icons the pages need, drawn as simple line art so they follow the theme's colours.
enum class IconKind {
    Tune,     // three sliders: pad sensitivity
    Save,     // a floppy disk
    MoreVert, // three dots, one above the other: a menu
    Delete,   // a bin outline: clear
    Check,    // a tick: apply
    Piano,    // a few keys: a keyboard setting
    Back,     // an arrow pointing left: back to the previous page
    AudioFile, // a page with a folded corner and a note: a sound file
    Restart,   // a circular arrow: reset to defaults
    Cable,     // a jack plug on its lead: an external pedal
};

QIcon makeIcon(IconKind kind, QColor color, int size = 20);

} // namespace quirrel
