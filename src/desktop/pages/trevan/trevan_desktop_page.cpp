/*
 * Builds and refreshes the editor page of the Trevan foot controller. createScreen makes every
 * widget once: a device panel with the interface dropdown and the external pedal button, a mode
 * panel of tiles over a description, and a settings panel that holds one body for each of three
 * editable modes plus a placeholder. applyScreen then rebinds them all from the controller's model
 * on each refresh and shows only the body that matches the stored mode byte; each edit calls a
 * write on the controller. The external pedal editor runs in a modal dialog inside a coroutine
 * that keeps a hold from holdForDialog until the dialog closes.
 */
#include "desktop/pages/trevan/trevan_desktop_page.h"

#include "desktop/pages/trevan/foot_options.h"
#include "desktop/pages/trevan/foot_page_kit.h"
#include "desktop/theme.h"
#include "desktop/widgets/editor_controls.h"
#include "desktop/widgets/modal_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quirrel {

namespace {

using L = TrevanLayout;

// Mode byte values that have a settings body; settingsBody and applyScreen choose by them, and
// every other value gets the placeholder.
constexpr int customControlMode = 7, advancedCustomMode = 9, customKeyboardMode = 10;

// Label and description of one mode tile, as UTF-8 literals converted when bound.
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

// Captions of the four foot switches, used for the slot captions and for the advanced-mode switch
// chips.
const QStringList footSwitchNames{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};

// Wraps the items in a shared immutable list, so one list can serve every combo box and dropdown
// that uses it.
Options sharedOptions(const std::vector<OptionItem>& items)
{
    return std::make_shared<const OptionList>(items);
}

// Each list is built once, on the first call, and shared from then on; the pedal slot has its own
// list.
const Options& slotOptions(bool pedal)
{
    static const Options keys = sharedOptions(customControlKeyItems());
    static const Options pedals = sharedOptions(customControlPedalItems());
    return pedal ? pedals : keys;
}

} // namespace

TrevanDesktopPage::TrevanDesktopPage(MidiPort port, DesktopFilterDevice row, MidiPortService& ports, QWidget* parent)
    : EditorPageView(std::make_unique<TrevanPageController>(ports, std::move(port), std::move(row)),
                     PageBar{{}, PageBar::Save::None, {}, {}, true, std::nullopt}, parent)
{
}

TrevanDesktopPage::~TrevanDesktopPage()
{
    // The dialog lies over the window, not the page: it must not outlive the record it edits.
    if (m_pedalDialog)
        m_pedalDialog->close();
}

// Any mode value without a body of its own, out-of-range values included, gets the placeholder
// label.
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
    // The two-column row is returned inside a FootDashboard, which sizes it and hides it by height
    // instead of a layout doing so.
    m_content = new QWidget;
    auto* row = new QHBoxLayout(m_content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    auto* left = new QWidget;
    left->setFixedWidth(300);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(12);
    leftLayout->addWidget(footPanel(QStringLiteral("DEVICE"), createDeviceBody()));
    // Stretch 1 gives the mode panel all the height left under the device panel.
    leftLayout->addWidget(footPanel(QStringLiteral("MODE"), createModeBody()), 1);

    row->addWidget(left);
    row->addWidget(footPanel(QStringLiteral("MODE SETTINGS"), createSettingsBody()), 1);
    return new FootDashboard(m_content);
}

