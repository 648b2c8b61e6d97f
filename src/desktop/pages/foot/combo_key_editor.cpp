/*
 * Builds the pickers of ComboKeyEditor and routes each choice through combo_keys: chooseModifier
 * or chooseKey changes the bound cells, apply() re-shows all three pickers from the cells, and
 * onChanged gets the changed cell. Before bind, apply and both handlers do nothing.
 */
#include "desktop/pages/foot/combo_key_editor.h"

#include "core/devices/trevan_plus/combo_keys.h"
#include "desktop/widgets/editor_controls.h"
#include "desktop/widgets/floating_notice.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quirrel {

namespace {

QComboBox* picker(const QStringList& labels, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setModel(namedOptions(labels)->model());
    ignoreWheel(box);
    return box;
}

// Signals are blocked so setting the index programmatically reaches no listener of the box.
void showItem(QComboBox* box, int index)
{
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(index);
}

} // namespace

ComboKeyEditor::ComboKeyEditor(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString captions[] = {QStringLiteral("COMBINATION 1"), QStringLiteral("COMBINATION 2")};
    // Captions and m_modifiers both hold two entries indexed by slot.
    for (int slot = 0; slot < combo_keys::modifierSlots; ++slot) {
        QComboBox* box = picker(combo_keys::modifierLabels(), this);
        m_modifiers.at(static_cast<std::size_t>(slot)) = box;
        connect(box, &QComboBox::activated, this, [this, slot](int index) { onModifierChosen(slot, index); });
        layout->addWidget(sectionLabel(captions[slot], this));
        layout->addWidget(box);
    }
    m_key = picker(combo_keys::keyLabels(), this);
    connect(m_key, &QComboBox::activated, this, &ComboKeyEditor::onKeyChosen);
    layout->addWidget(sectionLabel(QStringLiteral("KEY"), this));
    layout->addWidget(m_key);
}

void ComboKeyEditor::bind(TrvpCombo& cells, OnChanged onChanged)
{
    m_cells = &cells;
    m_onChanged = std::move(onChanged);
    apply();
}

void ComboKeyEditor::apply()
{
    if (!m_cells)
        return;
    for (int slot = 0; slot < combo_keys::modifierSlots; ++slot)
        showItem(modifierBox(slot), combo_keys::pickerOf((*m_cells)[static_cast<std::size_t>(slot)].value));
    showItem(m_key, combo_keys::shownKey((*m_cells)[combo_keys::keyCell].value));
}

void ComboKeyEditor::onModifierChosen(int slot, int index)
{
    if (!m_cells)
        return;
    // A null result means the choice was refused: a notice is shown and onChanged is not called.
    const AddrUnsigned8Data* changed = combo_keys::chooseModifier(*m_cells, slot, index);
    apply(); // a refused picker goes back to its cell's value
    if (!changed) {
        showFloatingNotice(this, combo_keys::sameModifierText, timing().comboRefusalNotice);
        return;
    }
    if (m_onChanged)
        m_onChanged(*changed);
}

void ComboKeyEditor::onKeyChosen(int index)
{
    if (!m_cells)
        return;
    // chooseKey always returns a cell, so every key choice is reported.
    const AddrUnsigned8Data& changed = combo_keys::chooseKey(*m_cells, index);
    apply();
    if (m_onChanged)
        m_onChanged(changed);
}

} // namespace quirrel
