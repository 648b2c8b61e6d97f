/*
 * Builds and redraws the TrevanPlus editor: a firmware banner above a dashboard holding the device
 * column, thirteen mode tiles and the settings body of the stored mode. Tile positions equal
 * device mode values, so the state() index picks both the highlighted tile and the body. Each
 * applyScreen refreshes the banner and rebuilds the device column and the current body from
 * TrvpModel. Single-value controls write through setField, while the bank, chord and interface
 * code editors use the controller's record writes or wGlob8. The key chips pick which A..D record
 * the advanced, keyboard and mixed key sections show.
 */
#include "desktop/pages/foot/trevan_plus_desktop_page.h"

#include "core/devices/trevan_plus/trvp_file.h"
#include "desktop/pages/foot/bank_editor.h"
#include "desktop/pages/foot/combo_key_editor.h"
#include "desktop/pages/foot/foot_options.h"
#include "desktop/pages/foot/foot_page_kit.h"
#include "desktop/pages/foot/tap_editor.h"
#include "desktop/widgets/editor_controls.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

namespace quirrel {

namespace {

using L = TrevanPlusLayout;

// The version named in the banner, the same value as the controller's firstCurrentFirmware.
constexpr int supportedFirmware = 11;
// Device mode values; program switch A and B share one body.
constexpr int programSwitchA = 0, programSwitchB = 1, customControlMode = 2, advancedCustomMode = 3;
constexpr int customKeyboardMode = 10, mixKeyMode = 11;
// maxGroups has a cell for each program switch at 0 and 1; cell 2 belongs to the advanced custom
// mode.
constexpr int advMaxGroupsCell = 2;
// Matches the ten entries of tunerOptions.
constexpr int tunerKeyCount = 10;

// Tile position = device mode value.
const FootModeTile tiles[trevanPlusTileCount] = {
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

std::size_t at(int i)
{
    return static_cast<std::size_t>(i);
}

// Shows a cell as an index within 0..count-1 of a list with count entries.
int clampedCell(const AddrUnsigned8Data& cell, int count)
{
    return clampShown(cell.value, 0, count - 1);
}

// Value i shows 4 i + 3: "3", "7", .. "127".
const Options& groupCountOptions()
{
    // Built on first use and shared by every rebuild of the program switch body; the stored value
    // is the index 0..31.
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
    // Only 8 is told apart: any other count gets the six-entry list.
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

BankEditor::Labels bankLabels()
{
    return {QStringLiteral("Bank A"), QStringLiteral("Bank B")};
}

// The image files in the menu; every change is stored at once, and the page has no monitor.
PageBar<TrevanPlusPageController> trevanPlusBar()
{
    PageBar<TrevanPlusPageController> bar;
    // The two menu entries call the controller's import and export.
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

QWidget* TrevanPlusDesktopPage::createScreen()
{
    m_device = footRows();
    QWidget* settings = m_bodies.create({
        {{programSwitchA, programSwitchB}, [this](RowColumn::Pass& rows) { describeProgramSwitch(rows); }},
        {{customControlMode}, [this](RowColumn::Pass& rows) { describeCustomControl(rows); }},
        {{advancedCustomMode}, [this](RowColumn::Pass& rows) { describeAdvancedCustom(rows); }},
        {{customKeyboardMode}, [this](RowColumn::Pass& rows) { describeCustomKeyboard(rows); }},
        {{mixKeyMode}, [this](RowColumn::Pass& rows) { describeMixKey(rows); }},
    });
    auto* content = footScreenRow(m_device, m_modes.create(tiles, 140), settings);
    // The banner sits above the dashboard in a column with no margins. The dashboard takes all the
    // stretch, so the banner uses only the height of its text.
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

void TrevanPlusDesktopPage::applyScreen()
{
    TrevanPlusPageController& p = page();
    // The banner is hidden on current firmware, and its text is set only when it is shown.
    m_banner->setVisible(p.oldFirmware());
    if (p.oldFirmware())
        m_banner->setText(QStringLiteral("Device firmware (v%1) is below the supported version %2. Some features may "
                                         "not behave correctly; update via the mobile app.")
                              .arg(p.firmwareVersion().value_or(0))
                              .arg(supportedFirmware));
    describeDevice();
    applyMode();
    // Bodies are picked by the clamped state, so a stored mode above 12 shows Speaker Control,
    // which has no settings body.
    m_bodies.apply(p.state());
    m_tap.apply();
}

void TrevanPlusDesktopPage::describeDevice()
{
    TrvpModel& m = page().model;
    RowColumn::Pass rows(*m_device);
    footDevicePicture(rows, QStringLiteral(":/assets/images/trevan_plus/TREVANPLUS.png"), 80);
    rows.sectionLabel(QStringLiteral("INTERFACE TYPE"));
    m_interface = &rows.dropdown();
    m_interface->bind(QStringLiteral("Interface"), clampShown(m.interfaceType.value, 0, 1), interfaceItems(),
                      [this](int v) { page().setField(page().model.interfaceType, v); });
    m_polarity = &rows.switchRow();
    // Polarity is stored as 0 or 1.
    m_polarity->bind(QStringLiteral("Polarity reversal"), m.polarity.value != 0,
                     [this](bool on) { page().setField(page().model.polarity, on ? 1 : 0); });
    m_pedalButton = &footDialogButton(rows, QStringLiteral("Edit pedal param\u2026"), [this] { openInterfaceEditor(); });
}

void TrevanPlusDesktopPage::applyMode()
{
    m_modes.apply(page().state(), [this](int tile) { page().writeMode(tile); });
}

void TrevanPlusDesktopPage::describeProgramSwitch(RowColumn::Pass& rows)
{
    TrvpModel& m = page().model;
    // This body appears only for modes 0 and 1, so s is 0 for Program Switch A and 1 for B. It
    // picks the section's key name and the maxGroups cell.
    const int s = page().state() == programSwitchA ? 0 : 1;
    rows.sectionLabel(QStringLiteral("PROGRAM SWITCH ") + footKeyNames()[s]);
    m_psMaxGroups = &rows.dropdown();
    // The stored count index is shown within 0..31, the 32 entries of groupCountOptions.
    m_psMaxGroups->bind(QStringLiteral("Max Group Count"), clampedCell(m.maxGroups[at(s)], 32), groupCountOptions(),
                        [this, s](int v) { page().setField(page().model.maxGroups[at(s)], v); });
    m_bankMidi = &rows.switchRow();
    m_bankMidi->bind(QStringLiteral("Bank Midi"), m.bankMidi.value != 0,
                     [this](bool on) { page().setField(page().model.bankMidi, on ? 1 : 0); });
    // Described in both modes, shown in A only: the row keeps its place.
    m_pcDisplay = &rows.switchRow();
    m_pcDisplay->setVisible(s == 0);
    m_pcDisplay->bind(QStringLiteral("Pc display"), m.pcDisplay.value != 0,
                      [this](bool on) { page().setField(page().model.pcDisplay, on ? 1 : 0); });
}

void TrevanPlusDesktopPage::describeCustomControl(RowColumn::Pass& rows)
{
    TrvpModel& m = page().model;
    rows.sectionLabel(QStringLiteral("SEND CHANNEL"));
    m_channel = &rows.dropdown();
    m_channel->bind(QStringLiteral("Channel"), clampedCell(m.sendChannel, 16), channelOptions(),
                    [this](int v) { page().setField(page().model.sendChannel, v); });
    footGap(rows);
    rows.sectionLabel(QStringLiteral("CUSTOM CONTROL"));
    for (int s = 0; s < L::slotCount; ++s) {
        // The last slot is the pedal; it has its own options and no visual switch.
        const bool pedal = s == L::slotCount - 1;
        const auto& cells = m.customControls[at(s)];
        const Options& options = customControlOptions(pedal);
        FootSlotCard& card = rows.custom<FootSlotCard>();
        card.bind(pedal ? QStringLiteral("PEDAL") : footKeyNames()[s], options,
                  clampedCell(cells[1], static_cast<int>(options->items().size())),
                  [this, s](int index) { page().setField(page().model.customControls[at(s)][1], index); });
        if (!pedal)
            card.visual().bind(QStringLiteral("VISUAL BEHAVIOR"), cells[0].value != 0, [this, s](bool on) {
                page().setField(page().model.customControls[at(s)][0], on ? 1 : 0);
            });
        m_slots[at(s)] = &card;
    }
}

void TrevanPlusDesktopPage::describeAdvancedCustom(RowColumn::Pass& rows)
{
    TrevanPlusPageController& p = page();
    TrvpModel& m = p.model;
    rows.sectionLabel(QStringLiteral("ADVANCED CUSTOM"));
    m_advMaxGroups = &rows.dropdown();
    // The max group count is shown within 0..7, labelled 1..8.
    m_advMaxGroups->bind(QStringLiteral("Max Group Count"), clampedCell(m.maxGroups[advMaxGroupsCell], 8),
                         countedOptions(8),
                         [this](int v) { page().setField(page().model.maxGroups[advMaxGroupsCell], v); });
    // The current group, within L::advGroups, picks the row of advCustom; together with the chosen
    // key it selects one record.
    const int g = clampedCell(m.advGroup, L::advGroups);
    m_advGroup = &rows.dropdown();
    m_advGroup->bind(QStringLiteral("Current Group"), g, countedOptions(8),
                     [this](int v) { page().setField(page().model.advGroup, v); });
    footGap(rows);
    m_advKeys = &footKeyChips(rows, p.advKey, p);
    footGap(rows);
    AdvCustomStruct& record = m.advCustom[at(g)][at(p.advKey)];
    m_advEditor = &rows.custom<BankEditorRow>();
    // The editor's name carries the group and the key, so each record gets its own editor. Its
    // edits write the whole record through writeAdv, and the lambda refers to the record inside
    // the model.
    m_advEditor->bind(QStringLiteral("adv-%1-%2").arg(g).arg(p.advKey), record, bankLabels(),
                      [this, &record] { page().writeAdv(record); });
}

void TrevanPlusDesktopPage::describeCustomKeyboard(RowColumn::Pass& rows)
{
    TrevanPlusPageController& p = page();
    // The HID page picks the row of customKeyboard, and the chosen key picks the chord within it.
    const int hid = clampedCell(p.model.hidPage, L::hidPages);
    rows.sectionLabel(QStringLiteral("CUSTOM KEYBOARD"));
    m_hidPage = &rows.dropdown();
    m_hidPage->bind(QStringLiteral("HID Page"), hid, countedOptions(L::hidPages),
                    [this](int v) { page().setField(page().model.hidPage, v); });
    footGap(rows);
    m_kbdKeys = &footKeyChips(rows, p.kbdKey, p);
    footGap(rows);
    m_kbdCombo = &rows.custom<ComboKeyEditor>();
    // Chord edits write each changed cell directly with wGlob8, not through setField.
    m_kbdCombo->bind(p.model.customKeyboard[at(hid)][at(p.kbdKey)],
                     [this](const AddrUnsigned8Data& cell) { page().wGlob8(cell); });
}

void TrevanPlusDesktopPage::describeMixKey(RowColumn::Pass& rows)
{
    TrevanPlusPageController& p = page();
    // The current group and the chosen key select one MixKeyStruct, and its function decides which
    // editor below is shown.
    const int g = clampedCell(p.model.mixGroup, L::mixGroups);
    rows.sectionLabel(QStringLiteral("MIX KEY"));
    m_mixGroup = &rows.dropdown();
    m_mixGroup->bind(QStringLiteral("Current Group"), g, countedOptions(L::mixGroups),
                     [this](int v) { page().setField(page().model.mixGroup, v); });
    footGap(rows);
    m_mixKeys = &footKeyChips(rows, p.mixKey, p);
    footGap(rows);
    MixKeyStruct& key = p.model.mixKeys[at(g)][at(p.mixKey)];
    // The function is shown within 0..2, the three entries of functionOptions.
    const int function = clampShown(key.function.value, 0, 2);
    rows.custom<QLabel>([](QWidget*) { return footCaption(QStringLiteral("FUNCTION")); });
    m_function = &rows.custom<QComboBox>([this](QWidget*) {
        QComboBox* box = footCombo(functionOptions());
        // The handler looks up the group and key when it fires, not when the box was made, so it
        // writes the function of the record shown now. An index below 0 is ignored.
        connect(box, &QComboBox::activated, this, [this](int index) {
            TrevanPlusPageController& p = page();
            if (index >= 0)
                p.setField(p.model.mixKeys[at(clampedCell(p.model.mixGroup, L::mixGroups))][at(p.mixKey)].function,
                           index);
        });
        return box;
    });
    footShowIndex(m_function, function);
    footGap(rows);

    // The keyboard chord and the tuner key keep their rows, shown for their function only.
    m_mixCombo = &rows.custom<ComboKeyEditor>();
    // The chord editor is bound only for Custom Keyboard; for other functions it is hidden and not
    // rebound.
    m_mixCombo->setVisible(function == MixKeyStruct::customKeyboard);
    if (function == MixKeyStruct::customKeyboard)
        m_mixCombo->bind(key.combo, [this](const AddrUnsigned8Data& cell) { page().wGlob8(cell); });
    m_tuner = &rows.dropdown();
    m_tuner->setVisible(function == MixKeyStruct::tuner);
    // The tuner row is bound on every rebuild but hidden unless the function is Tuner. It writes
    // the key's tunerKey cell.
    m_tuner->bind(QStringLiteral("Tuner"), clampShown(key.tunerKey.value, 0, tunerKeyCount - 1), tunerOptions(),
                  [this, &key](int v) { page().setField(key.tunerKey, v); });
    // The MIDI bank editor row is described only for Custom Midi. Its name carries the group and
    // the key, and each edit writes the whole key through writeMix.
    if (function == MixKeyStruct::customMidi) {
        m_mixMidi = &rows.custom<BankEditorRow>();
        m_mixMidi->bind(QStringLiteral("mixmidi-%1-%2").arg(g).arg(p.mixKey), key.midi, bankLabels(),
                        [this, &key] { page().writeMix(key); });
    } else if (m_mixMidi) {
        m_mixMidi->clear(); // another function: the next Custom Midi starts afresh
    }
}

QCoro::Task<void> TrevanPlusDesktopPage::openInterfaceEditor()
{
    // The dialog's TapEditor edits model.interfaceCodes in place, and every change sends all rows
    // through writeTap.
    return m_tap.open(this, page(), interface_codes::dialogTitle,
                      [this] { return new TapEditor(page().model.interfaceCodes, [this] { page().writeTap(); }); });
}

} // namespace quirrel
