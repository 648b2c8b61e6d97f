#include "desktop/pages/foot/trevan_plus_desktop_page.h"

#include "core/devices/trevan_plus/trvp_file.h"
#include "desktop/pages/foot/bank_editor.h"
#include "desktop/pages/foot/combo_key_editor.h"
#include "desktop/pages/foot/foot_options.h"
#include "desktop/pages/foot/foot_page_kit.h"
#include "desktop/pages/foot/tap_editor.h"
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

using L = TrevanPlusLayout;

constexpr int supportedFirmware = 11;
constexpr int programSwitchA = 0, programSwitchB = 1, customControlMode = 2, advancedCustomMode = 3;
constexpr int customKeyboardMode = 10, mixKeyMode = 11;
constexpr int advMaxGroupsCell = 2;
constexpr int tunerKeyCount = 10;

struct Tile {
    const char* label;
    const char* description;
};

// Tile position = device mode value.
const Tile tiles[trevanPlusTileCount] = {
    {"Program Switch A",
     "A to D keys are used to send PC code, E, F keys are turned groups, a total of 128 timbre. The way to display PC "
     "number is a pure number."},
    {"Program Switch B",
     "A to D keys are used to send CC code, E to F keys for the flip group, a total of 128 timbre. The way to display "
     "CC number is a pure number."},
    {"Custom Mode", "Set up custom MIDI CC and some common MIDI."},
    {"Advanced Custom Mode",
     "You can customize the way you use your pedals more flexibly, E to F keys for the flip group."},
    {"Manufacturer Control",
     "Control manufacturer's equipment. Refer to the manufacturer's instructions for details."},
    {"Touch Screen Mode", "A---Swipe up     B---Swipe down     C----Swipe left     D---Swipe right"},
    {"Video Mode",
     "A---Quick astern     B---Fast forward     C---Play/pause     D---Loop playback, need to use the chrome browser "
     "and install extension plug-ins, temporarily support youtube"},
    {"Keyboard Mode A", "A---Up     B---Down     C---Left     D---Right"},
    {"Keyboard Mode B", "A---Page up     B---Page down     C---Space     D---Enter"},
    {"Multimedia Keys", "A---Last song     B---Next song     C---Volume -     D---Volume +"},
    {"Custom Keyboard", "Assign common keyboard keys with modifier chords across 6 pages."},
    {"Mixed Key Mode",
     "Mix key \u2014 each pedal has three functions to choose from: Custom Midi, Custom Keyboard, Tuner. E and F keys "
     "are turned groups."},
    {"Speaker Control", "Speaker mode can control the speaker."},
};

const QStringList keyNames{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};

std::size_t at(int i)
{
    return static_cast<std::size_t>(i);
}

int clampedCell(const AddrUnsigned8Data& cell, int count)
{
    return clampShown(cell.value, 0, count - 1);
}

// Value i shows 4 i + 3: "3", "7", .. "127".
const Options& groupCountOptions()
{
    static const Options options = [] {
        QStringList labels;
        for (int i = 0; i < 32; ++i)
            labels << QString::number(4 * i + 3);
        return namedOptions(labels);
    }();
    return options;
}

// Value i shows i + 1.
const Options& countedOptions(int count)
{
    static const Options eight = namedOptions(numberLabels(1, 8));
    static const Options six = namedOptions(numberLabels(1, 6));
    return count == 8 ? eight : six;
}

const Options& functionOptions()
{
    static const Options options = namedOptions(
        {QStringLiteral("Custom Midi"), QStringLiteral("Custom Keyboard"), QStringLiteral("Tuner")});
    return options;
}

const Options& tunerOptions()
{
    static const Options options = namedOptions(
        {QStringLiteral("\u2191"), QStringLiteral("\u2193"), QStringLiteral("\u2190"), QStringLiteral("\u2192"),
         QStringLiteral("Page up"), QStringLiteral("Page down"), QStringLiteral("Last song"),
         QStringLiteral("Next song"), QStringLiteral("Vol-"), QStringLiteral("Vol+")});
    return options;
}

