// The TrevanPlus screen on the offscreen platform against the emulated device: the banner, the
// DEVICE and MODE panels, every mode's settings and their writes, the interface codes dialog.

#include "desktop/pages/foot/combo_key_editor.h"
#include "desktop/pages/foot/trevan_plus_desktop_page.h"
#include "desktop/theme.h"
#include "desktop/widgets/app_bar.h"
#include "desktop/widgets/editor_controls.h"
#include "desktop/widgets/floating_notice.h"
#include "desktop/widgets/switch.h"
#include "support/foot_page_harness.h"
#include "support/page_probe.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

using L = TrevanPlusLayout;
using Request = EmulatedDevice::Request;

// Compared with Request::command to tell the device's writes apart, as the stall in the closing
// test does.
constexpr int writeCommand = 0x22;

// Every TrevanPlus test builds its page through this harness. Its default identity "_12" keeps the
// old-firmware banner hidden.
struct PlusHarness : Harness<TrevanPlusDesktopPage> {
    explicit PlusHarness(const Bytes& image = {}, const char* identity = "_12")
        : Harness("TREVANPLUS", image, identity)
    {
        // The log is cleared only after the first load has ended, so writes() holds just what a
        // test's own actions send and never a read of the initial image.
        EXPECT_TRUE(waitUntil([&] { return !page->controller().loading(); }));
        device.clearLog();
    }
    // Gives direct access to the model behind the page, for tests that change fields without going
    // through a widget.
    TrvpModel& model() { return page->page().model; }

    // The one write an action made, once it arrived.
    std::optional<Request> onlyWrite()
    {
        // Returns nothing if no write arrives within the wait, so callers assert on the optional
        // before reading it.
        if (!waitUntil([&] { return !writes().empty(); }))
            return std::nullopt;
        // A second write fails the test here, yet the first one is still returned so the checks on
        // its address and length still run.
        EXPECT_EQ(writes().size(), 1u);
        return writes().front();
    }
};

// Always makes a full TrevanPlus image, so an empty list gives the all-zero image that the harness
// would not build from {}.
Bytes imageWith(std::initializer_list<std::pair<int, int>> bytes)
{
    Bytes image(L::imageSize, 0);
    for (auto [at, value] : bytes)
        image[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(value);
    return image;
}

// Taps a chip and lets the page's redraw run.
void tapChip(ChipSet* chips, int index)
{
    chips->chip(index)->click();
    // Waits until the page has redrawn the chip as selected, so that the editors shown for that
    // chip exist before the caller uses them.
    ASSERT_TRUE(waitUntil([&] { return chips->chip(index)->isSelected(); }));
}

// Closes the page by its Back button; true once it is deleted (deferred deletes are delivered,
// which a nested wait would not do by itself).
void toggle(SwitchRow* row)
{
    // Clicks the switch's own button instead of setting its state, so the change goes through the
    // same signal a user's click sends.
    QTest::mouseClick(row->switchButton(), Qt::LeftButton);
}

TEST(TrevanPlusScreen, TheBannerShowsForOldFirmwareOnly)
{
    // Only "_10" is expected to show the banner; "_11" and "_0" are both expected to keep it
    // hidden.
    for (const auto& [identity, shown] : {std::pair{"_10", true}, std::pair{"_11", false}, std::pair{"_0", false}}) {
        SCOPED_TRACE(identity);
        PlusHarness h({}, identity);
        EXPECT_EQ(h.page->firmwareBanner()->isVisible(), shown);
        if (shown) {
            EXPECT_EQ(h.page->firmwareBanner()->text(),
                      "Device firmware (v10) is below the supported version 11. Some features may not behave "
                      "correctly; update via the mobile app.");
        }
    }
}

// A stored 2 counts as on. The first toggle must write 0 rather than 1, and the second one writes
// 1.
TEST(TrevanPlusScreen, PolarityStoredAsTwoShowsOnAndWritesZeroThenOne)
{
    PlusHarness h(imageWith({{L::polarity, 2}}));
    EXPECT_TRUE(h.page->polaritySwitch()->switchButton()->isChecked());
    toggle(h.page->polaritySwitch());
    ASSERT_TRUE(waitUntil([&] { return h.writes().size() == 1; }));
    EXPECT_EQ(h.device.ram(4)[L::polarity], 0);
    toggle(h.page->polaritySwitch());
    ASSERT_TRUE(waitUntil([&] { return h.writes().size() == 2; }));
    EXPECT_EQ(h.writes()[1].address, L::polarity);
    EXPECT_EQ(h.device.ram(4)[L::polarity], 1);
}

TEST(TrevanPlusScreen, TilesHighlightTheClampedModeAndWriteTheirPosition)
{
    // A mode of 40 lies above the last tile, so it is clamped to tile 12, the last of the 13
    // tiles.
    PlusHarness h(imageWith({{L::mode, 40}}));
    ChipSet* tiles = h.page->modeTiles();
    ASSERT_EQ(tiles->count(), 13);
    EXPECT_TRUE(tiles->chip(12)->isSelected());
    EXPECT_EQ(tiles->chip(12)->text(), "Speaker Control");
    EXPECT_TRUE(h.page->emptyModeText()->isVisible());
    EXPECT_EQ(h.page->modeDescription()->text(), "Speaker mode can control the speaker.");

    // Tile 5 writes its own position, 5, to the mode byte, and the description follows the tile
    // that was clicked.
    QTest::mouseClick(tiles->chip(5), Qt::LeftButton);
    const auto w = h.onlyWrite();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->address, L::mode);
    EXPECT_EQ(h.device.ram(4)[L::mode], 5);
    EXPECT_EQ(h.page->modeDescription()->text(),
              "A---Swipe up     B---Swipe down     C----Swipe left     D---Swipe right");
    EXPECT_TRUE(h.page->emptyModeText()->isVisible());

    // The log is cleared so that onlyWrite sees only the click on the tile that is already
    // highlighted.
    h.device.clearLog();
    QTest::mouseClick(tiles->chip(5), Qt::LeftButton);
    EXPECT_TRUE(h.onlyWrite()) << "the highlighted tile writes again";
}

