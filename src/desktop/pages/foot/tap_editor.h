#pragma once

#include "core/devices/trevan_plus/interface_codes.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace quirrel {

// The 16 interface codes of the TrevanPlus: a card per row in use ("CH", "CC#", "LOOSE",
// "STEP ON" and Delete), "Add" (disabled while row 16 is in use) and "Clear" after a
// confirmation. It edits the rows in place and calls onChanged after every change, then redraws.
class TapEditor : public QWidget {
    Q_OBJECT
public:
    TapEditor(interface_codes::Codes& codes, std::function<void()> onChanged, QWidget* parent = nullptr);

    // Shows the rows as they are now.
    void apply();

    QToolButton* addButton() const { return m_add; }
    QToolButton* clearButton() const { return m_clear; }
    QLabel* emptyText() const { return m_empty; }
    QList<QWidget*> rowCards() const { return m_cards; }

private:
    QWidget* rowCard(int row);
    void changed();
    QCoro::Task<void> clearAll();

    interface_codes::Codes& m_codes;
    std::function<void()> m_onChanged;
    QToolButton* m_add = nullptr;
    QToolButton* m_clear = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QLabel* m_empty = nullptr;
    QList<QWidget*> m_cards;
};

} // namespace quirrel