const Options& slotOptions(bool pedal)
{
    static const Options keys = std::make_shared<const OptionList>(customControlKeyItems());
    static const Options pedals = std::make_shared<const OptionList>(customControlPedalItems());
    return pedal ? pedals : keys;
}

void addGap(QWidget* body)
{
    static_cast<QVBoxLayout*>(body->layout())->addSpacing(12);
}

// The image files in the menu; every change is stored at once, and the page has no monitor.
PageBar<TrevanPlusPageController> trevanPlusBar()
{
    PageBar<TrevanPlusPageController> bar;
    bar.menu = {{trvp_file::importLabel, &TrevanPlusPageController::importImage},
                {trvp_file::exportLabel, &TrevanPlusPageController::exportImage}};
    bar.monitor.reset();
    return bar;
}

} // namespace

TrevanPlusDesktopPage::TrevanPlusDesktopPage(MidiPort port, DesktopFilterDevice row, MidiPortService& ports,
                                             QWidget* parent)
    : PageView(std::make_unique<TrevanPlusPageController>(ports, std::move(port), std::move(row)), trevanPlusBar(),
               parent)
{
}

TrevanPlusDesktopPage::~TrevanPlusDesktopPage()
{
    // The dialog lies over the window, not the page: it must not outlive the codes it edits.
    if (m_tapDialog)
        m_tapDialog->close();
}

QWidget* TrevanPlusDesktopPage::settingsBody(int mode) const
{
    switch (mode) {
    case programSwitchA:
    case programSwitchB:
        return m_programSwitch;
    case customControlMode:
        return m_customControl;
    case advancedCustomMode:
        return m_advancedCustom;
    case customKeyboardMode:
        return m_customKeyboard;
    case mixKeyMode:
        return m_mixKey;
    default:
        return m_emptyMode;
    }
}

QWidget* TrevanPlusDesktopPage::createScreen()
{
    auto* content = footScreenRow(createDeviceBody(), m_modes.create(140), createSettingsBody());
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_banner = new QLabel;
    m_banner->setObjectName(QStringLiteral("fwBanner"));
    m_banner->setWordWrap(true);
    column->addWidget(m_banner);
    column->addWidget(new FootDashboard(content), 1);
    return body;
}

QWidget* TrevanPlusDesktopPage::createDeviceBody()
{
    m_interface = new DropdownRow;
    m_polarity = new SwitchRow;
    m_pedalButton = footDialogButton(QStringLiteral("Edit pedal param\u2026"));
    connect(m_pedalButton, &QPushButton::clicked, this, [this] { openInterfaceEditor(); });
    return footColumn({footDevicePicture(QStringLiteral(":/assets/images/trevan_plus/TREVANPLUS.png"), 80),
                       sectionLabel(QStringLiteral("INTERFACE TYPE")), m_interface, m_polarity, m_pedalButton});
}

QWidget* TrevanPlusDesktopPage::createSettingsBody()
{
    m_emptyMode = footEmptyModeText();
    m_programSwitch = createProgramSwitchBody();
    m_customControl = createCustomControlBody();
    m_advancedCustom = createAdvancedCustomBody();
    m_customKeyboard = createCustomKeyboardBody();
    m_mixKey = createMixKeyBody();
    return footSettingsBodies({m_emptyMode, m_programSwitch, m_customControl, m_advancedCustom, m_customKeyboard,
                               m_mixKey});
}

QWidget* TrevanPlusDesktopPage::createProgramSwitchBody()
{
    m_psCaption = sectionLabel({});
    m_psMaxGroups = new DropdownRow;
    m_bankMidi = new SwitchRow;
    m_pcDisplay = new SwitchRow;
    return footColumn({m_psCaption, m_psMaxGroups, m_bankMidi, m_pcDisplay});
}

QWidget* TrevanPlusDesktopPage::createCustomControlBody()
{
    m_channel = new DropdownRow;
    auto* body = footColumn({sectionLabel(QStringLiteral("SEND CHANNEL")), m_channel});
    addGap(body);
    body->layout()->addWidget(sectionLabel(QStringLiteral("CUSTOM CONTROL")));
    for (int s = 0; s < L::slotCount; ++s)
        body->layout()->addWidget(createSlot(s));
    return body;
}