// Each control of each mode: what it shows for a stored byte, and the one write a choice makes.
TEST(TrevanPlusScreen, EveryModeControlWritesItsBytesAtItsAddress)
{
    using Page = TrevanPlusDesktopPage;
    // A case names the expected write by its address and byte length, and checks the device RAM
    // afterwards through stored.
    struct Case {
        const char* what;
        Bytes image;
        std::function<void(Page&)> act;
        int address;
        int length;
        std::function<bool(const Bytes& device)> stored;
    };
    // The expected values show the offsets between stored and shown numbers. A choice of "3"
    // writes 0 and "4" writes 3, an advanced group of 7 shows 8, and a mix group of 6 shows 6 and
    // edits record 5.
    const Case cases[] = {
        {"A: group count 40 shows 127, choosing 3 writes 0", imageWith({{L::maxGroups, 40}}),
         [](Page& p) {
             EXPECT_EQ(p.maxGroupRow()->shownText(), "127");
             chooseIn(p.maxGroupRow()->comboBox(), "3");
         },
         L::maxGroups, 1, [](const Bytes& d) { return d[L::maxGroups] == 0; }},
        {"B: group count is the second cell, no Pc display", imageWith({{L::mode, 1}}),
         [](Page& p) {
             EXPECT_FALSE(p.pcDisplaySwitch()->isVisible());
             chooseIn(p.maxGroupRow()->comboBox(), "11");
         },
         L::maxGroups + 1, 1, [](const Bytes& d) { return d[L::maxGroups + 1] == 2; }},
        {"B: Bank Midi is the shared cell", imageWith({{L::mode, 1}}), [](Page& p) { toggle(p.bankMidiSwitch()); },
         L::bankMidi, 1, [](const Bytes& d) { return d[L::bankMidi] == 1; }},
        {"A: Pc display", {}, [](Page& p) { toggle(p.pcDisplaySwitch()); }, L::pcDisplay, 1,
         [](const Bytes& d) { return d[L::pcDisplay] == 1; }},
        {"custom: channel", imageWith({{L::mode, 2}}),
         [](Page& p) { chooseIn(p.channelRow()->comboBox(), "Channel 16"); }, L::sendChannel, 1,
         [](const Bytes& d) { return d[L::sendChannel] == 15; }},
        {"custom: a CC choice writes only the CC byte", imageWith({{L::mode, 2}, {L::slotAt(1), 1}}),
         [](Page& p) {
             // Setting the index alone does not emit activated, which is Qt's signal for a user's
             // choice, so the test emits it by hand to make the page write.
             p.slotBox(1)->setCurrentIndex(7);
             emit p.slotBox(1)->activated(7);
         },
         L::slotAt(1) + 1, 1, [](const Bytes& d) { return d[L::slotAt(1) + 1] == 7 && d[L::slotAt(1)] == 1; }},
        {"custom: visual behaviour", imageWith({{L::mode, 2}}), [](Page& p) { toggle(p.slotSwitch(3)); },
         L::slotAt(3), 1, [](const Bytes& d) { return d[L::slotAt(3)] == 1; }},
        {"advanced: group count", imageWith({{L::mode, 3}}),
         [](Page& p) { chooseIn(p.advMaxGroupRow()->comboBox(), "4"); }, L::maxGroups + 2, 1,
         [](const Bytes& d) { return d[L::maxGroups + 2] == 3; }},
        {"advanced: current group 7 edits group 8", imageWith({{L::mode, 3}, {L::advGroup, 7}}),
         [](Page& p) {
             EXPECT_EQ(p.advGroupRow()->shownText(), "8");
             tapChip(p.advKeyChips(), 2);
             EXPECT_EQ(p.advEditor()->objectName(), "adv-7-2");
             QTest::mouseClick(p.advEditor()->addButton(), Qt::LeftButton);
         },
         L::advAt(7, 2), 417, [](const Bytes& d) { return d[L::advAt(7, 2) + 1] == 1; }},
        {"keyboard: HID page 9 edits page 6", imageWith({{L::mode, 10}, {L::hidPage, 9}}),
         [](Page& p) {
             // A stored HID page of 9 is shown as 6, and the combo edited is page index 5, as the
             // address comboAt(5, 3) shows.
             EXPECT_EQ(p.hidPageRow()->shownText(), "6");
             tapChip(p.kbdKeyChips(), 3);
             chooseIn(p.kbdCombo()->modifierBox(1), "shift");
         },
         L::comboAt(5, 3) + 1, 1, [](const Bytes& d) { return d[L::comboAt(5, 3) + 1] == 64; }},
        {"keyboard: HID page", imageWith({{L::mode, 10}}), [](Page& p) { chooseIn(p.hidPageRow()->comboBox(), "2"); },
         L::hidPage, 1, [](const Bytes& d) { return d[L::hidPage] == 1; }},
        {"mix: group 6 shows 6, function", imageWith({{L::mode, 11}, {L::mixGroup, 6}}),
         [](Page& p) {
             EXPECT_EQ(p.mixGroupRow()->shownText(), "6");
             chooseIn(p.functionBox(), "Custom Keyboard");
         },
         L::mixAt(5, 0), 1, [](const Bytes& d) { return d[L::mixAt(5, 0)] == 1; }},
        {"mix: function 3 shows Tuner; a tuner key writes only its byte",
         imageWith({{L::mode, 11}, {L::mixAt(0, 1), 3}}),
         [](Page& p) {
             tapChip(p.mixKeyChips(), 1);
             EXPECT_EQ(p.functionBox()->currentText(), "Tuner");
             ASSERT_TRUE(p.tunerRow()->isVisible());
             chooseIn(p.tunerRow()->comboBox(), "Vol+");
         },
         L::mixAt(0, 1) + 1, 1, [](const Bytes& d) { return d[L::mixAt(0, 1) + 1] == 9; }},
        {"mix: custom midi writes the whole 422-byte record", imageWith({{L::mode, 11}, {L::mixGroup, 2}}),
         [](Page& p) {
             tapChip(p.mixKeyChips(), 2);
             ASSERT_TRUE(p.mixMidiEditor());
             EXPECT_EQ(p.mixMidiEditor()->objectName(), "mixmidi-2-2");
             QTest::mouseClick(p.mixMidiEditor()->addButton(), Qt::LeftButton);
         },
         L::mixAt(2, 2), 422, [](const Bytes& d) { return d[L::mixAt(2, 2) + 5 + 1] == 1; }},
        {"mix: custom keyboard modifier writes one byte", imageWith({{L::mode, 11}, {L::mixAt(0, 0), 1}}),
         [](Page& p) {
             ASSERT_TRUE(p.mixCombo()->isVisible());
             chooseIn(p.mixCombo()->modifierBox(0), "ctrl");
         },
         L::mixAt(0, 0) + 2, 1, [](const Bytes& d) { return d[L::mixAt(0, 0) + 2] == 63; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty image in a case means the all-zero image, so each case starts from a fresh page
        // and device.
        PlusHarness h(c.image.empty() ? imageWith({}) : c.image);
        c.act(*h.page);
        const auto w = h.onlyWrite();
        ASSERT_TRUE(w);
        EXPECT_EQ(w->address, c.address);
        EXPECT_EQ(w->length, c.length);
        // Reads the device RAM after the write, so the check covers what arrived and not just what
        // the model holds.
        EXPECT_TRUE(c.stored(h.device.ram(4)));
    }
}

TEST(TrevanPlusScreen, ARepeatedModifierIsRefusedWithoutAWrite)
{
    // The stored 63 is "ctrl" in the first modifier, so the same choice on the second modifier
    // repeats it.
    PlusHarness h(imageWith({{L::mode, 10}, {L::comboAt(0, 0), 63}}));
    ComboKeyEditor* combo = h.page->kbdCombo();
    // The refused choice puts the picker back to "null" and leaves the model's byte at 0.
    chooseIn(combo->modifierBox(1), "ctrl");
    EXPECT_EQ(combo->modifierBox(1)->currentText(), "null") << "the picker is put back";
    EXPECT_EQ(h.model().customKeyboard[0][0][1].value, 0);
    // This choice sends the one write that onlyWrite expects. Its single-write check also proves
    // that the refused choice sent none.
    chooseIn(combo->modifierBox(0), "ctrl");
    const auto w = h.onlyWrite();
    ASSERT_TRUE(w) << "the slot's own modifier again is stored and written";
    EXPECT_EQ(w->address, L::comboAt(0, 0));
}

TEST(TrevanPlusScreen, KeySelectionsLastAcrossModesAndGiveFreshEditors)
{
    PlusHarness h(imageWith({{L::mode, 11}}));
    TrevanPlusDesktopPage& p = *h.page;
    // Mode 11 opens on key A with Custom Midi, so the mix editor exists without a chip tap.
    BankEditor* first = p.mixMidiEditor();
    ASSERT_TRUE(first);
    chooseIn(first->workingModeBox(), "Press / release (2 banks)");
    ASSERT_TRUE(waitUntil([&] { return first->groupToggle()->chip(1)->isVisible(); }));
    clickThroughWindow(first->groupToggle()->chip(1));
    // A different key gives a different editor that starts on bank A, even though key A's editor
    // was left on bank B.
    tapChip(p.mixKeyChips(), 2);
    ASSERT_NE(p.mixMidiEditor(), first);
    EXPECT_EQ(p.mixMidiEditor()->group(), 0) << "key C's editor starts on its first bank";

    // Switching to mode 3 and back to 11 must keep key C selected.
    tapChip(p.modeTiles(), 3);
    tapChip(p.modeTiles(), 11);
    EXPECT_TRUE(p.mixKeyChips()->chip(2)->isSelected());
}

TEST(TrevanPlusScreen, TheInterfaceCodesDialogEditsAllSixteenRowsAndHoldsThePoll)
{
    // Only row 6 (index 5) is enabled, with 7 at offset 2, so the dialog opens with one card.
    PlusHarness h(imageWith({{L::interfaceCodeAt(5), 1}, {L::interfaceCodeAt(5) + 2, 7}}));
    TrevanPlusDesktopPage& p = *h.page;
    EXPECT_FALSE(p.pedalParamButton()->icon().isNull()) << "the cable icon";
    clickThroughWindow(p.pedalParamButton());
    ASSERT_TRUE(waitUntil([&] { return p.tapEditor() != nullptr; }));
    // The page counts as busy while the dialog is open, which holds the poll.
    EXPECT_TRUE(p.page().busy());
    TapEditor* tap = p.tapEditor();
    ASSERT_EQ(tap->rowCards().size(), 1) << "only row 6 is in use";

    QTest::mouseClick(tap->addButton(), Qt::LeftButton);
    auto w = h.onlyWrite();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->address, L::interfaceCodes);
    // The table has 16 rows of 5 bytes each, so any edit writes all 80 bytes at once.
    EXPECT_EQ(w->length, 80);
    EXPECT_EQ(h.device.ram(4)[L::interfaceCodeAt(0)], 1) << "Add fills the first free row";

    // Row 2 is free, so deleting row 1 moves nothing up: row 6 stays.
    h.device.clearLog();
    // The delete button is the last tool button in a row's card.
    QTest::mouseClick(tap->rowCards()[0]->findChildren<QToolButton*>().back(), Qt::LeftButton);
    ASSERT_TRUE(h.onlyWrite());
    // The rows below the deleted one are not moved here, because row 2 is free. Row 1's 5 bytes
    // turn to zero and row 6 stays enabled.
    EXPECT_EQ(h.device.bytes(4, L::interfaceCodeAt(0), 5), Bytes(5, 0));
    EXPECT_EQ(h.device.ram(4)[L::interfaceCodeAt(5)], 1);

    // Enabling all 16 rows in the model and applying it leaves no free row, so Add turns disabled.
    for (int r = 0; r < 16; ++r)
        h.model().interfaceCodes[static_cast<std::size_t>(r)].enable.value = 1;
    tap->apply();
    EXPECT_FALSE(tap->addButton()->isEnabled());

    ModalDialog* dialog = p.interfaceDialog();
    // A click at (5, 5) lands on the dialog's backdrop outside its content, which closes it and
    // ends the hold.
    clickThroughWindow(dialog, QPoint(5, 5)); // outside the content
    ASSERT_TRUE(waitUntil([&] { return p.tapEditor() == nullptr; }));
    EXPECT_FALSE(p.page().busy());
}

TEST(TrevanPlusScreen, DeletingARowShiftsTheRowsAfterItAndClearEmptiesAll)
{
    // The dark theme provides the accent and warning colours that the confirm buttons are compared
    // with.
    applyDarkTheme(*qApp);
    PlusHarness h(imageWith({{L::interfaceCodeAt(0), 1},
                             {L::interfaceCodeAt(1), 1},
                             {L::interfaceCodeAt(1) + 2, 11},
                             {L::interfaceCodeAt(2), 1},
                             {L::interfaceCodeAt(2) + 2, 22}}));
    TrevanPlusDesktopPage& p = *h.page;
    QTest::mouseClick(p.pedalParamButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return p.tapEditor() != nullptr; }));
    TapEditor* tap = p.tapEditor();
    ASSERT_EQ(tap->rowCards().size(), 3);
    QTest::mouseClick(tap->rowCards()[0]->findChildren<QToolButton*>().back(), Qt::LeftButton);
    ASSERT_TRUE(h.onlyWrite());
    // Deleting row 1 moves row 2's 11 and row 3's 22 up one row, and row 3 is left with its enable
    // byte cleared.
    EXPECT_EQ(h.device.ram(4)[L::interfaceCodeAt(0) + 2], 11);
    EXPECT_EQ(h.device.ram(4)[L::interfaceCodeAt(1) + 2], 22);
    EXPECT_EQ(h.device.ram(4)[L::interfaceCodeAt(2)], 0);

    h.device.clearLog();
    clickThroughWindow(tap->clearButton());
    ModalDialog* confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The confirmation opens on top of the interface dialog, so it is the second of the two
        // open dialogs.
        confirm = ModalDialog::openDialogs(p.window()).size() == 2 ? ModalDialog::openDialogs(p.window()).back() : nullptr;
        return confirm != nullptr;
    }));
    EXPECT_EQ(confirmButtonColours(confirm), (QStringList{"Cancel", QColor(accentColor).name(), "Clear",
                                                          QColor(warningColor).name()}))
        << "the confirming Clear is red";
    // Answers with the second button, Clear. The table then empties, and all 80 bytes are checked
    // below.
    confirm->closeWith(1);
    ASSERT_TRUE(h.onlyWrite());
    EXPECT_EQ(h.device.bytes(4, L::interfaceCodes, 80), Bytes(80, 0));
    EXPECT_TRUE(tap->emptyText()->isVisible());

    // The cross in the dialog's header is the other way out, and it must end the busy hold as
    // well.
    QTest::mouseClick(p.interfaceDialog()->findChild<QToolButton*>("dialogClose"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return p.tapEditor() == nullptr; }));
    EXPECT_FALSE(p.page().busy()) << "the cross ends the dialog's hold";
}

