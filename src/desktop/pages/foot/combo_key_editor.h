#pragma once

#include "core/devices/trevan_plus/trevan_plus_data.h"

#include <QWidget>
#include <array>
#include <functional>

class QComboBox;

namespace quirrel {

// The editor of one key combination: "COMBINATION 1" and "COMBINATION 2" (the modifiers) and
// "KEY", one under the other. It keeps no state of its own: bind() shows the cells as they are,
// and every stored choice calls onChanged with the changed cell, which the page writes. Choosing
// for one modifier the modifier the other stores is refused with a notice, and the picker goes
// back to what its cell stores.
class ComboKeyEditor : public QWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(const AddrUnsigned8Data&)>;

    explicit ComboKeyEditor(QWidget* parent = nullptr);

    // Edits these cells (modifier 1, modifier 2, key) from now on; they must outlive the next bind.
    void bind(TrvpCombo& cells, OnChanged onChanged);
    // Shows the cells' values.
    void apply();

    // The modifier pickers (slot 0 or 1) and the key picker.
    QComboBox* modifierBox(int slot) const { return m_modifiers.at(static_cast<std::size_t>(slot)); }
    QComboBox* keyBox() const { return m_key; }

private:
    void onModifierChosen(int slot, int index);
    void onKeyChosen(int index);

    std::array<QComboBox*, 2> m_modifiers{};
    QComboBox* m_key = nullptr;
    TrvpCombo* m_cells = nullptr;
    OnChanged m_onChanged;
};

} // namespace quirrel