QWidget* TrevanPlusDesktopPage::createSlot(int slot)
{
    const bool pedal = slot == L::slotCount - 1;
    Slot& parts = m_slots[at(slot)];
    parts.box = footCombo(slotOptions(pedal));
    connect(parts.box, &QComboBox::activated, this, [this, slot](int index) {
        if (index >= 0)
            page().setField(page().model.customControls[at(slot)][1], index);
    });
    QFrame* card = footCard({footCaption(pedal ? QStringLiteral("PEDAL") : keyNames[slot]), parts.box});
    if (!pedal) {
        parts.visual = new SwitchRow;
        card->layout()->addWidget(parts.visual);
    }
    return card;
}

QWidget* TrevanPlusDesktopPage::createAdvancedCustomBody()
{
    m_advMaxGroups = new DropdownRow;
    m_advGroup = new DropdownRow;
    m_advKeys = new ChipSet;
    auto* body = footColumn({sectionLabel(QStringLiteral("ADVANCED CUSTOM")), m_advMaxGroups, m_advGroup});
    addGap(body);
    body->layout()->addWidget(m_advKeys);
    addGap(body);
    m_advEditorBox = static_cast<QVBoxLayout*>(body->layout());
    return body;
}

QWidget* TrevanPlusDesktopPage::createCustomKeyboardBody()
{
    m_hidPage = new DropdownRow;
    m_kbdKeys = new ChipSet;
    m_kbdCombo = new ComboKeyEditor;
    auto* body = footColumn({sectionLabel(QStringLiteral("CUSTOM KEYBOARD")), m_hidPage});
    addGap(body);
    body->layout()->addWidget(m_kbdKeys);
    addGap(body);
    body->layout()->addWidget(m_kbdCombo);
    return body;
}

QWidget* TrevanPlusDesktopPage::createMixKeyBody()
{
    m_mixGroup = new DropdownRow;
    m_mixKeys = new ChipSet;
    m_function = footCombo(functionOptions());
    connect(m_function, &QComboBox::activated, this, [this](int index) {
        TrevanPlusPageController& p = page();
        if (index >= 0)
            p.setField(p.model.mixKeys[at(clampedCell(p.model.mixGroup, L::mixGroups))][at(p.mixKey)].function, index);
    });
    m_mixCombo = new ComboKeyEditor;
    m_tuner = new DropdownRow;
    auto* body = footColumn({sectionLabel(QStringLiteral("MIX KEY")), m_mixGroup});
    addGap(body);
    body->layout()->addWidget(m_mixKeys);
    addGap(body);
    body->layout()->addWidget(footCaption(QStringLiteral("FUNCTION")));
    body->layout()->addWidget(m_function);
    addGap(body);
    body->layout()->addWidget(m_mixCombo);
    body->layout()->addWidget(m_tuner);
    m_mixMidiBox = static_cast<QVBoxLayout*>(body->layout());
    return body;
}

void TrevanPlusDesktopPage::applyScreen()
{
    TrevanPlusPageController& p = page();
    m_banner->setVisible(p.oldFirmware());
    if (p.oldFirmware())
        m_banner->setText(QStringLiteral("Device firmware (v%1) is below the supported version %2. Some features may "
                                         "not behave correctly; update via the mobile app.")
                              .arg(p.firmwareVersion().value_or(0))
                              .arg(supportedFirmware));
    applyDevice();
    applyMode();
    const int mode = p.state();
    for (QWidget* body : {static_cast<QWidget*>(m_emptyMode), m_programSwitch, m_customControl, m_advancedCustom,
                          m_customKeyboard, m_mixKey})
        body->setVisible(body == settingsBody(mode));
    // Only the shown mode's controls are bound: a rebuild costs what one mode shows.
    switch (mode) {
    case programSwitchA:
    case programSwitchB:
        applyProgramSwitch();
        break;
    case customControlMode:
        applyCustomControl();
        break;
    case advancedCustomMode:
        applyAdvancedCustom();
        break;
    case customKeyboardMode:
        applyCustomKeyboard();
        break;
    case mixKeyMode:
        applyMixKey();
        break;
    default:
        break;
    }
    if (m_tapEditor)
        m_tapEditor->apply();
}

