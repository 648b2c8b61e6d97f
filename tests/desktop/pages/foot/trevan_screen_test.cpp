// The Trevan screen on the offscreen platform against the emulated device: the mode tiles, the
// settings of each mode, the message bank editor and the external pedal dialog.

#include "desktop/navigation.h"
#include "desktop/pages/foot/trevan_desktop_page.h"
#include "desktop/theme.h"
#include "desktop/widgets/editor_controls.h"
#include "desktop/widgets/modal_dialog.h"
#include "desktop/widgets/switch.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/emulated_foot_controllers.h"
#include "support/fake_midi_port_service.h"
#include "support/foot_page_harness.h"
#include "support/page_poll.h"
#include "support/page_probe.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

using L = TrevanLayout;

// Unlike the TrevanPlus harness, this one neither waits for the load nor clears the log, so tests
// wait on RAM values or on counted writes.
struct TrevanHarness : Harness<TrevanDesktopPage> {
    explicit TrevanHarness(const Bytes& image = {}) : Harness("TREVAN", image) {}
    TrvModel& model() { return page->page().model; }
};

// The mode sits at byte 0, which the tile test checks by reading ram(4)[0].
Bytes imageWithMode(int mode)
{
    Bytes image(L::imageSize, 0);
    image[0] = static_cast<std::uint8_t>(mode);
    return image;
}

// Gives one "objectName=text" entry per combo box in the card, so a check covers both which fields
// exist and what they show.
QStringList cardFields(QWidget* card)
{
    QStringList names;
    for (QComboBox* box : card->findChildren<QComboBox*>())
        names << box->objectName() + "=" + box->currentText();
    return names;
}

// Chip i's width and place: count chips of one width that together span the set's width.
void expectEqualShares(ChipSet* chips, int count)
{
    // Each chip is allowed one pixel of difference from the first, to absorb integer rounding when
    // the width is split.
    ASSERT_EQ(chips->count(), count);
    const int width = chips->chip(0)->width();
    for (int i = 1; i < count; ++i)
        EXPECT_LE(std::abs(chips->chip(i)->width() - width), 1) << "chip " << i;
    // The last chip has to reach within 2 pixels of the set's right edge, and the chips together
    // have to cover over nine tenths of its width.
    EXPECT_GE(chips->chip(count - 1)->geometry().right(), chips->width() - 2);
    EXPECT_GT(width * count, chips->width() * 9 / 10);
}

TEST(TrevanScreen, TilesInOrderHighlightTheStoredModeAndWriteTheirValue)
{
    const struct {
        int stored;
        int tile;
        const char* description;
        bool empty;
    } cases[] = {
        {2, 3, "A---Swipe up     B---Swipe down     C----Swipe left     D---Swipe right", true},
        {12, 2, "A to D keys are used to send CC code, E to F keys for the flip group, a total of 128 timbre. The way "
                "to display CC number is a pure number.", true},
        {7, 8, "Set up custom MIDI CC and some common MIDI.", false},
        {9, 10, "Allows you more freedom to define how the pedals are used, E and F keys are turned groups", false},
        {10, 11, "You can set common keyboard keys", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        TrevanHarness h(imageWithMode(c.stored));
        ChipSet* tiles = h.page->modeTiles();
        ASSERT_EQ(tiles->count(), 12);
        EXPECT_EQ(tiles->chip(0)->text(), "Program change A");
        EXPECT_EQ(tiles->chip(2)->text(), "Program change C");
        EXPECT_EQ(tiles->chip(11)->text(), "Custom Keyboard Mode");
        for (int t = 0; t < 12; ++t)
            EXPECT_EQ(tiles->chip(t)->isSelected(), t == c.tile);
        EXPECT_EQ(h.page->modeDescription()->text(), QString::fromUtf8(c.description));
        EXPECT_EQ(h.page->emptyModeText()->isVisible(), c.empty);
        // The settings shown are chosen by the stored mode, not by the tile index.
        EXPECT_TRUE(h.page->settingsBody(c.stored)->isVisible());
    }
    TrevanHarness h;
    // The default harness image is all zero, and clicking tile 2 is expected to put 11 in byte 0.
    QTest::mouseClick(h.page->modeTiles()->chip(2), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return h.device.ram(4)[0] == 11; })) << "an edit through the widget reaches the device";
    EXPECT_TRUE(h.page->modeTiles()->chip(2)->isSelected());
    const auto modeWrites = [&] {
        // Counts the requests with command 0x22 at address 0, so the second click on the same tile
        // must add one more.
        return std::count_if(h.device.log().begin(), h.device.log().end(),
                             [](const EmulatedDevice::Request& r) { return r.command == 0x22 && r.address == 0; });
    };
    ASSERT_TRUE(waitUntil([&] { return modeWrites() == 1; }));
    QTest::mouseClick(h.page->modeTiles()->chip(2), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return modeWrites() == 2; })) << "the highlighted tile writes its value again";
}

