/*
 * Test probes that read and drive editor pages through their widgets. describeRows and
 * findDropdown walk the visible rows of a RowColumn and recognise each row by its widget type.
 * choose acts on a combo box directly, while clickThroughWindow and chooseThroughWindow send their
 * input through the window system as a user's input would go. The file-dialog helpers wait for a
 * shown dialog, list what it shows in a folder, or type a path into it.
 */
#include "support/page_probe.h"

#include "desktop/widgets/switch.h"
#include "desktop/widgets/sysex_field.h"
#include "support/async.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace quirrel::test {

void clickThroughWindow(QWidget* target, std::optional<QPoint> at)
{
    QWidget* window = target->window();
    // The point is given in target coordinates and mapped into the window; without one, the
    // target's centre is used.
    const QPoint inWindow = target->mapTo(window, at.value_or(target->rect().center()));
    QWidget* hit = window->childAt(inWindow);
    // childAt gives the deepest widget under the point, so a hit on one of the target's children
    // also counts.
    ASSERT_TRUE(hit == target || target->isAncestorOf(hit)) << "the click lands on its target";
    // The click goes to the window's native handle rather than to the widget, so focus changes run
    // before any widget sees the press.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, inWindow);
}


namespace {

QString chipsText(const std::vector<SelChip*>& chips)
{
    QStringList parts;
    for (SelChip* chip : chips)
        parts.append(chip->text() + (chip->isSelected() ? QStringLiteral("*") : QString()));
    return QStringLiteral("chips:") + parts.join(QLatin1Char(','));
}

// The dropdowns a row holds in a line of its own, as shown.
QList<DropdownRow*> visibleDropdownsIn(QWidget* row)
{
    QList<DropdownRow*> out;
    // findChildren searches all descendants; a cell counts unless it is hidden itself, and callers
    // skip hidden rows before they get here.
    for (DropdownRow* cell : row->findChildren<DropdownRow*>())
        if (!cell->isHidden())
            out.append(cell);
    return out;
}

} // namespace

QStringList describeRows(const RowColumn& rows)
{
    QStringList out;
    for (int i = 0; i < rows.rowCount(); ++i) {
        QWidget* row = rows.row(i);
        if (row->isHidden())
            continue;
        // The row kinds are tried in order and the first match wins, so the general cases (a line
        // of dropdowns, any label) are tried only after the specific widget types; a row that
        // matches none adds no text.
        if (auto* dropdown = qobject_cast<DropdownRow*>(row)) {
            out.append(dropdown->label() + QLatin1Char('=') + dropdown->shownText());
        } else if (auto* sw = qobject_cast<SwitchRow*>(row)) {
            out.append(sw->label() + (sw->switchButton()->isChecked() ? QStringLiteral(":on") : QStringLiteral(":off")));
        } else if (auto* hint = qobject_cast<NameHint*>(row)) {
            out.append(QStringLiteral("hint:") + hint->text());
        } else if (qobject_cast<SysexField*>(row)) {
            out.append(QStringLiteral("sysex"));
        } else if (auto* swatch = qobject_cast<ColorSwatch*>(row)) {
            out.append(QStringLiteral("swatch:") + swatch->text());
        } else if (auto* set = qobject_cast<ChipSet*>(row)) {
            std::vector<SelChip*> chips;
            for (int c = 0; c < set->count(); ++c)
                chips.push_back(set->chip(c));
            out.append(chipsText(chips));
        } else if (auto* button = qobject_cast<QPushButton*>(row)) {
            out.append(QStringLiteral("button:") + button->text());
        } else if (const QList<DropdownRow*> cells = visibleDropdownsIn(row); !cells.isEmpty()) {
            for (DropdownRow* cell : cells) // a line of several (the sequencer's)
                out.append(cell->label() + QLatin1Char('=') + cell->shownText());
        } else if (auto* label = row->findChild<QLabel*>()) {
            out.append(QStringLiteral("label:") + label->text());
        }
    }
    return out;
}

