/*
 * Builds the widgets that edit one bank record: a hex field for a SysEx buffer, the BankEditor
 * itself, and BankEditorRow, which swaps editors when bound to another record. Every user action
 * (working mode, a row field, Add, Delete, Clear, SysEx apply) changes the record through
 * message_bank, then goes through changed(), which calls onChanged and then apply(). apply()
 * re-shows the record, rebuilding the row cards only when shape() differs from the last one;
 * otherwise it only resets each dropdown's shown index. m_group picks which bank, A or B, bank()
 * and sysEx() refer to, so every handler depends on it.
 */
#include "desktop/pages/foot/bank_editor.h"

#include "desktop/pages/foot/foot_page_kit.h"
#include "desktop/theme.h"
#include "desktop/widgets/editor_controls.h"
#include "desktop/widgets/flow_layout.h"
#include "desktop/widgets/icons.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace quirrel {

namespace mb = message_bank;

namespace {

// One entry per working mode, indexed by the record's workingMode value: label fills the mode
// combo, description is shown under it.
struct WorkingMode {
    const char* label;
    const char* description;
};

const WorkingMode workingModes[] = {
    {"Single step (single bank)",
     "Send an identical MIDI message or set of MIDI messages each time a foot pin is pressed and lifted."},
    {"Single step (switch 2 banks)",
     "You can set two banks of MIDI information, A and B. Each time you press the nail and lift it, the two banks "
     "of MIDI information will be sent in turn."},
    {"Press / release (2 banks)",
     "You can set two banks of MIDI information, A and B. Each time you press the foot pin to send the bank A "
     "message, lift the bank B message."},
    {"Long on (single bank)",
     "When you step on a foot pin, the MIDI message or set of MIDI messages that you set will be sent at regular "
     "intervals. You can also press the pin once to send the first of all MIDI messages."},
    {"Short = Bank A / Long = Bank B",
     "Send bank A message every time you step on a foot spike and lift it. Send bank B message when you step on a "
     "foot pin."},
};
// Must match the number of entries in workingModes; apply() clamps the stored mode to
// 0..workingModeCount-1 before indexing the table.
constexpr int workingModeCount = 5;

// Built once on the first call and shared afterwards; each item's value is its table index, so the
// combo index and the mode number agree.
Options workingModeOptions()
{
    static const Options options = [] {
        std::vector<OptionItem> items;
        for (int i = 0; i < workingModeCount; ++i)
            items.push_back({i, QString::fromUtf8(workingModes[i].label)});
        return std::make_shared<const OptionList>(std::move(items));
    }();
    return options;
}

// Values first..first+count-1, each labelled v+labelOffset; e.g. numberOptions(0, 16, 1) gives
// values 0..15 labelled "1".."16".
Options numberOptions(int first, int count, int labelOffset)
{
    std::vector<OptionItem> items;
    for (int v = first; v < first + count; ++v)
        items.push_back({v, QString::number(v + labelOffset)});
    return std::make_shared<const OptionList>(std::move(items));
}

// Channel gets the 16 channels shown from 1, Type gets the five message kinds keyed by the
// message_bank constants, and every other field gets the values 0..127. Each list is built once
// and shared by every card.
Options optionsOf(mb::RowField field)
{
    static const Options channels = numberOptions(0, 16, 1);
    static const Options bytes = numberOptions(0, 128, 0);
    static const Options types = std::make_shared<const OptionList>(std::vector<OptionItem>{
        {mb::pc, QStringLiteral("PC")},
        {mb::cc, QStringLiteral("CC")},
        {mb::noteOn, QStringLiteral("Note ON")},
        {mb::noteOff, QStringLiteral("Note OFF")},
        {mb::sysEx, QStringLiteral("SysEx")},
    });
    switch (field) {
    case mb::RowField::Channel:
        return channels;
    case mb::RowField::Type:
        return types;
    default:
        return bytes;
    }
}

// Shows the icon, or the text when the icon is null; the tip is also the accessible name, so
// icon-only buttons still have a name.
QToolButton* iconButton(const QString& tip, const QIcon& icon, const QString& text = {})
{
    auto* button = new QToolButton;
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    if (icon.isNull())
        button->setText(text);
    else
        button->setIcon(icon);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

SysExHexField::SysExHexField(QWidget* parent)
    : QWidget(parent), m_edit(new QPlainTextEdit), m_apply(iconButton(QStringLiteral("Apply"), makeIcon(IconKind::Check, QColor(accentColor))))
{
    setObjectName(QStringLiteral("sysexInput"));
    m_edit->setObjectName(QStringLiteral("sysexEdit"));
    m_edit->setPlaceholderText(QStringLiteral("e.g. 00 20 7F 01 \u2026"));
    m_edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const int line = m_edit->fontMetrics().lineSpacing();
    m_edit->setFixedHeight(2 * line + 14);
    // The filter lets Return apply the text instead of breaking the line.
    m_edit->installEventFilter(this);
    m_apply->setObjectName(QStringLiteral("sysexApply"));
    connect(m_apply, &QToolButton::clicked, this, &SysExHexField::apply);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 2, 2);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_apply, 0, Qt::AlignVCenter);
}