TEST(TrevanScreen, ControlsShowClampedValuesAndWriteOnlyWhenChosen)
{
    Bytes image = imageWithMode(7);
    // The stored values here lie out of range and must show clamped: channel 40 shows "Channel
    // 16".
    image[L::sendChannel] = 40;
    image[L::interfaceType] = 2;
    image[L::slotAt(0)] = 200;
    image[L::slotAt(4)] = 200;
    TrevanHarness h(image);
    EXPECT_EQ(h.page->channelRow()->shownText(), "Channel 16");
    EXPECT_EQ(h.page->interfaceRow()->shownText(), "TRS-MIDI");
    EXPECT_EQ(h.page->slotBox(0)->currentText(), QString::fromUtf8("Reset All Receivers   \u00B7   Restore power-up state"));
    EXPECT_EQ(h.page->slotBox(4)->currentText(), QString::fromUtf8("Channel Pressure   \u00B7   Mono Aftertouch"));
    EXPECT_EQ(h.page->slotBox(1)->currentText(), QString::fromUtf8("MIDI CC0   \u00B7   Bank Select MSB"));
    EXPECT_EQ(h.page->slotBox(1)->itemText(1), QString::fromUtf8("MIDI CC1   \u00B7   Modulation Wheel MSB"));
    // Slot 0 and slot 4 use different lists, of 134 and 130 entries.
    EXPECT_EQ(h.page->slotBox(0)->count(), 134);
    EXPECT_EQ(h.page->slotBox(4)->count(), 130);
    // Showing a clamped value must not write it back.
    EXPECT_EQ(h.device.ram(4)[L::sendChannel], 40) << "shown clamped, not written";

    // The switch writes offset 1 of slot 4 and leaves the stored 200 at offset 0 as it was.
    QTest::mouseClick(h.page->slotSwitch(4)->switchButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return h.device.ram(4)[L::slotAt(4) + 1] == 1; }));
    EXPECT_EQ(h.device.ram(4)[L::slotAt(4)], 200) << "the pedal's CC selection as stored";
    chooseIn(h.page->slotBox(2), QString::fromUtf8("MIDI CC7   \u00B7   Channel Volume MSB"));
    ASSERT_TRUE(waitUntil([&] { return h.device.ram(4)[L::slotAt(2)] == 7; }));
}

TEST(TrevanScreen, CustomKeyboardKeysWriteTheirCodes)
{
    Bytes image = imageWithMode(10);
    // A stored code of 99 shows as "ENTER" in key row 3.
    image[L::keyCodeAt(3)] = 99;
    TrevanHarness h(image);
    EXPECT_EQ(h.page->keyRow(3)->shownText(), "ENTER");
    EXPECT_EQ(h.page->keyRow(0)->label(), "Key 1");
    choose(*h.page->keyRow(2), "ENTER");
    // Choosing ENTER in key row 2 is checked as the byte 33 at address 1850.
    ASSERT_TRUE(waitUntil([&] { return h.device.ram(4)[1850] == 33; }));
}

