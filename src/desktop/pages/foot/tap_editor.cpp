/*
 * Edits a list of interface code rows in place through the codes it is given, which must outlive
 * the editor. A header holds add and clear buttons, with one card per shown row below and a
 * placeholder when no row is shown. Every user edit calls an interface_codes function on m_codes
 * and then changed(). changed() reports the change to the owner and rebuilds all the cards from
 * the codes through apply().
 */
#include "desktop/pages/foot/tap_editor.h"

#include "desktop/pages/foot/foot_page_kit.h"
#include "desktop/theme.h"
#include "desktop/widgets/editor_controls.h"
#include "desktop/widgets/icons.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quirrel {

namespace mb = message_bank;
namespace ic = interface_codes;

namespace {

const Options& optionsOf(mb::RowField field)
{
    // Channels are labelled from 1 to 16; every other field shares the byte list.
    static const Options channels = namedOptions(numberLabels(1, 16));
    static const Options bytes = namedOptions(numberLabels(0, 128));
    return field == mb::RowField::Channel ? channels : bytes;
}

QToolButton* iconButton(const QString& tip, IconKind icon, const QColor& colour)
{
    auto* button = new QToolButton;
    button->setToolTip(tip);
    // The button shows only an icon, so the tooltip also serves as its accessible name.
    button->setAccessibleName(tip);
    button->setIcon(makeIcon(icon, colour));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

TapEditor::TapEditor(ic::Codes& codes, std::function<void()> onChanged, QWidget* parent)
    : QWidget(parent), m_codes(codes), m_onChanged(std::move(onChanged))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(ic::heading), 1);
    m_add = new QToolButton;
    m_add->setText(QStringLiteral("+"));
    m_add->setToolTip(QStringLiteral("Add"));
    m_add->setAccessibleName(QStringLiteral("Add"));
    m_add->setCursor(Qt::PointingHandCursor);
    connect(m_add, &QToolButton::clicked, this, [this] {
        // addRow reports whether a row was added; when it adds none, nothing is reported or
        // redrawn.
        if (ic::addRow(m_codes))
            changed();
    });
    m_clear = iconButton(QStringLiteral("Clear"), IconKind::Delete, QColor(errorColor));
    // The clear is asked through a dialog first; see clearAll.
    connect(m_clear, &QToolButton::clicked, this, [this] { clearAll(); });
    header->addWidget(m_add);
    header->addWidget(m_clear);
    layout->addLayout(header);

    m_rows = new QVBoxLayout;
    m_rows->setSpacing(6);
    layout->addLayout(m_rows);
    m_empty = footNoEntriesText();
    layout->addWidget(m_empty);
    // Builds the first cards, so the editor shows the codes before any edit.
    apply();
}

void TapEditor::apply()
{
    // The add button follows whether interface_codes allows another row.
    m_add->setEnabled(ic::addEnabled(m_codes));
    // Cards go with deleteLater: this may run inside a choice made in one of them.
    for (QWidget* card : m_cards)
        card->deleteLater();
    m_cards.clear();
    // The rows to show, in the order interface_codes gives; each card uses the row index into
    // m_codes.
    const std::vector<int> shown = ic::shownRows(m_codes);
    for (int row : shown) {
        QWidget* card = rowCard(row);
        m_rows->addWidget(card);
        m_cards.append(card);
    }
    m_empty->setVisible(shown.empty());
}

QWidget* TapEditor::rowCard(int row)
{
    auto* fields = new QWidget;
    auto* line = new QHBoxLayout(fields);
    line->setContentsMargins(0, 0, 0, 0);
    // One captioned drop-down per control that the row's codes call for, shown at the control's
    // current value.
    for (const mb::RowControl& control : ic::rowControls(m_codes[static_cast<std::size_t>(row)])) {
        const FootRowField field = footRowField(control.field, optionsOf(control.field));
        footShowIndex(field.box, control.shown);
        // The captured row index stays correct because every change rebuilds all cards, for
        // example after a delete shifts the rows.
        connect(field.box, &QComboBox::activated, this, [this, row, f = control.field](int value) {
            // -1 means no item and is ignored.
            if (value < 0)
                return;
            ic::setField(m_codes, row, f, value);
            changed();
        });
        line->addWidget(field.widget);
    }
    line->addStretch();
    auto* remove = iconButton(QStringLiteral("Delete"), IconKind::Delete, QColor(errorColor));
    connect(remove, &QToolButton::clicked, this, [this, row] {
        ic::deleteRow(m_codes, row);
        changed();
    });
    return footRowCard(row, fields, remove);
}

void TapEditor::changed()
{
    // The owner hears of the change before the cards are rebuilt from the codes.
    if (m_onChanged)
        m_onChanged();
    apply();
}

QCoro::Task<void> TapEditor::clearAll()
{
    // The editor may be destroyed while the confirm dialog waits; the QPointer detects that.
    const QPointer<TapEditor> self(this);
    const auto answer = co_await confirmDialog(this, ic::clearTitle, ic::clearText, QStringLiteral("Cancel"),
                                               QStringLiteral("Clear"), ConfirmLook::Destructive);
    // Only an answer equal to true clears; any other outcome leaves the codes untouched.
    if (!self || answer != true)
        co_return;
    ic::clear(m_codes);
    changed();
}

} // namespace quirrel
