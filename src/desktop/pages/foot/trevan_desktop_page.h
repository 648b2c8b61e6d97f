#pragma once

#include "desktop/pages/editor_page_view.h"
#include "desktop/pages/foot/bank_editor.h"
#include "desktop/pages/foot/foot_page_kit.h"
#include "desktop/pages/foot/trevan_controller.h"

#include <QCoroTask>
#include <array>

class QComboBox;
class QLabel;
class QPushButton;

namespace quirrel {

class ChipSet;
class DropdownRow;
class SwitchRow;

// The Trevan editor: DEVICE and MODE at the left, the settings of the chosen mode at the right,
// and the external pedal's messages in an in-window dialog.
class TrevanDesktopPage : public PageView<TrevanPageController> {
    Q_OBJECT
public:
    TrevanDesktopPage(MidiPort port, DesktopFilterDevice row, MidiPortService& ports, QWidget* parent = nullptr);

    // Widgets the tests look at.
    ChipSet* modeTiles() const { return m_modes.tiles(); }
    QLabel* modeDescription() const { return m_modes.description(); }
    QLabel* emptyModeText() const { return m_bodies.emptyText(); }
    QWidget* settingsBody(int mode) const { return m_bodies.body(mode); }
    DropdownRow* interfaceRow() const { return m_interface; }
    DropdownRow* channelRow() const { return m_channel; }
    QComboBox* slotBox(int slot) const { return m_slots[static_cast<std::size_t>(slot)]->box(); }
    SwitchRow* slotSwitch(int slot) const { return m_slots[static_cast<std::size_t>(slot)]->visualSwitch(); }
    DropdownRow* keyRow(int key) const { return m_keys[static_cast<std::size_t>(key)]; }
    ChipSet* footSwitchChips() const { return m_footSwitches; }
    BankEditor* bankEditor() const { return m_bankEditor ? m_bankEditor->editor() : nullptr; }
    QPushButton* externalPedalButton() const { return m_pedalButton; }
    // The bank editor of the open external pedal dialog, or null.
    BankEditor* pedalEditor() const { return m_pedal.editor(); }
    QWidget* dashboardContent() const { return m_content; }

    // Opens the external pedal dialog; completes when it has closed.
    QCoro::Task<void> openExternalPedalEditor();

protected:
    QWidget* createScreen() override;
    void applyScreen() override;

private:
    void describeDevice();
    void describeCustomControl(RowColumn::Pass& rows);
    void describeAdvancedCustom(RowColumn::Pass& rows);
    void describeCustomKeyboard(RowColumn::Pass& rows);

    QWidget* m_content = nullptr;
    RowColumn* m_device = nullptr;
    FootModeList m_modes;
    FootModeBodies m_bodies;
    HeldFootDialog<BankEditor> m_pedal;

    // The rows of the last rebuild of their body.
    DropdownRow* m_interface = nullptr;
    QPushButton* m_pedalButton = nullptr;
    DropdownRow* m_channel = nullptr;
    std::array<FootSlotCard*, TrevanLayout::slotCount> m_slots{};
    ChipSet* m_footSwitches = nullptr;
    BankEditorRow* m_bankEditor = nullptr;
    std::array<DropdownRow*, TrevanLayout::keyCount> m_keys{};
};

} // namespace quirrel