TEST(TrevanScreen, TheBankEditorEditsTheSwitchAndWritesItsRecordAndBuffer)
{
    TrevanHarness h(imageWithMode(9));
    BankEditor* editor = h.page->bankEditor();
    ASSERT_TRUE(editor);
    // Mode 9 opens the bank editor for switch A, with five working modes and a single bank, so the
    // toggle is hidden.
    EXPECT_EQ(editor->workingModeBox()->count(), 5);
    EXPECT_TRUE(editor->description()->text().startsWith("Send an identical MIDI message"));
    EXPECT_FALSE(editor->groupToggle()->isVisible());
    EXPECT_TRUE(editor->rowCards().isEmpty());

    QTest::mouseClick(editor->addButton(), Qt::LeftButton);
    ASSERT_EQ(editor->rowCards().size(), 1);
    // A new row starts as channel 1, program change, data 0, and offset 1 of the record marks row
    // 1 as in use.
    EXPECT_EQ(cardFields(editor->rowCards()[0]), (QStringList{"CH=1", "TYPE=PC", "DATA1=0"}));
    ASSERT_TRUE(waitUntil([&] { return h.device.ram(4)[L::recordAt(0) + 1] == 1; })) << "row 1 in use on the device";

    chooseIn(editor->rowCards()[0]->findChild<QComboBox*>("TYPE"), "SysEx");
    // SysEx drops the data field, so the card keeps only CH and TYPE, and Add is disabled while
    // the SysEx field shows.
    ASSERT_TRUE(waitUntil([&] { return editor->rowCards().size() == 1 && cardFields(editor->rowCards()[0]).size() == 2; }));
    EXPECT_TRUE(editor->sysExField()->isVisible());
    EXPECT_FALSE(editor->addButton()->isEnabled());

    editor->sysExField()->editor()->setPlainText("f0 7e 7f 06 01 f7");
    QTest::mouseClick(editor->sysExField()->applyButton(), Qt::LeftButton);
    // Apply rewrites the typed hex in upper case.
    EXPECT_EQ(editor->sysExField()->editor()->toPlainText(), "F0 7E 7F 06 01 F7");
    // The buffer holds the length, 6, followed by the six message bytes and a closing 0, so 8
    // bytes are compared.
    const Bytes expected{6, 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7, 0};
    ASSERT_TRUE(waitUntil([&] { return h.device.bytes(4, L::sysExAAt(0), 8) == expected; }));

    // Switch C while A shows bank B: a fresh editor on record 2.
    chooseIn(editor->workingModeBox(), "Press / release (2 banks)");
    ASSERT_TRUE(editor->groupToggle()->isVisible());
    QTest::mouseClick(editor->groupToggle()->chip(1), Qt::LeftButton);
    // Bank B holds no SysEx, so the field hides when the toggle moves to it.
    EXPECT_EQ(editor->group(), 1);
    EXPECT_FALSE(editor->sysExField()->isVisible()) << "bank B holds no SysEx";
    QTest::mouseClick(h.page->footSwitchChips()->chip(2), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return h.page->bankEditor() && h.page->bankEditor() != editor; }));
    EXPECT_EQ(h.page->bankEditor()->group(), 0);
    // Switch C's editor is a new object named after record 2, and it starts on bank A whatever
    // bank A's editor was showing.
    EXPECT_EQ(h.page->bankEditor()->objectName(), "adv-2");
}

TEST(TrevanScreen, APollKeepsTheCardsAndShowsTheDevicesValues)
{
    Bytes image = imageWithMode(9);
    image[L::recordAt(0) + 1] = 1;
    image[L::recordAt(0) + 3] = 1; // CC
    TrevanHarness h(image);
    BankEditor* editor = h.page->bankEditor();
    ASSERT_EQ(editor->rowCards().size(), 1);
    QWidget* card = editor->rowCards()[0];
    // A value changed on the device's side, with no change through the page.
    h.device.setBytes(4, L::recordAt(0) + 4, {42}); // DATA1 turned on the hardware
    ASSERT_TRUE(h.pollOnce());
    ASSERT_TRUE(waitUntil([&] { return cardFields(card).contains("DATA1=42"); }));
    EXPECT_EQ(h.page->bankEditor(), editor);
    // The poll updates the same card in place, because the row's shape did not change.
    EXPECT_EQ(editor->rowCards().value(0), card) << "same shape, same widgets";
}

