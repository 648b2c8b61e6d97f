#include "support/page_probe.h"

#include "desktop/widgets/switch.h"
#include "desktop/widgets/sysex_field.h"
#include "support/async.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

namespace quirrel::test {

namespace {

QString chipsText(const std::vector<SelChip*>& chips)
{
    QStringList parts;
    for (SelChip* chip : chips)
        parts.append(chip->text() + (chip->isSelected() ? QStringLiteral("*") : QString()));
    return QStringLiteral("chips:") + parts.join(QLatin1Char(','));
}

} // namespace

QStringList describeRows(const RowColumn& rows)
{
    QStringList out;
    for (int i = 0; i < rows.rowCount(); ++i) {
        QWidget* row = rows.row(i);
        if (row->isHidden())
            continue;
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
        } else if (auto* label = row->findChild<QLabel*>()) {
            out.append(QStringLiteral("label:") + label->text());
        }
    }
    return out;
}

DropdownRow* findDropdown(const RowColumn& rows, const QString& label, int occurrence)
{
    for (int i = 0; i < rows.rowCount(); ++i) {
        auto* dropdown = qobject_cast<DropdownRow*>(rows.row(i));
        if (dropdown && !dropdown->isHidden() && dropdown->label() == label && occurrence-- == 0)
            return dropdown;
    }
    return nullptr;
}

void choose(DropdownRow& row, const QString& itemText)
{
    QComboBox* combo = row.comboBox();
    const int index = combo->findText(itemText);
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

QFileDialog* shownFileDialog(QWidget& window)
{
    QFileDialog* dialog = nullptr;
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
    if (!model || !view)
        return {QStringLiteral("(not the widget-based dialog)")};
    bool loaded = false;
    const auto connection = QObject::connect(model, &QFileSystemModel::directoryLoaded, &dialog,
                                             [&](const QString& path) { loaded = loaded || QDir(path) == QDir(folder); });
    dialog.setDirectory(folder);
    waitUntil([&] { return loaded; });
    QObject::disconnect(connection);
    QStringList names;
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < model->rowCount(root); ++row) {
        const QModelIndex index = model->index(row, 0, root);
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
    name->setFocus();
    name->setText(path);
    QTest::keyClick(name, Qt::Key_Return);
    return true;
}

} // namespace quirrel::test
