/*
 * Builds and redraws the Trevan editor screen. It has a device column with the picture, the
 * interface type and the external pedal button, twelve mode tiles, and a settings body for the
 * three modes that have settings. The tiles are laid out in tile order, while the bodies are keyed
 * by the stored device mode, and trevanTileModes links the two. Every control writes through
 * TrevanPageController. Each applyScreen describes the device column and the current mode's body
 * again from the model.
 */
#include "desktop/pages/foot/trevan_desktop_page.h"

#include "desktop/pages/foot/foot_options.h"
#include "desktop/pages/foot/foot_page_kit.h"
#include "desktop/widgets/editor_controls.h"

namespace quirrel {

namespace {

using L = TrevanLayout;

// These are device mode values, not tile positions: mode 7 is tile 8 (Custom control), 9 is tile
// 10 and 10 is tile 11, as trevanTileModes lists.
constexpr int customControlMode = 7, advancedCustomMode = 9, customKeyboardMode = 10;

// In tile order (trevanTileModes gives the device value of each).
const FootModeTile tiles[trevanTileCount] = {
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

QWidget* TrevanDesktopPage::createScreen()
{
    // The device column is kept here and refilled by describeDevice on every applyScreen.
    m_device = footRows();
    // Only these three device modes get a settings body.
    QWidget* settings = m_bodies.create({
        {{customControlMode}, [this](RowColumn::Pass& rows) { describeCustomControl(rows); }},
        {{advancedCustomMode}, [this](RowColumn::Pass& rows) { describeAdvancedCustom(rows); }},
        {{customKeyboardMode}, [this](RowColumn::Pass& rows) { describeCustomKeyboard(rows); }},
    });
    m_content = footScreenRow(m_device, m_modes.create(tiles, 150), settings);
    return new FootDashboard(m_content);
}

void TrevanDesktopPage::applyScreen()
{
    TrevanPageController& p = page();
    describeDevice();

    // The highlighted tile comes from uiMode, the tile of the stored mode. A click passes the tile
    // index, which writeState turns back into a mode.
    m_modes.apply(p.uiMode(), [this](int tile) { page().writeState(tile); });
    // Bodies are chosen by the raw stored mode, not the tile, which matches the mode keys given in
    // createScreen.
    m_bodies.apply(static_cast<int>(p.model.mode.value));
    m_pedal.apply();
}

void TrevanDesktopPage::describeDevice()
{
    RowColumn::Pass rows(*m_device);
    footDevicePicture(rows, QStringLiteral(":/assets/images/trevan/TREVAN.png"), 84);
    rows.sectionLabel(QStringLiteral("INTERFACE TYPE"));
    m_interface = &rows.dropdown();
    // The stored interface type is shown within 0..1, and a change goes to writeTrs.
    m_interface->bind(QStringLiteral("Interface"), clampShown(page().model.interfaceType.value, 0, 1), interfaceItems(),
                      [this](int v) { page().writeTrs(v); });
    m_pedalButton = &footDialogButton(rows, QStringLiteral("External pedal\u2026"), [this] { openExternalPedalEditor(); });
}

void TrevanDesktopPage::describeCustomControl(RowColumn::Pass& rows)
{
    TrvModel& m = page().model;
    rows.sectionLabel(QStringLiteral("SEND CHANNEL"));
    m_channel = &rows.dropdown();
    m_channel->bind(QStringLiteral("Channel"), clampShown(m.sendChannel.value, 0, 15), channelOptions(),
                    [this](int v) { page().writeUsrChan(v); });
    footGap(rows);
    rows.sectionLabel(QStringLiteral("CUSTOM CONTROL"));
    for (int s = 0; s < L::slotCount; ++s) {
        // The slot at L::pedalRecord is the pedal; it gets its own option list and the PEDAL
        // label.
        const bool pedal = s == L::pedalRecord;
        const auto& cells = m.customControls[static_cast<std::size_t>(s)];
        const Options& options = customControlOptions(pedal);
        FootSlotCard& card = rows.custom<FootSlotCard>();
        card.bind(pedal ? QStringLiteral("PEDAL") : footKeyNames()[s], options,
                  clampShown(cells[0].value, 0, static_cast<int>(options->items().size()) - 1), [this, s](int index) {
                      // Each handler reads the slot's other cell from the model when it fires.
                      // writeUsr therefore sends the slot's current pair, not the values from when
                      // the card was built.
                      page().writeUsr(s, index, page().model.customControls[static_cast<std::size_t>(s)][1].value);
                  });
        card.visual().bind(QStringLiteral("VISUAL BEHAVIOR"), cells[1].value != 0, [this, s](bool on) {
            page().writeUsr(s, page().model.customControls[static_cast<std::size_t>(s)][0].value, on ? 1 : 0);
        });
        m_slots[static_cast<std::size_t>(s)] = &card;
    }
}

void TrevanDesktopPage::describeAdvancedCustom(RowColumn::Pass& rows)
{
    TrevanPageController& p = page();
    rows.sectionLabel(QStringLiteral("FOOT SWITCH"));
    m_footSwitches = &footKeyChips(rows, p.selSwitch, p);
    footGap(rows);
    // The bank editor shows the custom data record of the chosen foot switch. Its name carries the
    // record number, so each switch has its own editor, and each edit writes that record.
    const int record = p.selSwitch;
    m_bankEditor = &rows.custom<BankEditorRow>();
    m_bankEditor->bind(QStringLiteral("adv-%1").arg(record), p.model.customData[static_cast<std::size_t>(record)],
                       {QStringLiteral("A Bank"), QStringLiteral("B Bank")},
                       [this, record] { page().writeCustomDataSlot(record); });
}

void TrevanDesktopPage::describeCustomKeyboard(RowColumn::Pass& rows)
{
    // One option list for all keys, built once and shared by every rebuild.
    static const Options keys = std::make_shared<const OptionList>(keyboardKeyItems());
    TrvModel& m = page().model;
    rows.sectionLabel(QStringLiteral("CUSTOM KEYBOARD"));
    for (int k = 0; k < L::keyCount; ++k) {
        DropdownRow& key = rows.dropdown();
        // Key k's code is read from byte keySize*k and shown within 0..33, the same range
        // writeCustomKeyboard clamps to.
        key.bind(QStringLiteral("Key %1").arg(k + 1),
                 clampShown(m.customKeyboard[static_cast<std::size_t>(L::keySize * k)], 0, 33), keys,
                 [this, k](int v) { page().writeCustomKeyboard(k, v); });
        m_keys[static_cast<std::size_t>(k)] = &key;
    }
}

QCoro::Task<void> TrevanDesktopPage::openExternalPedalEditor()
{
    // The dialog edits the pedal's custom data record in the External form. Each edit writes that
    // record through writeCustomDataSlot, the same path the advanced custom bank editor uses.
    return m_pedal.open(this, page(), QStringLiteral("Edit external pedal parameters"), [this] {
        auto* editor = new BankEditor(page().model.customData[L::pedalRecord], message_bank::Form::External, {},
                                      [this] { page().writeCustomDataSlot(L::pedalRecord); });
        editor->setObjectName(QStringLiteral("ext-pedal"));
        return editor;
    });
}

} // namespace quirrel