TEST(TrevanScreen, AStoredTypeAboveSysExShowsAsSysExWithoutItsDataBytes)
{
    Bytes image = imageWithMode(9);
    image[L::recordAt(0) + 1] = 1; // row 1 in use
    // Any type past the known list is shown as SysEx, and the card has no data field.
    image[L::recordAt(0) + 3] = 9; // a type no list has
    TrevanHarness h(image);
    ASSERT_EQ(h.page->bankEditor()->rowCards().size(), 1);
    EXPECT_EQ(cardFields(h.page->bankEditor()->rowCards()[0]), (QStringList{"CH=1", "TYPE=SysEx"}));
    EXPECT_FALSE(h.page->bankEditor()->sysExField()->isVisible()) << "the raw type decides the group";
}

TEST(TrevanScreen, ClearAsksFirstAndEmptiesOnlyTheShownBank)
{
    Bytes image = imageWithMode(9);
    image[L::recordAt(0) + 1] = 1;
    // Bank B's row 1 enable byte is at offset 81, 80 bytes after bank A's at offset 1.
    image[L::recordAt(0) + 81] = 1; // bank B row 1
    applyDarkTheme(*qApp);
    TrevanHarness h(image);
    BankEditor* editor = h.page->bankEditor();
    // Cancel is answered first and must change nothing, and Clear is answered second.
    for (const char* answer : {"Cancel", "Clear"}) {
        QTest::mouseClick(editor->clearButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !ModalDialog::openDialogs(h.page).isEmpty(); }));
        ModalDialog* dialog = ModalDialog::openDialogs(h.page).last();
        QStringList texts;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            texts << label->text();
        EXPECT_TRUE(texts.contains("Clear all entries?"));
        EXPECT_TRUE(texts.contains("This removes every MIDI message in this bank."));
        EXPECT_EQ(confirmButtonColours(dialog), (QStringList{"Cancel", QColor(accentColor).name(), "Clear",
                                                             QColor(warningColor).name()}))
            << "the confirming Clear is red";
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            if (button->text() == QLatin1String(answer))
                QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return ModalDialog::openDialogs(h.page).isEmpty(); }));
        if (QLatin1String(answer) == QLatin1String("Cancel")) {
            // The answer is read as the dialog closes, so pending events run before the card count
            // is checked.
            drainEvents(); // the answer is read as the dialog closes
            EXPECT_EQ(editor->rowCards().size(), 1) << "Cancel changes nothing";
        }
    }
    ASSERT_TRUE(waitUntil([&] { return editor->rowCards().isEmpty(); }));
    // Clear empties only the bank on show, bank A, so the model's bank B row stays enabled.
    EXPECT_EQ(h.model().customData[0].bankB[0].enable.value, 1);
    ASSERT_TRUE(waitUntil([&] { return h.device.ram(4)[L::recordAt(0) + 1] == 0; }));
}

// The A-D chips share their row in four equal parts; the bank toggle's two equal halves fill the
// toolbar up to its Add and Clear buttons.
TEST(TrevanScreen, TheSwitchChipsAndTheBankToggleShareTheWidthOfTheirRows)
{
    Bytes image = imageWithMode(9);
    image[L::recordAt(0)] = 1; // working mode 1: two banks
    TrevanHarness h(image);
    // The widths are read after the layout settles.
    h.waitForLayout();
    ChipSet* chips = h.page->footSwitchChips();
    ASSERT_TRUE(chips->isVisible());
    expectEqualShares(chips, 4);
    BankEditor* editor = h.page->bankEditor();
    ChipSet* toggle = editor->groupToggle();
    ASSERT_TRUE(toggle->isVisible());
    expectEqualShares(toggle, 2);
    const int toggleEnd = toggle->mapTo(editor, QPoint(toggle->width(), 0)).x();
    const int addStart = editor->addButton()->mapTo(editor, QPoint(0, 0)).x();
    EXPECT_GE(toggle->width(), editor->width() / 2) << "the toggle fills the toolbar";
    // The toggle must end within 12 pixels of where Add starts.
    EXPECT_LE(addStart - toggleEnd, 12);
}

