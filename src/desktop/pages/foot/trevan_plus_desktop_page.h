#pragma once

#include "desktop/pages/editor_page_view.h"
#include "desktop/pages/foot/bank_editor.h"
#include "desktop/pages/foot/foot_page_kit.h"
#include "desktop/pages/foot/tap_editor.h"
#include "desktop/pages/foot/trevan_plus_controller.h"
#include "desktop/widgets/modal_dialog.h"

#include <QCoroTask>
#include <array>

class QComboBox;
class QLabel;
class QPushButton;

namespace quirrel {

class ChipSet;
class ComboKeyEditor;
class DropdownRow;
class SwitchRow;

// The TrevanPlus editor: the old-firmware strip, DEVICE and MODE at the left, the settings of the
// chosen mode at the right, the interface codes in an in-window dialog, and the .trvp files in
// the menu.
class TrevanPlusDesktopPage : public PageView<TrevanPlusPageController> {
    Q_OBJECT
public:
    TrevanPlusDesktopPage(MidiPort port, DesktopFilterDevice row, MidiPortService& ports, QWidget* parent = nullptr);

    // Widgets the tests look at.
    QLabel* firmwareBanner() const { return m_banner; }
    ChipSet* modeTiles() const { return m_modes.tiles(); }
    QLabel* modeDescription() const { return m_modes.description(); }
    QLabel* emptyModeText() const { return m_bodies.emptyText(); }
    // The settings body a mode shows (the empty text for a mode without parameters).
    QWidget* settingsBody(int mode) const { return m_bodies.body(mode); }
    DropdownRow* interfaceRow() const { return m_interface; }
    SwitchRow* polaritySwitch() const { return m_polarity; }
    QPushButton* pedalParamButton() const { return m_pedalButton; }
    DropdownRow* maxGroupRow() const { return m_psMaxGroups; }
    SwitchRow* bankMidiSwitch() const { return m_bankMidi; }
    SwitchRow* pcDisplaySwitch() const { return m_pcDisplay; }
    DropdownRow* channelRow() const { return m_channel; }
    QComboBox* slotBox(int slot) const { return m_slots[static_cast<std::size_t>(slot)]->box(); }
    SwitchRow* slotSwitch(int slot) const { return m_slots[static_cast<std::size_t>(slot)]->visualSwitch(); }
    DropdownRow* advMaxGroupRow() const { return m_advMaxGroups; }
    DropdownRow* advGroupRow() const { return m_advGroup; }
    ChipSet* advKeyChips() const { return m_advKeys; }
    BankEditor* advEditor() const { return m_advEditor ? m_advEditor->editor() : nullptr; }
    DropdownRow* hidPageRow() const { return m_hidPage; }
    ChipSet* kbdKeyChips() const { return m_kbdKeys; }
    ComboKeyEditor* kbdCombo() const { return m_kbdCombo; }
    DropdownRow* mixGroupRow() const { return m_mixGroup; }
    ChipSet* mixKeyChips() const { return m_mixKeys; }
    QComboBox* functionBox() const { return m_function; }
    BankEditor* mixMidiEditor() const { return m_mixMidi ? m_mixMidi->editor() : nullptr; }
    ComboKeyEditor* mixCombo() const { return m_mixCombo; }
    DropdownRow* tunerRow() const { return m_tuner; }
    // The editor of the open interface codes dialog, or null.
    TapEditor* tapEditor() const { return m_tap.editor(); }
    ModalDialog* interfaceDialog() const { return m_tap.dialog(); }

    // Opens the interface codes dialog; completes when it has closed.
    QCoro::Task<void> openInterfaceEditor();

protected:
    QWidget* createScreen() override;
    void applyScreen() override;

private:
    void describeDevice();
    void applyMode();
    void describeProgramSwitch(RowColumn::Pass& rows);
    void describeCustomControl(RowColumn::Pass& rows);
    void describeAdvancedCustom(RowColumn::Pass& rows);
    void describeCustomKeyboard(RowColumn::Pass& rows);
    void describeMixKey(RowColumn::Pass& rows);

    QLabel* m_banner = nullptr;
    RowColumn* m_device = nullptr;
    FootModeList m_modes;
    FootModeBodies m_bodies;
    HeldFootDialog<TapEditor> m_tap;

    // The rows of the last rebuild of their body.
    DropdownRow* m_interface = nullptr;
    SwitchRow* m_polarity = nullptr;
    QPushButton* m_pedalButton = nullptr;
    DropdownRow* m_psMaxGroups = nullptr;
    SwitchRow* m_bankMidi = nullptr;
    SwitchRow* m_pcDisplay = nullptr;
    DropdownRow* m_channel = nullptr;
    std::array<FootSlotCard*, TrevanPlusLayout::slotCount> m_slots{};
    DropdownRow* m_advMaxGroups = nullptr;
    DropdownRow* m_advGroup = nullptr;
    ChipSet* m_advKeys = nullptr;
    BankEditorRow* m_advEditor = nullptr;
    DropdownRow* m_hidPage = nullptr;
    ChipSet* m_kbdKeys = nullptr;
    ComboKeyEditor* m_kbdCombo = nullptr;
    DropdownRow* m_mixGroup = nullptr;
    ChipSet* m_mixKeys = nullptr;
    QComboBox* m_function = nullptr;
    BankEditorRow* m_mixMidi = nullptr;
    ComboKeyEditor* m_mixCombo = nullptr;
    DropdownRow* m_tuner = nullptr;
};

} // namespace quirrel
