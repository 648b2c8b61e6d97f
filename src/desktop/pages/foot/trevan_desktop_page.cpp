#include "desktop/pages/foot/trevan_desktop_page.h"

#include "desktop/pages/foot/foot_options.h"
#include "desktop/pages/foot/foot_page_kit.h"
#include "desktop/theme.h"
#include "desktop/widgets/editor_controls.h"
#include "desktop/widgets/modal_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quirrel {

namespace {

using L = TrevanLayout;

constexpr int customControlMode = 7, advancedCustomMode = 9, customKeyboardMode = 10;

struct Tile {
    const char* label;
    const char* description;
};

// In tile order (trevanTileModes gives the device value of each).
const Tile tiles[trevanTileCount] = {
    {"Program change A",
     "A to D keys are used to send PC code, E and F keys are turned groups, a total of 8 groups of 32 timbre. The PC "
     "number is displayed as an alphanumeric plus number."},
    {"Program change B",
     "A to D keys are used to send PC code, E to F keys for the flip group, a total of 128 timbre. The way to display "
     "PC number is a pure number."},
    {"Program change C",
     "A to D keys are used to send CC code, E to F keys for the flip group, a total of 128 timbre. The way to display "
     "CC number is a pure number."},
    {"Touch screen (Android)", "A---Swipe up     B---Swipe down     C----Swipe left     D---Swipe right"},
    {"Keyboard A", "A---Up     B---Down     C---Left     D---Right"},
    {"Keyboard B", "A---Page up     B---Page down     C---Space     D---Enter"},
    {"MultiMedia keyboard", "A---Last song     B---Next song     C---Volume -     D---Volume +"},
    {"Manufacturer control",
     "Control manufacturer's equipment. Refer to manufacturer's equipment instructions for details."},
    {"Custom control", "Set up custom MIDI CC and some common MIDI."},
    {"Video Model",
     "A---Quick astern     B---Fast forward     C---Play/pause     D---Loop playback, need to use the chrome browser "
     "and install extension plug-ins, temporarily support youtube"},
    {"Advanced custom mode",
     "Allows you more freedom to define how the pedals are used, E and F keys are turned groups"},
    {"Custom Keyboard Mode", "You can set common keyboard keys"},
};

const QStringList footSwitchNames{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};

Options sharedOptions(const std::vector<OptionItem>& items)
{
    return std::make_shared<const OptionList>(items);
}

const Options& slotOptions(bool pedal)
{
    static const Options keys = sharedOptions(customControlKeyItems());
    static const Options pedals = sharedOptions(customControlPedalItems());
    return pedal ? pedals : keys;
}

// Every change is stored at once, and the page has no monitor.
PageBar<TrevanPageController> trevanBar()
{
    PageBar<TrevanPageController> bar;
    bar.monitor.reset();
    return bar;
}

} // namespace

TrevanDesktopPage::TrevanDesktopPage(MidiPort port, DesktopFilterDevice row, MidiPortService& ports, QWidget* parent)
    : PageView(std::make_unique<TrevanPageController>(ports, std::move(port), std::move(row)), trevanBar(), parent)
{
}

TrevanDesktopPage::~TrevanDesktopPage()
{
    // The dialog lies over the window, not the page: it must not outlive the record it edits.
    if (m_pedalDialog)
        m_pedalDialog->close();
}

QWidget* TrevanDesktopPage::settingsBody(int mode) const
{
    switch (mode) {
    case customControlMode:
        return m_customControl;
    case advancedCustomMode:
        return m_advancedCustom;
    case customKeyboardMode:
        return m_customKeyboard;
    default:
        return m_emptyMode;
    }
}

QWidget* TrevanDesktopPage::createScreen()
{
    m_content = footScreenRow(createDeviceBody(), m_modes.create(150), createSettingsBody());
    return new FootDashboard(m_content);
}

QWidget* TrevanDesktopPage::createDeviceBody()
{
    m_interface = new DropdownRow;
    m_pedalButton = footDialogButton(QStringLiteral("External pedal\u2026"));
    connect(m_pedalButton, &QPushButton::clicked, this, [this] { openExternalPedalEditor(); });
    return footColumn({footDevicePicture(QStringLiteral(":/assets/images/trevan/TREVAN.png"), 84),
                       sectionLabel(QStringLiteral("INTERFACE TYPE")), m_interface, m_pedalButton});
}

QWidget* TrevanDesktopPage::createSettingsBody()
{
    m_emptyMode = footEmptyModeText();
    m_customControl = createCustomControlBody();
    m_advancedCustom = createAdvancedCustomBody();
    m_customKeyboard = createCustomKeyboardBody();
    return footSettingsBodies({m_emptyMode, m_customControl, m_advancedCustom, m_customKeyboard});
}

QWidget* TrevanDesktopPage::createCustomControlBody()
{
    m_channel = new DropdownRow;
    auto* body = footColumn({sectionLabel(QStringLiteral("SEND CHANNEL")), m_channel});
    auto* layout = static_cast<QVBoxLayout*>(body->layout());
    layout->addSpacing(12);
    layout->addWidget(sectionLabel(QStringLiteral("CUSTOM CONTROL")));
    for (int s = 0; s < L::slotCount; ++s)
        layout->addWidget(createSlot(s));
    return body;
}