// The buffer and callback are replaced on every bind, but the text is reloaded only for a new key,
// so typing survives a page rebuild under the same key; hideEvent clears the key to force a
// reload.
void SysExHexField::bind(const QString& key, const TrvSysEx& buffer, std::function<void(const QString&)> onApply)
{
    m_buffer = &buffer;
    m_onApply = std::move(onApply);
    if (key == m_key)
        return;
    m_key = key;
    m_edit->setPlainText(trvBytesToHex(buffer));
}

// After onApply has taken the text, the field shows the buffer re-encoded, so it holds what was
// stored rather than what was typed.
void SysExHexField::apply()
{
    if (m_onApply)
        m_onApply(m_edit->toPlainText());
    if (m_buffer)
        m_edit->setPlainText(trvBytesToHex(*m_buffer));
}

// Return and keypad Enter are consumed (returning true keeps the edit from inserting a line
// break); every other key passes on.
bool SysExHexField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            apply();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SysExHexField::hideEvent(QHideEvent* event)
{
    // A field that leaves the screen starts again from the buffer when it comes back.
    m_key.clear();
    QWidget::hideEvent(event);
}

// The record is held by reference and must outlive the editor. The final apply() fills the widgets
// and builds the first cards, since m_shape starts empty and shape() always has at least two
// entries.
BankEditor::BankEditor(TrvBankRecord& record, mb::Form form, Labels labels, std::function<void()> onChanged,
                       QWidget* parent)
    : QWidget(parent), m_record(record), m_form(form), m_labels(std::move(labels)), m_onChanged(std::move(onChanged))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    createHeader(layout);

    m_rows = new QVBoxLayout;
    m_rows->setSpacing(6);
    layout->addLayout(m_rows);
    // Shown by rebuildRows only when the shown bank has no used rows.
    m_empty = footNoEntriesText();
    layout->addWidget(m_empty);

    m_sysExSection = new QWidget;
    auto* sysExLayout = new QVBoxLayout(m_sysExSection);
    sysExLayout->setContentsMargins(0, 4, 0, 0);
    sysExLayout->addWidget(footCaption(QStringLiteral("SYSEX (HEX)")));
    m_sysEx = new SysExHexField;
    sysExLayout->addWidget(m_sysEx);
    layout->addWidget(m_sysExSection);
    apply();
}