QWidget* TrevanDesktopPage::createDeviceBody()
{
    auto* picture = new QLabel;
    picture->setAlignment(Qt::AlignCenter);
    picture->setFixedHeight(84);
    // If the image fails to load, the label stays empty but keeps its 84 px height, so the panels
    // below do not move.
    const QPixmap image(QStringLiteral(":/assets/images/trevan/TREVAN.png"));
    if (!image.isNull())
        picture->setPixmap(image.scaled(268, 84, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    m_interface = new DropdownRow;
    m_pedalButton = new QPushButton(QStringLiteral("External pedal\u2026"));
    m_pedalButton->setObjectName(QStringLiteral("editorButton"));
    m_pedalButton->setCursor(Qt::PointingHandCursor);
    // The returned task is not awaited here; the dialog flow returns at once when a dialog is
    // already open or the controller is loading.
    connect(m_pedalButton, &QPushButton::clicked, this, [this] { openExternalPedalEditor(); });
    return footColumn({picture, sectionLabel(QStringLiteral("INTERFACE TYPE")), m_interface, m_pedalButton});
}

QWidget* TrevanDesktopPage::createModeBody()
{
    m_tiles = new ChipSet;
    auto* tileList = footScrolling(m_tiles);
    m_tileScroll = tileList;
    auto* divider = new QFrame;
    divider->setObjectName(QStringLiteral("editorDivider"));
    divider->setFixedHeight(1);
    m_modeDescription = footDimLabel({});
    auto* description = footScrolling(m_modeDescription);
    description->setMaximumHeight(150);
    auto* body = footColumn({tileList, divider, description});
    // Only the tile list stretches, so the description stays within its 150 px cap and the tiles
    // take the rest.
    static_cast<QVBoxLayout*>(body->layout())->setStretch(0, 1);
    return body;
}

QWidget* TrevanDesktopPage::createSettingsBody()
{
    m_emptyMode = footDimLabel(QStringLiteral("No editable parameters for this mode."));
    m_emptyMode->setAlignment(Qt::AlignCenter);
    m_emptyMode->setContentsMargins(0, 32, 0, 32);
    m_customControl = createCustomControlBody();
    m_advancedCustom = createAdvancedCustomBody();
    m_customKeyboard = createCustomKeyboardBody();
    // All four bodies sit in one column with no spacing; applyScreen leaves exactly one visible,
    // and the trailing stretch keeps it at the top.
    auto* bodies = footColumn({m_emptyMode, m_customControl, m_advancedCustom, m_customKeyboard}, 0);
    static_cast<QVBoxLayout*>(bodies->layout())->addStretch();
    return footScrolling(bodies);
}

QWidget* TrevanDesktopPage::createCustomControlBody()
{
    m_channel = new DropdownRow;
    auto* body = footColumn({sectionLabel(QStringLiteral("SEND CHANNEL")), m_channel});
    auto* layout = static_cast<QVBoxLayout*>(body->layout());
    layout->addSpacing(12);
    layout->addWidget(sectionLabel(QStringLiteral("CUSTOM CONTROL")));
    // The slot index is also the record index into customControls and the slot passed to writeUsr.
    for (int s = 0; s < L::slotCount; ++s)
        layout->addWidget(createSlot(s));
    return body;
}

QWidget* TrevanDesktopPage::createSlot(int slot)
{
    // Only the slot at pedalRecord is a pedal: it is captioned "PEDAL" and lists the pedal
    // options.
    const bool pedal = slot == L::pedalRecord;
    Slot& parts = m_slots[static_cast<std::size_t>(slot)];
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("editorPanel"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 8, 10, 8);
    parts.caption = new QLabel(pedal ? QStringLiteral("PEDAL") : footSwitchNames[slot]);
    parts.caption->setObjectName(QStringLiteral("miniLabel"));
    parts.box = new QComboBox;
    // The model comes from a shared list, so every key slot's combo box uses the same model.
    parts.box->setModel(slotOptions(pedal)->model());
    ignoreWheel(parts.box);
    // activated fires on user choice only, so refreshes do not write back; the write keeps the
    // slot's stored visual-behaviour value and changes only the first cell.
    connect(parts.box, &QComboBox::activated, this, [this, slot](int index) {
        // An index of -1 means nothing was chosen and is ignored.
        if (index >= 0)
            page().writeUsr(slot, index, page().model.customControls[static_cast<std::size_t>(slot)][1].value);
    });
    parts.visual = new SwitchRow;
    layout->addWidget(parts.caption);
    layout->addWidget(parts.box);
    layout->addWidget(parts.visual);
    return box;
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
    // The tiles are indexed by uiMode, not by the raw mode byte; a tap hands the tile index to
    // writeState.
    m_tiles->bind(tileLabels, p.uiMode(), [this](int tile) { page().writeState(tile); }, SelChip::Shape::RailEntry, 1);
    // tiles is indexed with uiMode directly, so uiMode must stay below trevanTileCount.
    m_modeDescription->setText(QString::fromUtf8(tiles[p.uiMode()].description));
    if (m_shownTile != p.uiMode()) {
        // Scrolled to only when the highlight moves, so a poll leaves the list where the user put it.
        m_shownTile = p.uiMode();
        // Deferred one turn of the event loop so the chip has its laid-out geometry before the
        // scroll; the QPointer guards skip the scroll if the list or the chip was deleted in
        // between.
        QTimer::singleShot(0, m_tileScroll, [scroll = QPointer<QScrollArea>(m_tileScroll), chip = QPointer<QWidget>(m_tiles->chip(m_shownTile))] {
            if (scroll && chip)
                scroll->ensureWidgetVisible(chip);
        });
    }

    const auto mode = m.mode.value;
    // The four conditions exclude each other, so exactly one body is visible for any mode value.
    m_emptyMode->setVisible(mode != customControlMode && mode != advancedCustomMode && mode != customKeyboardMode);
    m_customControl->setVisible(mode == customControlMode);
    m_advancedCustom->setVisible(mode == advancedCustomMode);
    m_customKeyboard->setVisible(mode == customKeyboardMode);

    m_channel->bind(QStringLiteral("Channel"), clampShown(m.sendChannel.value, 0, 15), channelOptions(),
                    [this](int v) { page().writeUsrChan(v); });
    for (int s = 0; s < L::slotCount; ++s)
        applySlot(s);
    applyAdvancedCustom();
    // Built once and shared by every key row.
    static const Options keys = sharedOptions(keyboardKeyItems());
    for (int k = 0; k < L::keyCount; ++k)
        m_keys[static_cast<std::size_t>(k)]->bind(QStringLiteral("Key %1").arg(k + 1),
                                                  clampShown(m.customKeyboard[static_cast<std::size_t>(L::keySize * k)], 0, 33),
                                                  keys, [this, k](int v) { page().writeCustomKeyboard(k, v); });
    // The pedal editor exists only while its dialog is open, and it refreshes with the rest of the
    // page.
    if (m_pedalEditor)
        m_pedalEditor->apply();
}

void TrevanDesktopPage::applySlot(int slot)
{
    const Slot& parts = m_slots[static_cast<std::size_t>(slot)];
    const auto& cells = page().model.customControls[static_cast<std::size_t>(slot)];
    const Options& options = slotOptions(slot == L::pedalRecord);
    {
        // Blocks the combo box's signals while its index is set during a refresh; the blocker ends
        // with this scope.
        const QSignalBlocker blocker(parts.box);
        parts.box->setCurrentIndex(clampShown(cells[0].value, 0, static_cast<int>(options->items().size()) - 1));
    }
    // The toggle writes the stored control value with the new visual flag, 1 or 0, mirroring the
    // combo box write.
    parts.visual->bind(QStringLiteral("VISUAL BEHAVIOR"), cells[1].value != 0, [this, slot](bool on) {
        page().writeUsr(slot, page().model.customControls[static_cast<std::size_t>(slot)][0].value, on ? 1 : 0);
    });
}

void TrevanDesktopPage::applyAdvancedCustom()
{
    TrevanPageController& p = page();
    // The selected switch is kept on the controller, so picking one only redraws the page and
    // writes nothing.
    m_footSwitches->bind(footSwitchNames, p.selSwitch, [this](int i) {
        page().selSwitch = i;
        page().changed();
    }, SelChip::Shape::Wide, 4);
    // A fresh editor for another switch: its own bank shown, its own SysEx text.
    if (m_bankEditorSwitch != p.selSwitch || !m_bankEditor) {
        if (m_bankEditor)
            m_bankEditor->deleteLater();
        const int record = p.selSwitch;
        m_bankEditorSwitch = record;
        // record is captured by value, so the editor's writes go to the switch it was made for
        // even after the selection moves.
        m_bankEditor = new BankEditor(p.model.customData[static_cast<std::size_t>(record)], message_bank::Form::Normal,
                                      {QStringLiteral("A Bank"), QStringLiteral("B Bank")},
                                      [this, record] { page().writeCustomDataSlot(record); });
        // The object name carries the record, for example "adv-2" for the third switch.
        m_bankEditor->setObjectName(QStringLiteral("adv-%1").arg(record));
        m_bankEditorBox->addWidget(m_bankEditor);
        // Returns before apply(), leaving the new editor as it was constructed.
        return;
    }
    m_bankEditor->apply();
}

QCoro::Task<void> TrevanDesktopPage::openExternalPedalEditor()
{
    // Taken before the await so the code after it can tell whether the page was destroyed while
    // the dialog was open.
    const QPointer<TrevanDesktopPage> self(this);
    // One pedal dialog at a time, and none while the controller is loading.
    if (m_pedalDialog || controller().loading())
        co_return;
    // Kept in an optional so it can be released by hand after the dialog closes; if the page is
    // gone, it is released when the coroutine ends.
    std::optional<EditorPageController::BusyHold> hold(page().holdForDialog());

    auto* content = new QFrame;
    content->setObjectName(QStringLiteral("editorPanel"));
    content->setFixedSize(600, 560);
    auto* layout = new QVBoxLayout(content);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Edit external pedal parameters"));
    title->setObjectName(QStringLiteral("dialogTitle"));
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("dialogClose"));
    close->setText(QStringLiteral("\u2715"));
    close->setToolTip(QStringLiteral("Close"));
    header->addWidget(title, 1);
    header->addWidget(close);
    layout->addLayout(header);
    // The pedal editor works on the customData record at pedalRecord, in the External form, with
    // no bank names.
    m_pedalEditor = new BankEditor(page().model.customData[L::pedalRecord], message_bank::Form::External, {},
                                   [this] { page().writeCustomDataSlot(L::pedalRecord); });
    m_pedalEditor->setObjectName(QStringLiteral("ext-pedal"));
    auto* editorBox = footColumn({m_pedalEditor});
    static_cast<QVBoxLayout*>(editorBox->layout())->addStretch();
    layout->addWidget(footScrolling(editorBox), 1);

    // A click outside dismisses the dialog as well as the close button; either way the await below
    // ends.
    ModalDialog* dialog = ModalDialog::open(this, content, ModalDialog::Dismiss::ClickOutside);
    m_pedalDialog = dialog;
    connect(close, &QToolButton::clicked, dialog, &ModalDialog::close);
    co_await untilClosed(dialog);
    // The page may have been destroyed during the await; its members are touched only while self
    // is still valid.
    if (!self)
        co_return;
    // The dialog is deleted later; it may be opened again at once.
    m_pedalEditor = nullptr;
    m_pedalDialog = nullptr;
    // The hold is released before changed() is called.
    hold.reset();
    controller().changed();
}

} // namespace quirrel
