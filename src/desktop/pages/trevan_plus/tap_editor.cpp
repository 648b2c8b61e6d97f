/*
 * Edits the list of interface-code rows in an ic::Codes, with one card for each row that
 * ic::shownRows reports. Each card has a captioned combo box for every control of its row and a
 * delete button. Any edit, add, delete or clear writes through an ic:: helper and then calls
 * changed(). changed() notifies the owner and calls apply(), which throws away every card and
 * builds new ones. Because the cards are always rebuilt, the row index a card's handlers capture
 * always matches the data.
 */
#include "desktop/pages/trevan_plus/tap_editor.h"

#include "desktop/theme.h"
#include "desktop/widgets/editor_controls.h"
#include "desktop/widgets/icons.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace quirrel {

namespace mb = message_bank;
namespace ic = interface_codes;

namespace {

// The caption text and fixed pixel width of one field column in a row card.
struct FieldLook {
    const char* label;
    int width;
};

// Channel gets the narrower 70 px column. Any field not listed here gets an empty caption and the
// default 84 px width.
FieldLook lookOf(mb::RowField field)
{
    switch (field) {
    case mb::RowField::Channel:
        return {"CH", 70};
    case mb::RowField::ControllerNumber:
        return {"CC#", 84};
    case mb::RowField::Loose:
        return {"LOOSE", 84};
    case mb::RowField::StepOn:
        return {"STEP ON", 84};
    default:
        return {"", 84};
    }
}

// Both lists are function-local statics, built on the first call and returned by reference, so
// every combo box of a kind shares one option set. Every field other than Channel uses the byte
// list.
const Options& optionsOf(mb::RowField field)
{
    static const Options channels = namedOptions(numberLabels(1, 16));
    static const Options bytes = namedOptions(numberLabels(0, 128));
    return field == mb::RowField::Channel ? channels : bytes;
}

// The tooltip is also the accessible name. The button has no parent until the caller adds it to a
// layout.
QToolButton* iconButton(const QString& tip, IconKind icon, const QColor& colour)
{
    auto* button = new QToolButton;
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setIcon(makeIcon(icon, colour));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// apply() runs last because it uses m_add, m_rows and m_empty, which must all exist first.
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
    // changed() runs only when addRow reports success, so a refused add neither notifies the owner
    // nor rebuilds the cards.
    connect(m_add, &QToolButton::clicked, this, [this] {
        if (ic::addRow(m_codes))
            changed();
    });
    m_clear = iconButton(QStringLiteral("Clear"), IconKind::Delete, QColor(errorColor));
    // The click handler starts the coroutine and returns at its first co_await, while the
    // confirmation dialog is open.
    connect(m_clear, &QToolButton::clicked, this, [this] { clearAll(); });
    header->addWidget(m_add);
    header->addWidget(m_clear);
    layout->addLayout(header);

    m_rows = new QVBoxLayout;
    m_rows->setSpacing(6);
    layout->addLayout(m_rows);
    // The hint sits outside m_rows, so replacing cards never touches it; apply() only toggles
    // whether it is shown.
    m_empty = new QLabel(QStringLiteral("\u2014 no entries \u2014"));
    m_empty->setObjectName(QStringLiteral("dimText"));
    m_empty->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_empty);
    apply();
}

// Sets the add button's enabled state, then replaces every card with a new one for each row in the
// current shownRows.
void TapEditor::apply()
{
    m_add->setEnabled(ic::addEnabled(m_codes));
    // Cards go with deleteLater: this may run inside a choice made in one of them.
    for (QWidget* card : m_cards)
        card->deleteLater();
    // The list is emptied at once, so it holds only the new cards while the old widgets wait to be
    // deleted.
    m_cards.clear();
    const std::vector<int> shown = ic::shownRows(m_codes);
    for (int row : shown) {
        QWidget* card = rowCard(row);
        m_rows->addWidget(card);
        m_cards.append(card);
    }
    // When shownRows is empty, no card is built and the no-entries hint is shown instead.
    m_empty->setVisible(shown.empty());
}

// The badge numbers rows from one, so row 0 shows "1". The row index is captured by value in the
// handlers and stays valid only because every change rebuilds all cards.
QWidget* TapEditor::rowCard(int row)
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("bankRowCard"));
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(8, 6, 6, 6);
    auto* badge = new QLabel(QString::number(row + 1));
    badge->setObjectName(QStringLiteral("rowBadge"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(22, 22);
    layout->addWidget(badge);

    for (const mb::RowControl& control : ic::rowControls(m_codes[static_cast<std::size_t>(row)])) {
        const FieldLook look = lookOf(control.field);
        auto* field = new QWidget;
        field->setFixedWidth(look.width);
        auto* column = new QVBoxLayout(field);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto* caption = new QLabel(QString::fromUtf8(look.label));
        caption->setObjectName(QStringLiteral("miniLabel"));
        auto* box = new QComboBox;
        // The box takes its caption as its object name, for example "CC#".
        box->setObjectName(QString::fromUtf8(look.label));
        box->setModel(optionsOf(control.field)->model());
        ignoreWheel(box);
        {
            // Showing the stored index happens with the box's signals blocked, so no index-change
            // signal fires while the card is being built.
            const QSignalBlocker blocker(box);
            box->setCurrentIndex(control.shown);
        }
        // activated fires only on a user's choice. The field is copied into the lambda rather than
        // referring to control, which belongs to the loop.
        connect(box, &QComboBox::activated, this, [this, row, f = control.field](int value) {
            // An index of -1 means no item is selected, so nothing is written.
            if (value < 0)
                return;
            ic::setField(m_codes, row, f, value);
            // This rebuilds all cards, including the one whose box emitted this signal, which is
            // why apply() uses deleteLater.
            changed();
        });
        column->addWidget(caption);
        column->addWidget(box);
        layout->addWidget(field);
    }
    layout->addStretch();
    auto* remove = iconButton(QStringLiteral("Delete"), IconKind::Delete, QColor(errorColor));
    // After a delete, the rebuild renumbers the remaining badges from one.
    connect(remove, &QToolButton::clicked, this, [this, row] {
        ic::deleteRow(m_codes, row);
        changed();
    });
    layout->addWidget(remove);
    return card;
}

// The owner's callback is optional and runs before the rebuild.
void TapEditor::changed()
{
    if (m_onChanged)
        m_onChanged();
    apply();
}

// The QPointer catches the editor being destroyed while the dialog is open. Any answer other than
// an explicit true, including no answer, leaves the codes untouched.
QCoro::Task<void> TapEditor::clearAll()
{
    const QPointer<TapEditor> self(this);
    const auto answer = co_await confirmDialog(this, ic::clearTitle, ic::clearText, QStringLiteral("Cancel"),
                                               QStringLiteral("Clear"));
    if (!self || answer != true)
        co_return;
    ic::clear(m_codes);
    changed();
}

} // namespace quirrel