void BankEditor::createHeader(QVBoxLayout* layout)
{
    m_modeSection = new QWidget;
    auto* mode = new QVBoxLayout(m_modeSection);
    mode->setContentsMargins(0, 0, 0, 0);
    mode->addWidget(footCaption(QStringLiteral("SELECT WORKING MODE")));
    m_mode = footCombo(workingModeOptions());
    connect(m_mode, &QComboBox::activated, this, [this](int index) { onModeChosen(index); });
    mode->addWidget(m_mode);
    m_description = new QLabel;
    m_description->setObjectName(QStringLiteral("dimText"));
    m_description->setWordWrap(true);
    mode->addWidget(m_description);
    layout->addWidget(m_modeSection);
    // The mode picker and its description exist only in the normal form.
    m_modeSection->setVisible(m_form == mb::Form::Normal);

    auto* toolbar = new QHBoxLayout;
    m_toggle = new ChipSet;
    toolbar->addWidget(m_toggle, 1);
    toolbar->addStretch();
    m_add = iconButton(QStringLiteral("Add"), {}, QStringLiteral("+"));
    // Add reports a change only when addRow says a row was added; apply() also disables the button
    // via addEnabled.
    connect(m_add, &QToolButton::clicked, this, [this] {
        if (mb::addRow(bank(), m_form))
            changed();
    });
    m_clear = iconButton(QStringLiteral("Clear"), makeIcon(IconKind::Delete, QColor(errorColor)));
    connect(m_clear, &QToolButton::clicked, this, [this] { clearList(); });
    toolbar->addWidget(m_add);
    toolbar->addWidget(m_clear);
    layout->addLayout(toolbar);
}

// Lists the group, whether the shown bank is a SysEx group, then for each used row 100+r followed
// by its control fields. E.g. group 0, not SysEx, used rows 0 and 3 gives {0, 0, 100, …, 103, …};
// a change of group, of used rows or of a row's fields changes the vector.
std::vector<int> BankEditor::shape()
{
    const TrvBank& rows = bank();
    std::vector<int> out{m_group, mb::isSysExGroup(rows) ? 1 : 0};
    for (int r : mb::usedRows(rows)) {
        out.push_back(100 + r);
        for (const mb::RowControl& c : mb::rowControls(rows[static_cast<std::size_t>(r)], m_form))
            out.push_back(static_cast<int>(c.field));
    }
    return out;
}

// Header first, then rows rebuilt if the shape changed, then every dropdown re-shown, so freshly
// built cards get their values too.
void BankEditor::apply()
{
    const bool normal = m_form == mb::Form::Normal;
    // A stored value outside the table is clamped, e.g. 7 shows mode 4 and its description.
    const int mode = static_cast<int>(std::clamp<std::int64_t>(m_record.workingMode.value, 0, workingModeCount - 1));
    if (normal) {
        footShowIndex(m_mode, mode);
        m_description->setText(QString::fromUtf8(workingModes[mode].description));
    }
    const bool toggle = mb::showGroupToggle(static_cast<int>(m_record.workingMode.value), m_form);
    m_toggle->setVisible(toggle);
    // Group 0 selects chip 0 and any other group chip 1. Picking a chip only changes m_group and
    // re-applies, without onChanged, since the record itself is unchanged.
    if (toggle)
        m_toggle->bind({m_labels.bankA, m_labels.bankB}, m_group == 0 ? 0 : 1,
                       [this](int group) {
                           m_group = group;
                           apply();
                       },
                       SelChip::Shape::Equal, 2);
    m_add->setEnabled(mb::addEnabled(bank(), m_form));

    if (auto next = shape(); next != m_shape) {
        m_shape = std::move(next);
        rebuildRows();
    }
    // Each kept dropdown looks up its field among its row's current controls to get the index to
    // show.
    for (const Control& c : m_controls)
        for (const mb::RowControl& rc : mb::rowControls(bank()[static_cast<std::size_t>(c.row)], m_form))
            if (rc.field == c.field)
                footShowIndex(c.box, rc.shown);

    // The key is "sysex-0" or "sysex-1", so switching group reloads the hex text while re-applying
    // the same group keeps what was typed.
    const bool sysExShown = normal && mb::isSysExGroup(bank());
    m_sysExSection->setVisible(sysExShown);
    if (sysExShown)
        m_sysEx->bind(QStringLiteral("sysex-%1").arg(m_group), sysEx(), [this](const QString& text) {
            mb::applySysExText(sysEx(), text);
            changed();
        });
}