void TrevanPlusDesktopPage::applyDevice()
{
    TrvpModel& m = page().model;
    m_interface->bind(QStringLiteral("Interface"), clampShown(m.interfaceType.value, 0, 1), interfaceItems(),
                      [this](int v) { page().setField(page().model.interfaceType, v); });
    m_polarity->bind(QStringLiteral("Polarity reversal"), m.polarity.value != 0,
                     [this](bool on) { page().setField(page().model.polarity, on ? 1 : 0); });
}

void TrevanPlusDesktopPage::applyMode()
{
    TrevanPlusPageController& p = page();
    QStringList labels;
    for (const Tile& t : tiles)
        labels << QString::fromUtf8(t.label);
    m_modes.apply(labels, p.state(), QString::fromUtf8(tiles[p.state()].description),
                  [this](int tile) { page().writeMode(tile); });
}

void TrevanPlusDesktopPage::applyProgramSwitch()
{
    TrvpModel& m = page().model;
    const int s = page().state() == programSwitchA ? 0 : 1;
    m_psCaption->setText(QStringLiteral("PROGRAM SWITCH ") + keyNames[s]);
    m_psMaxGroups->bind(QStringLiteral("Max Group Count"), clampedCell(m.maxGroups[at(s)], 32), groupCountOptions(),
                        [this, s](int v) { page().setField(page().model.maxGroups[at(s)], v); });
    m_bankMidi->bind(QStringLiteral("Bank Midi"), m.bankMidi.value != 0,
                     [this](bool on) { page().setField(page().model.bankMidi, on ? 1 : 0); });
    m_pcDisplay->setVisible(s == 0);
    m_pcDisplay->bind(QStringLiteral("Pc display"), m.pcDisplay.value != 0,
                      [this](bool on) { page().setField(page().model.pcDisplay, on ? 1 : 0); });
}

void TrevanPlusDesktopPage::applyCustomControl()
{
    TrvpModel& m = page().model;
    m_channel->bind(QStringLiteral("Channel"), clampedCell(m.sendChannel, 16), channelOptions(),
                    [this](int v) { page().setField(page().model.sendChannel, v); });
    for (int s = 0; s < L::slotCount; ++s) {
        const Slot& parts = m_slots[at(s)];
        const auto& cells = m.customControls[at(s)];
        const int count = static_cast<int>(slotOptions(!parts.visual)->items().size());
        footShowIndex(parts.box, clampedCell(cells[1], count));
        if (parts.visual)
            parts.visual->bind(QStringLiteral("VISUAL BEHAVIOR"), cells[0].value != 0, [this, s](bool on) {
                page().setField(page().model.customControls[at(s)][0], on ? 1 : 0);
            });
    }
}

void TrevanPlusDesktopPage::showBankEditor(QPointer<BankEditor>& editor, QString& shownKey, const QString& key,
                                           QVBoxLayout* box, AdvCustomStruct& record, std::function<void()> onChanged)
{
    if (editor && shownKey == key) {
        editor->apply();
        return;
    }
    // Another record: a fresh editor, with its own bank shown and its own SysEx text.
    if (editor)
        editor->deleteLater();
    shownKey = key;
    editor = new BankEditor(record, message_bank::Form::Normal, {QStringLiteral("Bank A"), QStringLiteral("Bank B")},
                            std::move(onChanged));
    editor->setObjectName(key);
    box->addWidget(editor);
}

