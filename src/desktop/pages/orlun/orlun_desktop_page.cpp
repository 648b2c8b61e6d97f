/*
 * Sets up the Orlun page view. It provides a bar with a save action and a menu built from the
 * Orlun file entries, a dashboard as the screen, and the two modal dialogs the controller asks
 * for. askSavePreset and confirmFactoryRestore are coroutines. Each opens a ModalDialog, wires its
 * buttons to closeWith codes, awaits the close and maps the code to a result. Both return nullopt
 * when no dialog opens.
 */
#include "desktop/pages/orlun/orlun_desktop_page.h"

#include "desktop/pages/orlun/orlun_dashboard.h"
#include "desktop/widgets/editor_controls.h"
#include "desktop/widgets/modal_dialog.h"
#include "desktop/widgets/page_kit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace quirrel {

namespace {

constexpr int saveDialogWidth = 360;
constexpr int maxTypedName = 16;

// The file entries and the factory restore, a divider before each group.
std::vector<MenuEntry<OrlunPageController>> orlunMenu()
{
    std::vector<MenuEntry<OrlunPageController>> menu;
    // An entry that starts a group is preceded by an empty MenuEntry, which becomes the divider.
    for (const orlun_files::MenuEntry& entry : orlun_files::menuEntries()) {
        if (entry.startsGroup)
            menu.push_back({});
        menu.push_back({entry.text, OrlunPageController::menuAction(entry.value)});
    }
    return menu;
}

PageBar<OrlunPageController> orlunBar()
{
    PageBar<OrlunPageController> bar;
    bar.save = &OrlunPageController::showSaveDialog;
    bar.menu = orlunMenu();
    // This page's bar has no monitor.
    bar.monitor = std::nullopt;
    return bar;
}

std::vector<OptionItem> slotItems(const QStringList& labels)
{
    std::vector<OptionItem> items;
    for (int i = 0; i < labels.size(); ++i)
        items.push_back({i, labels[i]});
    return items;
}

// The save dialog's content. The slot dropdown puts the chosen slot's name into the field; the
// field takes typed characters from blank to tilde, at most 16 (text the program puts in is kept
// as it is).
class SavePresetForm : public QWidget {
public:
    SavePresetForm(const QStringList& labels, int slot, const QString& name)
        : m_labels(labels), m_slot(slot)
    {
        setObjectName(QStringLiteral("savePresetForm"));
        setFixedWidth(saveDialogWidth);
        m_slotRow = new DropdownRow(RowSplit::LabelThird, this);
        m_name = new QLineEdit(name, this);
        m_name->setObjectName(QStringLiteral("effectName"));
        m_name->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[ -~]{0,%1}").arg(maxTypedName)), m_name));
        cancel = makeTextButton(QStringLiteral("Cancel"));
        save = makeTextButton(QStringLiteral("Save"));

        auto* fields = new QWidget(this);
        auto* layout = new QVBoxLayout(fields);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_slotRow);
        layout->addWidget(new QLabel(QStringLiteral("Effect name"), fields));
        layout->addWidget(m_name);
        auto* body = makeDialogBody(QStringLiteral("Save preset"), QString(), {cancel, save});
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        body->setParent(this);
        outer->addWidget(body);
        // The fields are inserted at index 1 of the body's layout. If that layout is not a
        // QVBoxLayout, the fields are not added.
        if (auto* bodyLayout = qobject_cast<QVBoxLayout*>(body->layout()))
            bodyLayout->insertWidget(1, fields);
        bindSlot();
    }

    SaveChoice choice() const { return {m_slot, m_name->text()}; }
    // A name of only blanks counts as no name, and the save button then does nothing.
    bool hasName() const { return !m_name->text().trimmed().isEmpty(); }

    QPushButton* cancel;
    QPushButton* save;

private:
    void bindSlot()
    {
        m_slotRow->bind(QStringLiteral("Save to"), m_slot, slotItems(m_labels), [this](int slot) {
            m_slot = slot;
            // The chosen slot's name, stripped of its prefix, replaces the field text. The row is
            // then bound again so that the dropdown shows the new slot.
            m_name->setText(OrlunPageController::stripPrefix(m_labels.value(slot)));
            bindSlot();
        });
    }

    QStringList m_labels;
    int m_slot;
    DropdownRow* m_slotRow;
    QLineEdit* m_name;
};

} // namespace

OrlunDesktopPage::OrlunDesktopPage(MidiPort port, DesktopFilterDevice row, MidiPortService& ports, QWidget* parent)
    : PageView(std::make_unique<OrlunPageController>(ports, std::move(port), std::move(row)), orlunBar(), parent)
{
    // The page view itself answers the controller's dialog requests.
    page().setDialogs(this);
}

QWidget* OrlunDesktopPage::createScreen()
{
    m_dashboard = new OrlunDashboard(page(), this);
    return m_dashboard;
}

void OrlunDesktopPage::applyScreen()
{
    m_dashboard->apply();
}

QCoro::Task<std::optional<SaveChoice>> OrlunDesktopPage::askSavePreset(QStringList labels, int slot, QString name)
{
    auto* form = new SavePresetForm(labels, slot, name);
    // When open returns null, the form has no owner, so it is deleted here.
    ModalDialog* dialog = ModalDialog::open(this, form, ModalDialog::Dismiss::ClickOutside);
    if (!dialog) {
        delete form;
        co_return std::nullopt;
    }
    // The answer is taken while the dialog still exists; the wait below only learns that it closed.
    auto answer = std::make_shared<std::optional<SaveChoice>>();
    QObject::connect(form->cancel, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(0); });
    QObject::connect(form->save, &QPushButton::clicked, dialog, [dialog, form, answer] {
        if (!form->hasName())
            return;
        *answer = form->choice();
        dialog->closeWith(1);
    });
    const std::optional<int> closedWith = co_await untilClosed(dialog);
    // Any close other than code 1 gives nullopt, whether it is Cancel (0) or a dismissal without a
    // code.
    if (closedWith != 1)
        co_return std::nullopt;
    co_return *answer;
}

QCoro::Task<std::optional<bool>> OrlunDesktopPage::confirmFactoryRestore()
{
    using namespace orlun_files;
    QPushButton* cancel = makeTextButton(factoryCancelText);
    QPushButton* restore = makeTextButton(factoryConfirmButton);
    restore->setObjectName(QStringLiteral("warningTextButton"));
    QWidget* body = makeDialogBody(factoryConfirmTitle, factoryConfirmText, {cancel, restore});
    ModalDialog* dialog = ModalDialog::open(this, body, ModalDialog::Dismiss::ClickOutside);
    if (!dialog) {
        delete body;
        co_return std::nullopt;
    }
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(0); });
    QObject::connect(restore, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(1); });
    const std::optional<int> answer = co_await untilClosed(dialog);
    // Returns nullopt when the dialog closes without a code, false for Cancel (0) and true for
    // restore (1).
    if (!answer)
        co_return std::nullopt;
    co_return *answer == 1;
}

} // namespace quirrel
