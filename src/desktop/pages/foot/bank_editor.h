#pragma once

#include "core/devices/foot/message_bank.h"

#include <QCoroTask>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace quirrel {

class ChipSet;

// The hex text of one SysEx buffer: a two-line monospace input with an apply button. Its text is
// taken from the buffer when it is first bound under a key (or after it was hidden) and after each
// apply; typing changes nothing until it is applied.
class SysExHexField : public QWidget {
    Q_OBJECT
public:
    explicit SysExHexField(QWidget* parent = nullptr);

    void bind(const QString& key, const TrvSysEx& buffer, std::function<void(const QString&)> onApply);
    // Runs onApply with the text, then shows the buffer's bytes again.
    void apply();

    QPlainTextEdit* editor() const { return m_edit; }
    QToolButton* applyButton() const { return m_apply; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPlainTextEdit* m_edit;
    QToolButton* m_apply;
    QString m_key;
    const TrvSysEx* m_buffer = nullptr;
    std::function<void(const QString&)> m_onApply;
};

// The editor of one programmable switch or key: its working mode, its banks A and B of up to 16
// MIDI message rows and a SysEx message per bank (the normal form), or the external pedal's rows
// (controller number, "LOOSE" and "STEP ON", bank A only). It edits the record in place and calls
// onChanged after every change; the page writes the record. Re-applied at every page rebuild, it
// rebuilds its own rows only when their shape changes.
class BankEditor : public QWidget {
    Q_OBJECT
public:
    struct Labels {
        QString bankA, bankB; // "A Bank" / "B Bank" on one page, "Bank A" / "Bank B" on the other
    };

    BankEditor(TrvBankRecord& record, message_bank::Form form, Labels labels, std::function<void()> onChanged,
               QWidget* parent = nullptr);

    // Shows the record's current values.
    void apply();

    int group() const { return m_group; }
    QComboBox* workingModeBox() const { return m_mode; }
    QLabel* description() const { return m_description; }
    ChipSet* groupToggle() const { return m_toggle; }
    QToolButton* addButton() const { return m_add; }
    QToolButton* clearButton() const { return m_clear; }
    SysExHexField* sysExField() const { return m_sysEx; }
    // The row cards shown, in order; each names its dropdowns by their labels.
    QList<QWidget*> rowCards() const;

private:
    struct Control {
        QComboBox* box;
        message_bank::RowField field;
        int row;
    };

    void createHeader(QVBoxLayout* layout);
    void rebuildRows();
    QWidget* rowCard(int row, const std::vector<message_bank::RowControl>& controls);
    // What decides which cards and dropdowns exist; they are made anew only when it changes.
    std::vector<int> shape();
    void changed();
    void onModeChosen(int mode);
    void onFieldChosen(int row, message_bank::RowField field, int value);
    QCoro::Task<void> clearList();

    TrvBank& bank() { return message_bank::shownBank(m_record, m_group); }
    TrvSysEx& sysEx() { return message_bank::shownSysEx(m_record, m_group); }

    TrvBankRecord& m_record;
    message_bank::Form m_form;
    Labels m_labels;
    std::function<void()> m_onChanged;
    int m_group = 0;

    QWidget* m_modeSection = nullptr;
    QComboBox* m_mode = nullptr;
    QLabel* m_description = nullptr;
    ChipSet* m_toggle = nullptr;
    QToolButton* m_add = nullptr;
    QToolButton* m_clear = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_sysExSection = nullptr;
    SysExHexField* m_sysEx = nullptr;
    std::vector<QWidget*> m_cards;
    std::vector<Control> m_controls;
    std::vector<int> m_shape;
};

// The row of a mode body that edits one record at a time in the normal form: bound to another
// record (another switch, key or group, told by its key) it shows a fresh editor, with its own bank
// shown and its own SysEx text; bound to the same one it re-applies the editor it has.
class BankEditorRow : public QWidget {
    Q_OBJECT
public:
    explicit BankEditorRow(QWidget* parent = nullptr);

    void bind(const QString& key, TrvBankRecord& record, BankEditor::Labels labels, std::function<void()> onChanged);
    // Lets the editor go; the next bind makes a fresh one.
    void clear();

    // Null before the first bind and after clear().
    BankEditor* editor() const { return m_editor; }

private:
    QVBoxLayout* m_layout;
    QPointer<BankEditor> m_editor;
    QString m_key;
};

} // namespace quirrel