TEST(TrevanPlusScreen, TheMenusExportAndImportGoThroughTheFileDialog)
{
    Bytes image = imageWith({{L::mode, 11}, {L::polarity, 1}});
    // A nonzero byte inside a mix record checks that the export copies the whole image and not
    // only the fields in use.
    image[L::mixAt(3, 2) + 100] = 0x5A;
    PlusHarness h(image);
    const QList<QAction*> actions = h.page->menuButton()->menu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "Import .trvp\u2026");
    EXPECT_EQ(actions[1]->text(), "Export .trvp\u2026");

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mine.trvp"));
    actions[1]->trigger();
    ASSERT_TRUE(typeIntoFileDialog(h.window, path));
    // The wait is for the notice, which shows only after the file has been written.
    ASSERT_TRUE(waitUntil([&] { return floatingNoticeText(&h.window) == "Saved to " + path; }));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    // The saved file is expected to match the device image byte for byte.
    EXPECT_EQ(Bytes(saved.begin(), saved.end()), image);

    // The device RAM is zeroed first, so only the import can bring the image back.
    h.device.ram(4).assign(image.size(), 0);
    h.device.clearLog();
    actions[0]->trigger();
    ASSERT_TRUE(typeIntoFileDialog(h.window, path));
    ASSERT_TRUE(waitUntil([&] { return floatingNoticeText(&h.window) == "Imported"; }));
    EXPECT_EQ(h.device.ram(4), image) << "the file went back to the device";
    // The import reaches the device as a series of writes, and the test expects 24 of them.
    EXPECT_EQ(h.writes().size(), 24u);
}