void TrevanPlusDesktopPage::applyAdvancedCustom()
{
    TrevanPlusPageController& p = page();
    TrvpModel& m = p.model;
    m_advMaxGroups->bind(QStringLiteral("Max Group Count"), clampedCell(m.maxGroups[advMaxGroupsCell], 8),
                         countedOptions(8),
                         [this](int v) { page().setField(page().model.maxGroups[advMaxGroupsCell], v); });
    const int g = clampedCell(m.advGroup, L::advGroups);
    m_advGroup->bind(QStringLiteral("Current Group"), g, countedOptions(8),
                     [this](int v) { page().setField(page().model.advGroup, v); });
    m_advKeys->bind(keyNames, p.advKey, [this](int k) {
        page().advKey = k;
        page().changed();
    }, SelChip::Shape::Equal, 4);
    AdvCustomStruct& record = m.advCustom[at(g)][at(p.advKey)];
    showBankEditor(m_advEditor, m_advEditorKey, QStringLiteral("adv-%1-%2").arg(g).arg(p.advKey), m_advEditorBox,
                   record, [this, &record] { page().writeAdv(record); });
}

void TrevanPlusDesktopPage::applyCustomKeyboard()
{
    TrevanPlusPageController& p = page();
    const int hid = clampedCell(p.model.hidPage, L::hidPages);
    m_hidPage->bind(QStringLiteral("HID Page"), hid, countedOptions(L::hidPages),
                    [this](int v) { page().setField(page().model.hidPage, v); });
    m_kbdKeys->bind(keyNames, p.kbdKey, [this](int k) {
        page().kbdKey = k;
        page().changed();
    }, SelChip::Shape::Equal, 4);
    m_kbdCombo->bind(p.model.customKeyboard[at(hid)][at(p.kbdKey)],
                     [this](const AddrUnsigned8Data& cell) { page().writeField(cell); });
}

void TrevanPlusDesktopPage::applyMixKey()
{
    TrevanPlusPageController& p = page();
    const int g = clampedCell(p.model.mixGroup, L::mixGroups);
    m_mixGroup->bind(QStringLiteral("Current Group"), g, countedOptions(L::mixGroups),
                     [this](int v) { page().setField(page().model.mixGroup, v); });
    m_mixKeys->bind(keyNames, p.mixKey, [this](int k) {
        page().mixKey = k;
        page().changed();
    }, SelChip::Shape::Equal, 4);
    MixKeyStruct& key = p.model.mixKeys[at(g)][at(p.mixKey)];
    const int function = clampShown(key.function.value, 0, 2);
    footShowIndex(m_function, function);

    const bool midi = function == MixKeyStruct::customMidi;
    if (midi)
        showBankEditor(m_mixMidi, m_mixMidiKey, QStringLiteral("mixmidi-%1-%2").arg(g).arg(p.mixKey), m_mixMidiBox,
                       key.midi, [this, &key] { page().writeMix(key); });
    else if (m_mixMidi) {
        m_mixMidi->deleteLater();
        m_mixMidi = nullptr;
    }

    m_mixCombo->setVisible(function == MixKeyStruct::customKeyboard);
    if (function == MixKeyStruct::customKeyboard)
        m_mixCombo->bind(key.combo, [this](const AddrUnsigned8Data& cell) { page().writeField(cell); });
    m_tuner->setVisible(function == MixKeyStruct::tuner);
    m_tuner->bind(QStringLiteral("Tuner"), clampShown(key.tunerKey.value, 0, tunerKeyCount - 1), tunerOptions(),
                  [this, &key](int v) { page().setField(key.tunerKey, v); });
}

QCoro::Task<void> TrevanPlusDesktopPage::openInterfaceEditor()
{
    const QPointer<TrevanPlusDesktopPage> self(this);
    if (m_tapDialog || controller().loading())
        co_return;
    std::optional<EditorPageController::BusyHold> hold(page().holdForDialog());

    m_tapEditor = new TapEditor(page().model.interfaceCodes, [this] { page().writeTap(); });
    ModalDialog* dialog = openFootDialog(this, interface_codes::dialogTitle, m_tapEditor);
    m_tapDialog = dialog;
    co_await untilClosed(dialog);
    if (!self)
        co_return;
    // The dialog is deleted later; it may be opened again at once.
    m_tapEditor = nullptr;
    m_tapDialog = nullptr;
    hold.reset();
    controller().changed();
}

} // namespace quirrel
