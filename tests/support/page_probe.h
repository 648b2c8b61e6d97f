#pragma once

#include "desktop/widgets/row_column.h"

#include <QPoint>
#include <QStringList>
#include <optional>

class QComboBox;
class QFileDialog;

namespace quirrel::test {

// What a column of rows shows, one text per visible row: "Label=shown item" for dropdowns,
// "Label:on"/"Label:off" for switches, "hint:text", "label:TEXT" for section labels, "sysex",
// "swatch:RGB ...", "chips:1,2,...*3" (the selected chip marked), "button:text".
QStringList describeRows(const RowColumn& rows);

// The dropdown row of that label, or null.
DropdownRow* findDropdown(const RowColumn& rows, const QString& label, int occurrence = 0);

// The file dialog shown over the window, once one is; null when none comes.
QFileDialog* shownFileDialog(QWidget& window);
// Answers the window's open file dialog as the user would: the path typed into its name field,
// then Enter. False when no dialog opened.
bool typeIntoFileDialog(QWidget& window, const QString& path);

// The files the dialog lists (as the user can pick them) once it has read that folder, sorted.
QStringList filesListed(QFileDialog& dialog, const QString& folder);

// The text buttons of an in-window dialog, in order, each followed by its text colour as drawn
// under the application's style sheet ("#rrggbb").
QStringList confirmButtonColours(QWidget* dialog);

// A left click at a point of the target (its centre by default) as the window system delivers
// it, to the target's window: the focus moves to what takes it before any widget sees the press.
// Fails the test when the click would land on another widget.
void clickThroughWindow(QWidget* target, std::optional<QPoint> at = std::nullopt);

// Chooses the item with that text in the row's combo box, as the user would.
void choose(DropdownRow& row, const QString& itemText);

// Chooses an item of the combo box through the windows: a click through its window opens the
// list, then the keys go to the list's own window (first item, down to the index, Enter).
void chooseThroughWindow(QComboBox* combo, int index);

} // namespace quirrel::test

#include <ostream>

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '{' << texts.join(QStringLiteral(", ")).toStdString() << '}';
}