TEST(TrevanScreen, ThePedalDialogHoldsThePollAndClosesOnAClickOutside)
{
    TrevanHarness h(imageWithMode(0));
    EXPECT_FALSE(h.page->externalPedalButton()->icon().isNull()) << "the cable icon";
    // The first pass closes the dialog by a click outside it, the second by the cross. Both must
    // end the busy hold.
    for (bool byCross : {false, true}) {
        clickThroughWindow(h.page->externalPedalButton());
        ASSERT_TRUE(waitUntil([&] { return h.page->pedalEditor() != nullptr; }));
        EXPECT_TRUE(h.page->controller().busy()) << "no poll while it is open";
        ModalDialog* dialog = ModalDialog::openDialogs(h.page).last();
        // The dialog's content is expected at a fixed 600 by 560.
        EXPECT_EQ(dialog->content()->size(), QSize(600, 560));
        BankEditor* editor = h.page->pedalEditor();
        // The pedal editor has no working mode choice, so the box is hidden inside it.
        EXPECT_FALSE(editor->workingModeBox()->isVisibleTo(editor));
        QTest::mouseClick(editor->addButton(), Qt::LeftButton);
        // A fresh editor each time, on the record as the last one left it.
        ASSERT_EQ(editor->rowCards().size(), byCross ? 2 : 1);
        EXPECT_EQ(cardFields(editor->rowCards()[0]), (QStringList{"CH=1", "CC#=0", "LOOSE=0", "STEP ON=0"}));
        if (byCross)
            QTest::mouseClick(dialog->findChild<QToolButton*>("dialogClose"), Qt::LeftButton);
        else
            clickThroughWindow(dialog, QPoint(5, 5));
        ASSERT_TRUE(waitUntil([&] { return !h.page->controller().busy(); }));
        EXPECT_TRUE(ModalDialog::openDialogs(h.page).isEmpty());
    }
    // The pedal uses record 4, and its row 1 enable byte must reach the device.
    ASSERT_TRUE(waitUntil([&] { return h.device.ram(4)[L::recordAt(4) + 1] == 1; })) << "the pedal record went out";
}

TEST(TrevanScreen, AShortBodyShowsNoPanels)
{
    TrevanHarness h;
    QWidget* body = h.page->screen();
    // The panels hide at a body height of 399 and show again at 400.
    body->resize(body->width(), 399); // a visible widget gets its resize at once
    EXPECT_FALSE(h.page->dashboardContent()->isVisible());
    body->resize(body->width(), 400);
    EXPECT_TRUE(h.page->dashboardContent()->isVisible());
}

TEST(TrevanScreen, ScreenshotsOfEveryModeAndThePedalDialog)
{
    applyDarkTheme(*qApp);
    const QString folder = QStringLiteral(QUIRREL_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    {
        Bytes image = imageWithMode(trevanTileModes[0]);
        image[L::recordAt(0) + 1] = 1; // a row in switch A's bank
        image[L::recordAt(0) + 3] = 1;
        TrevanHarness h(image);
        // Trevan tiles are not in mode order, so each tile's mode is looked up in trevanTileModes.
        h.screenshotEveryTile(
            trevanTileCount, [](int tile) { return trevanTileModes[static_cast<std::size_t>(tile)]; },
            folder + QStringLiteral("/trevan-mode-"));
    }
    TrevanHarness h(imageWithMode(0));
    QTest::mouseClick(h.page->externalPedalButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return h.page->pedalEditor() != nullptr; }));
    QTest::mouseClick(h.page->pedalEditor()->addButton(), Qt::LeftButton);
    h.waitForLayout();
    // After the click on Add, the pedal dialog is grabbed with one row.
    EXPECT_EQ(h.page->pedalEditor()->rowCards().size(), 1);
    EXPECT_TRUE(h.window.grab().save(folder + QStringLiteral("/trevan-pedal-dialog.png")));
}

} // namespace