void BankEditor::rebuildRows()
{
    // Cards go with deleteLater: this may run inside a choice made in one of them.
    for (QWidget* card : m_cards)
        card->deleteLater();
    m_cards.clear();
    // Controls are cleared with the cards, so apply() never touches a dropdown of a card about to
    // be deleted.
    m_controls.clear();
    const std::vector<int> used = mb::usedRows(bank());
    for (int r : used) {
        QWidget* card = rowCard(r, mb::rowControls(bank()[static_cast<std::size_t>(r)], m_form));
        m_rows->addWidget(card);
        m_cards.push_back(card);
    }
    m_empty->setVisible(used.empty());
}

// Each handler captures the row index this card was built for; the shape lists row indices, so any
// change in used rows rebuilds the cards.
QWidget* BankEditor::rowCard(int row, const std::vector<mb::RowControl>& controls)
{
    auto* fields = new QWidget;
    auto* flow = new FlowLayout(fields);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const mb::RowControl& c : controls) {
        const FootRowField field = footRowField(c.field, optionsOf(c.field));
        connect(field.box, &QComboBox::activated, this,
                [this, row, f = c.field](int index) { onFieldChosen(row, f, index); });
        m_controls.push_back({field.box, c.field, row});
        flow->addWidget(field.widget);
    }
    auto* remove = iconButton(QStringLiteral("Delete"), makeIcon(IconKind::Delete, QColor(errorColor)));
    connect(remove, &QToolButton::clicked, this, [this, row] {
        mb::deleteRow(bank(), row);
        changed();
    });
    return footRowCard(row, fields, remove);
}

QList<QWidget*> BankEditor::rowCards() const
{
    return QList<QWidget*>(m_cards.begin(), m_cards.end());
}

// Every edit ends here: the owner is told first, then the editor re-reads the record, which may
// rebuild the rows.
void BankEditor::changed()
{
    if (m_onChanged)
        m_onChanged();
    apply();
}

// A negative index is ignored. changeWorkingMode returns the group to show next, which replaces
// m_group.
void BankEditor::onModeChosen(int mode)
{
    if (mode < 0)
        return;
    m_group = mb::changeWorkingMode(m_record, mode, m_group);
    changed();
}

void BankEditor::onFieldChosen(int row, mb::RowField field, int value)
{
    // A negative index is ignored and leaves the row as it is.
    if (value < 0)
        return;
    mb::setRowField(bank(), row, field, value);
    changed();
}

QCoro::Task<void> BankEditor::clearList()
{
    // The editor may be deleted while the dialog is open (BankEditorRow deletes it later), so the
    // guard is checked after the await.
    const QPointer<BankEditor> self(this);
    const auto answer = co_await confirmDialog(this, QStringLiteral("Clear all entries?"),
                                               QStringLiteral("This removes every MIDI message in this bank."),
                                               QStringLiteral("Cancel"), QStringLiteral("Clear"),
                                               ConfirmLook::Destructive);
    // Only an explicit true clears; a dismissed dialog (none) or Cancel (false) leaves the bank
    // untouched.
    if (!self || answer != true)
        co_return;
    mb::clearBank(bank());
    changed();
}

BankEditorRow::BankEditorRow(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void BankEditorRow::bind(const QString& key, TrvBankRecord& record, BankEditor::Labels labels,
                         std::function<void()> onChanged)
{
    // Same key with a live editor: only re-apply, keeping its group and typed SysEx text.
    if (m_editor && m_key == key) {
        m_editor->apply();
        return;
    }
    clear();
    m_key = key;
    // A new editor starts at group 0 in the normal form, named by its key.
    m_editor = new BankEditor(record, mb::Form::Normal, std::move(labels), std::move(onChanged));
    m_editor->setObjectName(key);
    m_layout->addWidget(m_editor);
}

void BankEditorRow::clear()
{
    if (!m_editor)
        return;
    // Deleted later: the tap that rebuilt the page may be one of its own.
    m_layout->removeWidget(m_editor);
    // Hidden at once, so it vanishes before the deferred deletion runs.
    m_editor->hide();
    m_editor->deleteLater();
    m_editor = nullptr;
}

} // namespace quirrel