TEST(TrevanPlusScreen, ClosingWhileTheDialogOrAnImportWaitsEndsThemQuietly)
{
    {
        // This first block covers the case where the interface dialog is open when the pages are
        // closed.
        PlusHarness h;
        QTest::mouseClick(h.page->pedalParamButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return h.page->interfaceDialog() != nullptr; }));
        // The dialog takes the clicks: the page goes as when its window closes the pages.
        QPointer<TrevanPlusDesktopPage> page(h.page);
        // Pops the pages the way the window does on close, since the dialog would take a click on
        // Back.
        h.stack->popToFirst();
        ASSERT_TRUE(waitUntil([&] {
            // Deferred deletes are delivered by hand, because the page is removed by a later
            // delete that the wait's own loop does not run.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return page.isNull();
        }));
        EXPECT_TRUE(ModalDialog::openDialogs(&h.window).isEmpty()) << "the dialog goes with its page";
    }
    PlusHarness h;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.trvp"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(L::imageSize, '\x02'));
    }
    // Every write stalls, so the import stays in flight when the page closes.
    h.device.stallIf = [](const Request& r) { return r.command == writeCommand; };
    h.page->menuButton()->menu()->actions()[0]->trigger();
    ASSERT_TRUE(typeIntoFileDialog(h.window, path));
    ASSERT_TRUE(waitUntil([&] { return !h.writes().empty(); }));
    // Back stays disabled while the image write is pending.
    EXPECT_FALSE(h.page->appBar()->backButton()->isEnabled()) << "Back waits for the image write";
    // The pages still go when the window closes them.
    QPointer<TrevanPlusDesktopPage> page(h.page);
    h.stack->popToFirst();
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return page.isNull();
    }));
    // Closing the page mid-import must leave no notice in the window.
    EXPECT_TRUE(floatingNoticeText(&h.window).isEmpty()) << "a closed page shows nothing";
}