DropdownRow* findDropdown(const RowColumn& rows, const QString& label, int occurrence)
{
    for (int i = 0; i < rows.rowCount(); ++i) {
        QWidget* row = rows.row(i);
        if (row->isHidden())
            continue;
        auto* dropdown = qobject_cast<DropdownRow*>(row);
        // A row that is a dropdown is its only candidate; any other row offers the visible
        // dropdowns inside it.
        const QList<DropdownRow*> candidates = dropdown ? QList<DropdownRow*>{dropdown} : visibleDropdownsIn(row);
        for (DropdownRow* candidate : candidates)
            if (candidate->label() == label && occurrence-- == 0)
                return candidate;
    }
    return nullptr;
}

QStringList confirmButtonColours(QWidget* dialog)
{
    QStringList out;
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        // Polishing first applies the style sheet, so the palette read next holds the drawn text
        // colour.
        button->ensurePolished();
        out << button->text() << button->palette().color(QPalette::ButtonText).name();
    }
    return out;
}

void choose(DropdownRow& row, const QString& itemText)
{
    QComboBox* combo = row.comboBox();
    const int index = combo->findText(itemText);
    combo->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt emits only for a user's choice, so it is
    // emitted by hand for the page's handlers.
    emit combo->activated(index);
}

void chooseThroughWindow(QComboBox* combo, int index)
{
    clickThroughWindow(combo);
    // The popup list lives in a window of its own, and the keys must go to that window.
    QWidget* list = combo->view()->window();
    // The key presses below need the list's native window, so the wait also checks that it has
    // one.
    ASSERT_TRUE(waitUntil([&] { return combo->view()->isVisible() && list->windowHandle(); })) << "the list opens";
    // Home, then index Downs, then Return: index 2 sends Home, Down, Down, Return.
    QTest::keyClick(list->windowHandle(), Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(list->windowHandle(), Qt::Key_Down);
    QTest::keyClick(list->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !combo->view()->isVisible(); })) << "the list closes";
}

QFileDialog* shownFileDialog(QWidget& window)
{
    QFileDialog* dialog = nullptr;
    // The last visible dialog found wins; the wait's result is ignored, so the pointer stays null
    // when no dialog shows.
    waitUntil([&] {
        for (QFileDialog* open : window.findChildren<QFileDialog*>())
            if (open->isVisible())
                dialog = open;
        return dialog != nullptr;
    });
    return dialog;
}

QStringList filesListed(QFileDialog& dialog, const QString& folder)
{
    auto* model = dialog.findChild<QFileSystemModel*>();
    auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    // A native dialog has neither child, so the result is a one-entry marker list rather than file
    // names.
    if (!model || !view)
        return {QStringLiteral("(not the widget-based dialog)")};
    bool loaded = false;
    // The connection is made before setDirectory so the directoryLoaded signal for that folder
    // cannot be missed; comparing QDir objects tolerates spelling differences in the path.
    const auto connection = QObject::connect(model, &QFileSystemModel::directoryLoaded, &dialog,
                                             [&](const QString& path) { loaded = loaded || QDir(path) == QDir(folder); });
    dialog.setDirectory(folder);
    waitUntil([&] { return loaded; });
    // The lambda holds references to locals, so it must not outlive this call.
    QObject::disconnect(connection);
    QStringList names;
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < model->rowCount(root); ++row) {
        const QModelIndex index = model->index(row, 0, root);
        // Items the model marks disabled, which the user cannot pick, are left out.
        if (model->flags(index) & Qt::ItemIsEnabled)
            names.append(index.data().toString());
    }
    names.sort();
    return names;
}

bool typeIntoFileDialog(QWidget& window, const QString& path)
{
    QFileDialog* dialog = shownFileDialog(window);
    if (!dialog)
        return false;
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name)
        return false;
    // Focus is set first so the Return key goes to the name field, which accepts the dialog as a
    // user's Enter would.
    name->setFocus();
    name->setText(path);
    QTest::keyClick(name, Qt::Key_Return);
    return true;
}

} // namespace quirrel::test
