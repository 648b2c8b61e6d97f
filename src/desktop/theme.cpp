/*
 * Builds the application-wide dark look from the colours in theme.h: Fusion style, a palette for
 * both the active and disabled states, and a style sheet. Style-sheet rules override the palette
 * for the widgets they match, many of them picked out by the object names set in the page and
 * widget code, such as bankRowCard, rowBadge, miniLabel, dimText and fwBanner. applyDarkTheme is
 * the only entry point and installs all three on the application.
 */
#include "desktop/theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace quirrel {

namespace {

// darker(150) divides the muted colour's brightness by 1.5. This one value is shared by the
// disabled palette roles and placeholder %7 of the style sheet.
QColor disabledText()
{
    return QColor(mutedTextColor).darker(150);
}

// Colours not set here keep the defaults of a new QPalette. The accent drives highlights and
// links.
QPalette darkPalette()
{
    const QColor accent(accentColor);
    QPalette p;
    p.setColor(QPalette::Window, QColor(pageBackground));
    p.setColor(QPalette::WindowText, QColor(textColor));
    p.setColor(QPalette::Base, QColor(surfaceColor));
    p.setColor(QPalette::AlternateBase, QColor(surfaceHighColor));
    p.setColor(QPalette::ToolTipBase, QColor(surfaceHighColor));
    p.setColor(QPalette::ToolTipText, QColor(textColor));
    p.setColor(QPalette::PlaceholderText, QColor(mutedTextColor));
    p.setColor(QPalette::Text, QColor(textColor));
    p.setColor(QPalette::Button, QColor(surfaceHighColor));
    p.setColor(QPalette::ButtonText, QColor(textColor));
    p.setColor(QPalette::BrightText, QColor(errorColor));
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, QColor(onAccentColor));
    p.setColor(QPalette::Link, accent);
    // Visited links are the accent darkened by a factor of 1.3.
    p.setColor(QPalette::LinkVisited, accent.darker(130));
    p.setColor(QPalette::Light, QColor(outlineColor).lighter(130));
    p.setColor(QPalette::Midlight, QColor(outlineColor));
    p.setColor(QPalette::Mid, QColor(surfaceHighColor));
    p.setColor(QPalette::Dark, QColor(pageBackground));
    p.setColor(QPalette::Shadow, Qt::black);

    // The three text roles share one disabled colour, so disabled labels, inputs and buttons look
    // alike.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText());
    // Disabled buttons drop to surfaceColor, one step below the surfaceHighColor of enabled
    // buttons.
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(surfaceColor));
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(outlineColor));
    return p;
}

// Placeholders are filled in one multi-argument arg call: %1 accent, %2 text, %3 high surface, %4
// outline, %5 muted text, %6 surface, %7 disabled text, %8 warning. The rgba and hex literals
// written into the rules are fixed and do not follow the palette.
QString styleSheet()
{
    // name() gives the "#rrggbb" form, which drops the alpha channel.
    const QString accent = QColor(accentColor).name();
    return QStringLiteral(R"(
QToolTip { color: %2; background: %3; border: 1px solid %4; }
QPushButton { padding: 6px 14px; border-radius: 8px; border: 1px solid %4; background: %3; }
QPushButton:hover { border-color: %1; }
QPushButton:disabled { color: %5; }
QPushButton[flat="true"] { border: none; background: transparent; color: %1; font-weight: 600; }
QPushButton[flat="true"]:hover { background: rgba(51, 234, 184, 30); }
QPushButton[flat="true"]:disabled { color: %7; }
QPushButton#mutedTextButton[flat="true"] { color: %5; }
QPushButton#warningTextButton[flat="true"] { color: %8; }
QPushButton#warningButton { color: %8; border: 1px solid %8; border-radius: 8px; padding: 6px 10px; background: transparent; }
QPushButton#warningButton:hover { background: rgba(255, 107, 107, 30); }
QToolButton { border: none; border-radius: 16px; padding: 4px; background: transparent; }
QToolButton:hover { background: %3; }
QScrollArea { border: none; background: transparent; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: %4; border-radius: 3px; min-height: 24px; }
QScrollBar::handle:vertical:disabled { background: transparent; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }
#editorPanel { background: %6; border: 1px solid %4; border-radius: 12px; }
#editorPanelLine { background: %4; }
#editorDivider { background: rgba(255, 255, 255, 30); border: none; }
QPushButton#editorButton { color: %1; border: 1px solid %1; border-radius: 8px; padding: 8px; background: transparent; }
QPushButton#editorButton:hover { background: rgba(51, 234, 184, 30); }
#sysexInput { border: 1px solid %4; border-radius: 8px; }
QPlainTextEdit#sysexEdit { background: transparent; }
QToolButton#sysexApply { color: %1; }
QToolButton#sysexApply:disabled { color: %4; }
QToolButton#pageMenu::menu-indicator { image: none; }
QLabel#quirrelFloatingNotice { background: %3; color: %2; border-radius: 8px; }
#midiMonitorBox { background: black; border-radius: 10px; }
QListView#midiMonitorList { background: transparent; padding: 6px 8px; }
#modalDialogFrame { background: %6; border-radius: 16px; }
#calibrationTile { background: %3; border-radius: 10px; }
QLabel#miniLabel { color: %5; font-size: 10px; font-weight: 600; }
QLabel#dimText { color: %5; }
#bankRowCard { background: rgba(255, 255, 255, 10); border-radius: 8px; }
QLabel#rowBadge { background: %3; color: %2; border-radius: 10px; font-weight: 600; }
QLabel#fwBanner { background: rgba(255, 193, 7, 40); color: #FFC107; border-radius: 6px; padding: 8px; }
QLabel#dialogTitle { color: %1; font-weight: bold; }
)")
        .arg(accent, QColor(textColor).name(), QColor(surfaceHighColor).name(), QColor(outlineColor).name(),
             QColor(mutedTextColor).name(), QColor(surfaceColor).name(), disabledText().name(),
             QColor(warningColor).name());
}

} // namespace

// Order matters: style first, then palette, then style sheet, so the dark palette is the one left
// in force after the style is set and the sheet refines it.
void applyDarkTheme(QApplication& app)
{
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setPalette(darkPalette());
    app.setStyleSheet(styleSheet());
}

} // namespace quirrel