TEST(TrevanPlusScreen, ScreenshotsOfEveryModeAndBothDialogs)
{
    applyDarkTheme(*qApp);
    // QUIRREL_BUILD_DIR is a macro, and mkpath creates the folder if it is missing.
    const QString folder = QStringLiteral(QUIRREL_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    {
        // Identity "_10" puts the banner into the shots, and the two set bytes give the advanced
        // and mix editors a row to show.
        PlusHarness h(imageWith({{L::mode, 0}, {L::advAt(0, 0) + 1, 1}, {L::mixAt(0, 0) + 6, 1}}), "_10");
        // TrevanPlus tiles map straight to their mode number, so the lambda returns the tile index
        // itself.
        h.screenshotEveryTile(trevanPlusTileCount, [](int tile) { return tile; },
                              folder + QStringLiteral("/trevanplus-mode-"));
    }
    PlusHarness h(imageWith({{L::interfaceCodeAt(0), 1}, {L::interfaceCodeAt(1), 1}}));
    QTest::mouseClick(h.page->pedalParamButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return h.page->tapEditor() != nullptr; }));
    // The grab waits for the layout, so the row cards are drawn at their final size.
    h.waitForLayout();
    EXPECT_EQ(h.page->tapEditor()->rowCards().size(), 2);
    EXPECT_TRUE(h.window.grab().save(folder + QStringLiteral("/trevanplus-interface-codes.png")));
    QTest::mouseClick(h.page->tapEditor()->clearButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ModalDialog::openDialogs(h.page->window()).size() == 2; }));
    h.waitForLayout();
    EXPECT_TRUE(h.window.grab().save(folder + QStringLiteral("/trevanplus-clear-codes.png")));
}

} // namespace
