#pragma once

#include "desktop/pages/editor_page_view.h"
#include "desktop/pages/foot/bank_editor.h"
#include "desktop/pages/foot/foot_page_kit.h"
#include "desktop/pages/foot/trevan_controller.h"

#include <QCoroTask>
#include <QPointer>
#include <array>

class QComboBox;
class QLabel;
class QPushButton;

namespace quirrel {

class ChipSet;
class ModalDialog;
class DropdownRow;
class SwitchRow;

// The Trevan editor: DEVICE and MODE at the left, the settings of the chosen mode at the right,
// and the external pedal's messages in an in-window dialog.
class TrevanDesktopPage : public PageView<TrevanPageController> {
    Q_OBJECT
public:
    TrevanDesktopPage(MidiPort port, DesktopFilterDevice row, MidiPortService& ports, QWidget* parent = nullptr);
    ~TrevanDesktopPage() override;

    // Widgets the tests look at.
    ChipSet* modeTiles() const { return m_modes.tiles(); }
    QLabel* modeDescription() const { return m_modes.description(); }
    QLabel* emptyModeText() const { return m_emptyMode; }
    QWidget* settingsBody(int mode) const;
    DropdownRow* interfaceRow() const { return m_interface; }
    DropdownRow* channelRow() const { return m_channel; }
    QComboBox* slotBox(int slot) const { return m_slots[static_cast<std::size_t>(slot)].box; }
    SwitchRow* slotSwitch(int slot) const { return m_slots[static_cast<std::size_t>(slot)].visual; }
    DropdownRow* keyRow(int key) const { return m_keys[static_cast<std::size_t>(key)]; }
    ChipSet* footSwitchChips() const { return m_footSwitches; }
    BankEditor* bankEditor() const { return m_bankEditor; }
    QPushButton* externalPedalButton() const { return m_pedalButton; }
    // The bank editor of the open external pedal dialog, or null.
    BankEditor* pedalEditor() const { return m_pedalEditor; }
    QWidget* dashboardContent() const { return m_content; }

    // Opens the external pedal dialog; completes when it has closed.
    QCoro::Task<void> openExternalPedalEditor();

protected:
    QWidget* createScreen() override;
    void applyScreen() override;

private:
    struct Slot {
        QLabel* caption = nullptr;
        QComboBox* box = nullptr;
        SwitchRow* visual = nullptr;
    };

    QWidget* createDeviceBody();
    QWidget* createSettingsBody();
    QWidget* createCustomControlBody();
    QWidget* createAdvancedCustomBody();
    QWidget* createCustomKeyboardBody();
    QWidget* createSlot(int slot);
    void applySlot(int slot);
    void applyAdvancedCustom();

    QWidget* m_content = nullptr;
    DropdownRow* m_interface = nullptr;
    QPushButton* m_pedalButton = nullptr;
    FootModeList m_modes;
    QLabel* m_emptyMode = nullptr;
    QWidget* m_customControl = nullptr;
    QWidget* m_advancedCustom = nullptr;
    QWidget* m_customKeyboard = nullptr;
    DropdownRow* m_channel = nullptr;
    std::array<Slot, TrevanLayout::slotCount> m_slots;
    ChipSet* m_footSwitches = nullptr;
    QVBoxLayout* m_bankEditorBox = nullptr;
    QPointer<BankEditor> m_bankEditor;
    int m_bankEditorSwitch = -1;
    std::array<DropdownRow*, TrevanLayout::keyCount> m_keys{};
    QPointer<BankEditor> m_pedalEditor;
    QPointer<ModalDialog> m_pedalDialog;
};

} // namespace quirrel