QWidget* TrevanDesktopPage::createSlot(int slot)
{
    const bool pedal = slot == L::pedalRecord;
    Slot& parts = m_slots[static_cast<std::size_t>(slot)];
    parts.caption = footCaption(pedal ? QStringLiteral("PEDAL") : footSwitchNames[slot]);
    parts.box = footCombo(slotOptions(pedal));
    connect(parts.box, &QComboBox::activated, this, [this, slot](int index) {
        if (index >= 0)
            page().writeUsr(slot, index, page().model.customControls[static_cast<std::size_t>(slot)][1].value);
    });
    parts.visual = new SwitchRow;
    return footCard({parts.caption, parts.box, parts.visual});
}

QWidget* TrevanDesktopPage::createAdvancedCustomBody()
{
    m_footSwitches = new ChipSet;
    auto* body = footColumn({sectionLabel(QStringLiteral("FOOT SWITCH")), m_footSwitches});
    m_bankEditorBox = static_cast<QVBoxLayout*>(body->layout());
    m_bankEditorBox->addSpacing(12);
    return body;
}

QWidget* TrevanDesktopPage::createCustomKeyboardBody()
{
    auto* body = footColumn({sectionLabel(QStringLiteral("CUSTOM KEYBOARD"))});
    for (auto& key : m_keys) {
        key = new DropdownRow;
        body->layout()->addWidget(key);
    }
    return body;
}

void TrevanDesktopPage::applyScreen()
{
    TrevanPageController& p = page();
    TrvModel& m = p.model;
    m_interface->bind(QStringLiteral("Interface"), clampShown(m.interfaceType.value, 0, 1), interfaceItems(),
                      [this](int v) { page().writeTrs(v); });

    QStringList tileLabels;
    for (const Tile& t : tiles)
        tileLabels << QString::fromUtf8(t.label);
    m_modes.apply(tileLabels, p.uiMode(), QString::fromUtf8(tiles[p.uiMode()].description),
                  [this](int tile) { page().writeState(tile); });

    const auto mode = m.mode.value;
    m_emptyMode->setVisible(mode != customControlMode && mode != advancedCustomMode && mode != customKeyboardMode);
    m_customControl->setVisible(mode == customControlMode);
    m_advancedCustom->setVisible(mode == advancedCustomMode);
    m_customKeyboard->setVisible(mode == customKeyboardMode);

    m_channel->bind(QStringLiteral("Channel"), clampShown(m.sendChannel.value, 0, 15), channelOptions(),
                    [this](int v) { page().writeUsrChan(v); });
    for (int s = 0; s < L::slotCount; ++s)
        applySlot(s);
    applyAdvancedCustom();
    static const Options keys = sharedOptions(keyboardKeyItems());
    for (int k = 0; k < L::keyCount; ++k)
        m_keys[static_cast<std::size_t>(k)]->bind(QStringLiteral("Key %1").arg(k + 1),
                                                  clampShown(m.customKeyboard[static_cast<std::size_t>(L::keySize * k)], 0, 33),
                                                  keys, [this, k](int v) { page().writeCustomKeyboard(k, v); });
    if (m_pedalEditor)
        m_pedalEditor->apply();
}

void TrevanDesktopPage::applySlot(int slot)
{
    const Slot& parts = m_slots[static_cast<std::size_t>(slot)];
    const auto& cells = page().model.customControls[static_cast<std::size_t>(slot)];
    const Options& options = slotOptions(slot == L::pedalRecord);
    footShowIndex(parts.box, clampShown(cells[0].value, 0, static_cast<int>(options->items().size()) - 1));
    parts.visual->bind(QStringLiteral("VISUAL BEHAVIOR"), cells[1].value != 0, [this, slot](bool on) {
        page().writeUsr(slot, page().model.customControls[static_cast<std::size_t>(slot)][0].value, on ? 1 : 0);
    });
}

void TrevanDesktopPage::applyAdvancedCustom()
{
    TrevanPageController& p = page();
    m_footSwitches->bind(footSwitchNames, p.selSwitch, [this](int i) {
        page().selSwitch = i;
        page().changed();
    }, SelChip::Shape::Equal, 4);
    // A fresh editor for another switch: its own bank shown, its own SysEx text.
    if (m_bankEditorSwitch != p.selSwitch || !m_bankEditor) {
        if (m_bankEditor)
            m_bankEditor->deleteLater();
        const int record = p.selSwitch;
        m_bankEditorSwitch = record;
        m_bankEditor = new BankEditor(p.model.customData[static_cast<std::size_t>(record)], message_bank::Form::Normal,
                                      {QStringLiteral("A Bank"), QStringLiteral("B Bank")},
                                      [this, record] { page().writeCustomDataSlot(record); });
        m_bankEditor->setObjectName(QStringLiteral("adv-%1").arg(record));
        m_bankEditorBox->addWidget(m_bankEditor);
        return;
    }
    m_bankEditor->apply();
}

QCoro::Task<void> TrevanDesktopPage::openExternalPedalEditor()
{
    const QPointer<TrevanDesktopPage> self(this);
    if (m_pedalDialog || controller().loading())
        co_return;
    std::optional<EditorPageController::BusyHold> hold(page().holdForDialog());

    m_pedalEditor = new BankEditor(page().model.customData[L::pedalRecord], message_bank::Form::External, {},
                                   [this] { page().writeCustomDataSlot(L::pedalRecord); });
    m_pedalEditor->setObjectName(QStringLiteral("ext-pedal"));
    ModalDialog* dialog = openFootDialog(this, QStringLiteral("Edit external pedal parameters"), m_pedalEditor);
    m_pedalDialog = dialog;
    co_await untilClosed(dialog);
    if (!self)
        co_return;
    // The dialog is deleted later; it may be opened again at once.
    m_pedalEditor = nullptr;
    m_pedalDialog = nullptr;
    hold.reset();
    controller().changed();
}

} // namespace quirrel
