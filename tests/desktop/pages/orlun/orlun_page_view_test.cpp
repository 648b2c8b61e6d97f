// The cabinet box page as the user sees it: opened from its card, every control driven through its
// widgets against the emulated box, the save dialog, the busy layer and closing while work waits.

#include "desktop/pages/orlun/orlun_dashboard.h"
#include "desktop/widgets/switch.h"
#include "desktop/pages/orlun/orlun_desktop_page.h"
#include "core/devices/orlun/eq_response.h"
#include "desktop/pages/orlun/orlun_eq_editor.h"
#include "desktop/pages/orlun/orlun_eq_painter.h"

#include "desktop/desktop_app.h"
#include "desktop/navigation.h"
#include "desktop/theme.h"
#include "desktop/widgets/app_bar.h"
#include "desktop/widgets/busy_overlay.h"
#include "desktop/widgets/editor_controls.h"
#include "desktop/widgets/floating_notice.h"
#include "desktop/widgets/modal_dialog.h"
#include "desktop/widgets/row_column.h"
#include "desktop/widgets/switch.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/emulated_models.h"
#include "support/fake_midi_port_service.h"
#include "support/orlun_memory.h"
#include "support/page_harness.h"
#include "support/page_probe.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;
using namespace quirrel::orlun;

namespace {

using Request = EmulatedDevice::Request;

// Lets what the last events started run: a marker posted behind it runs after it.
void letQueuedWorkRun()
{
    // Two rounds are needed because work queued by the first marker's turn must also get a turn;
    // each marker is posted behind whatever is already queued, so seeing it run means everything
    // ahead of it has run.
    for (int round = 0; round < 2; ++round) {
        bool passed = false;
        QTimer::singleShot(0, qApp, [&passed] { passed = true; });
        ASSERT_TRUE(waitUntil([&] { return passed; }));
    }
}

// Builds a preset image of editBufferSize bytes with every byte set to fill. The name area is then
// zeroed and the Latin-1 name copied over its start, and IR is switched on with volume 90. An
// empty name leaves the name area all zeros.
Bytes named(const QString& name, std::uint8_t fill)
{
    Bytes preset(editBufferSize, fill);
    // Zeroing first leaves the bytes after a short name as terminators; a name longer than
    // nameSize would spill into the bytes after it.
    std::fill_n(preset.begin(), nameSize, 0);
    const QByteArray latin = name.toLatin1();
    std::copy(latin.begin(), latin.end(), preset.begin());
    // IR must be on, or the page hides the volume and WAV rows that the tests drive.
    preset[irEnableOffset] = 1;
    preset[volumeOffset] = 90;
    return preset;
}

// Two frames of 8-bit silence: an image of zeros.
Bytes silentWav()
{
    Bytes f{'R', 'I', 'F', 'F', 38, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
            0x80, 0xBB, 0, 0, 0x80, 0xBB, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a', 2, 0, 0, 0, 128, 128};
    return f;
}

// Each test gets an emulated box named ORLUN_6 with every slot filled. Slot 3 has no name and slot
// 2 is selected. The page is built through the harness and opened by each test that needs it.
class OrlunPageView : public testing::Test, public PageHarness<OrlunDesktopPage> {
protected:
    OrlunPageView() : PageHarness(QStringLiteral("ORLUN_6"))
    {
        applyDarkTheme(*qApp);
        memory = &configureOrlun(device);
        // Slot 3 gets an empty name so the save dialog can show how a nameless slot is offered
        // ("(4)UNKNOWN").
        for (int s = 0; s < presetCount; ++s)
            memory->setSlot(s, named(s == 3 ? QString() : QStringLiteral("Slot%1").arg(s), 0));
        // Selecting slot 2 makes the preset dropdown start at "(3)Slot2", because the shown
        // numbers count from one.
        memory->select(2);
        attach(QStringLiteral("ORLUN"));
    }

    // A page of the device, not yet opened.
    OrlunDesktopPage* made() { return built(QStringLiteral("ORLUN")); }
    // The page in a window of its own size, loaded.
    void open() { ASSERT_TRUE(PageHarness::open(made())); }

    // Valid only after the dashboard exists, that is once the page has loaded without error.
    RowColumn& rows() { return *page->dashboard()->rows(); }
    // Returns the occurrence-th visible row of type Row, counting from zero. Hidden rows are
    // skipped and not counted, so indices follow what the user sees. Returns null when there are
    // fewer matches.
    template <typename Row>
    Row* rowOf(int occurrence = 0)
    {
        for (int i = 0; i < rows().rowCount(); ++i)
            if (auto* row = qobject_cast<Row*>(rows().row(i)); row && !row->isHidden() && occurrence-- == 0)
                return row;
        return nullptr;
    }
    // The WAV picker is taken to be the first visible row that is itself a push button.
    QPushButton* wavButton()
    {
        for (int i = 0; i < rows().rowCount(); ++i)
            if (auto* b = qobject_cast<QPushButton*>(rows().row(i)); b && !b->isHidden())
                return b;
        return nullptr;
    }

    // Collects address and data of every logged request with command 0x22 from index from onward,
    // in order. These are what the tests call writes. Passing the log size taken before an action
    // gives that action's writes only.
    std::vector<std::pair<long long, Bytes>> writesSince(std::size_t from) const
    {
        std::vector<std::pair<long long, Bytes>> out;
        for (std::size_t i = from; i < device.log().size(); ++i)
            if (device.log()[i].command == 0x22)
                out.emplace_back(device.log()[i].address, device.log()[i].data);
        return out;
    }

    // Layouts settle over a few turns; shoot once nothing moves any more.
    void shoot(const QString& name)
    {
        // QUIRREL_BUILD_DIR is a compile-time string joined to the literal, so shots land under
        // the build tree.
        const QString folder = QStringLiteral(QUIRREL_BUILD_DIR "/screenshots");
        QDir().mkpath(folder);
        QList<QRect> before;
        // Each poll compares this turn's geometry of the column and all its rows with the last
        // turn's. The first poll compares against an empty list, so at least two polls are needed
        // before a shot is taken.
        EXPECT_TRUE(waitUntil([&] {
            QList<QRect> now{rows().geometry()};
            for (int r = 0; r < rows().rowCount(); ++r)
                now.append(rows().row(r)->geometry());
            const bool settled = now == before;
            before = now;
            return settled;
        }));
        // A failed save or an unsettled layout only marks the test failed; the test goes on.
        EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/orlun-%1.png").arg(name)));
    }

    OrlunEqEditor& eq() { return *page->dashboard()->equaliser(); }

    // Waits for the page's notice to show this text.
    bool noticeShows(const QString& text)
    {
        // Polls until the text matches exactly; a notice with other text keeps it waiting until
        // waitUntil gives up.
        return waitUntil([&] { return floatingNoticeText(&window) == text; });
    }

    // Picks a menu entry as the user would.
    void pickMenu(const QString& text)
    {
        // Triggering the action runs the same handler as a click on it in the opened menu. A
        // greyed button would block the user, so it is checked first.
        ASSERT_TRUE(page->menuButton()->isEnabled());
        for (QAction* action : page->menuButton()->menu()->actions())
            if (action->text() == text) {
                action->trigger();
                return;
            }
        // FAIL returns from this function only, so callers that go on afterwards must not rely on
        // the entry having run.
        FAIL() << "no menu entry " << text.toStdString();
    }

    ModalDialog* openDialog() const
    {
        // openDialogs takes a non-const widget, hence the cast from this const method.
        const auto open = ModalDialog::openDialogs(const_cast<QWidget*>(&window));
        // The last dialog in the list is taken as the one the user now faces; null when none is
        // open.
        return open.isEmpty() ? nullptr : open.back();
    }

    // Temporary folder for the WAV and export files; it is removed with the fixture.
    QTemporaryDir dir;
    // Set in the constructor to the memory that configureOrlun gives the emulated box. Tests read
    // and seed the box's state through it.
    OrlunMemory* memory = nullptr;
};

} // namespace

// Runs the whole app rather than the harness: a home card for the attached box opens the page, and
// Back returns to home.
TEST(OrlunFromHome, TheCardOpensTheCabinetBoxPageAtItsSize)
{
    ShortTimings timings;
    FakeMidiPortService service;
    EmulatedDevice device("ORLUN_3");
    configureEmulatedModel(device, "ORLUN");
    device.attach(service, "ORLUN");
    DesktopApp app(service);
    showMainWindow(&app, "1.0.0");
    const auto cards = [&] { return app.findChildren<QAbstractButton*>(QStringLiteral("deviceCard")); };
    // Waits for the home page to list exactly one device card, the emulated box.
    ASSERT_TRUE(waitUntil([&] { return cards().size() == 1; }));
    QTest::mouseClick(cards()[0], Qt::LeftButton);
    // Depth 2 means the device page was pushed on top of home.
    ASSERT_TRUE(waitUntil([&] { return app.pages()->depth() == 2; }));
    auto* page = qobject_cast<OrlunDesktopPage*>(app.pages()->currentWidget());
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return !page->controller().loading(); }));
    EXPECT_FALSE(page->controller().errorText());
    // The page asks for this window size even when the offscreen screen cannot give it, so the
    // setup is checked and not the window.
    EXPECT_EQ(page->controller().setup().windowSize, QSize(1180, 820)); // the offscreen screen may be smaller
    EXPECT_EQ(page->appBar()->subtitle(), "v3");
    QTest::mouseClick(page->appBar()->backButton(), Qt::LeftButton);
    // Back pops the page and the main window returns to the home size of 680 by 440.
    ASSERT_TRUE(waitUntil([&] { return app.pages()->depth() == 1 && app.size() == QSize(680, 440); }));
}

TEST_F(OrlunPageView, PresetIrSwitchAndVolumeReachTheBox)
{
    open();
    // Only the first five rows are fixed here; the rows after the volume label are left unchecked.
    EXPECT_EQ(describeRows(rows()).mid(0, 5),
              (QStringList{"label:PRESET", "Preset=(3)Slot2", "label:IR CABINET", "Enable IR:on", "label:Volume"}));
    EXPECT_EQ(wavButton()->text(), "Open IR file (.wav)");
    EXPECT_EQ(page->dashboard()->equaliserPanel()->title(), "EQUALISER");
    shoot("page");

    // Picking slot 6 must change the selected preset on the box to index 5, since the shown
    // numbers count from one.
    choose(*findDropdown(rows(), "Preset"), "(6)Slot5");
    ASSERT_TRUE(waitUntil([&] { return !page->controller().loading() && memory->presetByte() == 5; }));
    EXPECT_EQ(findDropdown(rows(), "Preset")->shownText(), "(6)Slot5");

    // A drag shows each position and writes once, on release.
    VolumeRow* volume = rowOf<VolumeRow>();
    ASSERT_TRUE(volume);
    auto from = device.log().size();
    // While the slider is held down, moves only update the field; the write waits for the release.
    volume->slider()->setSliderDown(true);
    volume->slider()->setSliderPosition(40);
    volume->slider()->setSliderPosition(50);
    EXPECT_EQ(volume->field()->text(), "50");
    EXPECT_TRUE(writesSince(from).empty());
    volume->slider()->setSliderDown(false);
    // Each edit ends with one refresh code, so one code means the release's write has finished.
    ASSERT_TRUE(waitUntil([&] { return memory->refreshCodes().size() == 1; }));
    // The volume byte at address 43 is written first, then refresh code 3 goes to refreshAddress.
    EXPECT_EQ(writesSince(from), (std::vector<std::pair<long long, Bytes>>{{43, {50}}, {refreshAddress, {3}}}));

    // A key moves it without a drag: one write at once.
    from = device.log().size();
    volume->slider()->setFocus();
    QTest::keyClick(volume->slider(), Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return memory->refreshCodes().size() == 2; }));
    EXPECT_EQ(writesSince(from), (std::vector<std::pair<long long, Bytes>>{{43, {51}}, {refreshAddress, {3}}}));

    // The field keeps what is typed over a redraw, and commits on Enter and on a click outside.
    NumField* field = volume->field();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "12");
    // changed() stands in for a redraw of the page, which must not replace text that is still
    // being typed.
    page->controller().changed();
    EXPECT_EQ(field->text(), "12");
    from = device.log().size();
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return memory->editBuffer()[43] == 12; }));
    field->selectAll();
    // 300 is above the byte's range; committing it stores 127 and the field then shows the stored
    // value.
    QTest::keyClicks(field, "300");
    // A click on the equaliser panel takes focus from the field, and losing focus by a click
    // commits it.
    QTest::mouseClick(page->dashboard()->equaliserPanel(), Qt::LeftButton);
    EXPECT_FALSE(field->hasFocus());
    ASSERT_TRUE(waitUntil([&] { return memory->editBuffer()[43] == 127; }));
    EXPECT_EQ(field->text(), "127");

    auto* irSwitch = rowOf<SwitchRow>();
    // With IR off, every row after the switch is hidden, so only the first four rows remain.
    irSwitch->switchButton()->click();
    ASSERT_TRUE(waitUntil([&] { return memory->editBuffer()[irEnableOffset] == 0; }));
    EXPECT_EQ(describeRows(rows()), (QStringList{"label:PRESET", "Preset=(6)Slot5", "label:IR CABINET", "Enable IR:off"}));
}

TEST_F(OrlunPageView, AWavPickedInTheFileDialogUploadsUnderTheBusyLayer)
{
    open();
    const QString path = dir.filePath("silence.wav");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const Bytes wav = silentWav();
        file.write(reinterpret_cast<const char*>(wav.data()), static_cast<qint64>(wav.size()));
    }
    // Fills the cabinet area with 0x55 so that the zeros the upload should leave can be told apart
    // from bytes that were never written.
    std::fill(memory->editBuffer().begin() + 24, memory->editBuffer().begin() + 6188, 0x55);
    // Picking the same file twice must add a second row rather than replace the first one.
    for (int i = 0; i < 2; ++i) {
        wavButton()->click();
        ASSERT_TRUE(typeIntoFileDialog(window, path));
        ASSERT_TRUE(waitUntil([&] { return rowOf<WavFileRow>(i) != nullptr; }));
    }
    EXPECT_EQ(rowOf<WavFileRow>(1)->name(), "silence.wav");

    QTest::mouseClick(rowOf<WavFileRow>(), Qt::LeftButton);
    // Refresh code 1 alone means the upload reached the box as one edit.
    ASSERT_TRUE(waitUntil([&] { return memory->refreshCodes() == std::vector<int>{1}; }));
    const Bytes& buffer = memory->editBuffer();
    // After the upload the area starts with "CAB" and a zero, and byte 42 holds 2. Volume byte 43
    // keeps its 90. The 6144 bytes from 44 up to 6188 hold the silent file's image.
    EXPECT_EQ(Bytes(buffer.begin() + 24, buffer.begin() + 28), (Bytes{'C', 'A', 'B', 0}));
    EXPECT_EQ(buffer[42], 2);
    EXPECT_EQ(buffer[43], 90);
    EXPECT_EQ(Bytes(buffer.begin() + 44, buffer.begin() + 6188), Bytes(6144, 0));

    // Held at its write, the upload covers the body; the app bar stays, but Back waits for it.
    device.stallIf = [](const Request& r) { return r.command == 0x22; };
    QTest::mouseClick(rowOf<WavFileRow>(1), Qt::LeftButton);
    auto* overlay = page->findChild<BusyOverlay*>("busyOverlay");
    ASSERT_TRUE(overlay && overlay->isVisible());
    EXPECT_EQ(overlay->text(), "Resampling…");
    // Disabling the dashboard, not only covering it, keeps keyboard focus and clicks away from the
    // controls beneath.
    EXPECT_FALSE(page->dashboard()->isEnabled()) << "nothing beneath takes focus or clicks";
    EXPECT_FALSE(page->saveButton()->isEnabled());
    EXPECT_FALSE(page->appBar()->backButton()->isEnabled());
    shoot("busy");
    // The held write is never answered; the overlay goes away only when its time-out runs out.
    ASSERT_TRUE(waitUntil([&] { return !overlay->isVisible(); })) << "the held write times out";
    EXPECT_TRUE(page->dashboard()->isEnabled());
}

TEST_F(OrlunPageView, TheSaveDialogStoresANameIntoTheChosenSlot)
{
    open();
    page->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return openDialog() != nullptr; }));
    QWidget* form = openDialog()->content();
    auto* slot = form->findChild<DropdownRow*>();
    auto* name = form->findChild<QLineEdit*>("effectName");
    ASSERT_TRUE(slot && name);
    EXPECT_EQ(slot->label(), "Save to");
    // The dialog offers the selected slot and its current name.
    EXPECT_EQ(slot->shownText(), "(3)Slot2");
    EXPECT_EQ(name->text(), "Slot2");
    shoot("save-dialog");

    // The nameless slot is listed as "(4)UNKNOWN", and choosing it fills the name field with that
    // text.
    choose(*slot, "(4)UNKNOWN");
    EXPECT_EQ(name->text(), "UNKNOWN");
    name->selectAll();
    // A name of spaces only is refused: the dialog stays open and nothing is stored.
    QTest::keyClicks(name, "   ");
    const auto saveButton = [&] {
        for (auto* b : form->findChildren<QPushButton*>())
            if (b->text() == "Save")
                return b;
        return static_cast<QPushButton*>(nullptr);
    };
    saveButton()->click();
    EXPECT_TRUE(openDialog()) << "blanks are no name";
    name->selectAll();
    QTest::keyClicks(name, "Cl");
    // A key event carrying "é" is sent directly, because keyClicks cannot type it on every layout;
    // the field must drop it.
    QKeyEvent accented(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("é"));
    QCoreApplication::sendEvent(name, &accented);
    QTest::keyClicks(name, "an~ but far too long");
    // The non-ASCII character is gone, and input stops at 16 characters: "Clan~ but far to".
    EXPECT_EQ(name->text(), "Clan~ but far to") << "typed text is printable ASCII, 16 at most";
    name->setText("Clean");
    const auto from = device.log().size();
    saveButton()->click();
    // Item 3 of the preset dropdown is slot 3, shown as number 4; its new name shows once the
    // store is done.
    ASSERT_TRUE(waitUntil([&] { return findDropdown(rows(), "Preset")->comboBox()->itemText(3) == "(4)Clean"; }));
    EXPECT_EQ(OrlunEntry::_u8ArrToString(memory->slot(3)), "Clean");
    // The store ends by writing 0 to storeAddress plus the slot index.
    EXPECT_EQ(writesSince(from).back(), std::make_pair(storeAddress + 3, Bytes{0}));

    // Cancel and a click beside the dialog store nothing.
    for (const bool byCancel : {true, false}) {
        page->saveButton()->click();
        ASSERT_TRUE(waitUntil([&] { return openDialog() != nullptr; }));
        const auto before = device.log().size();
        if (byCancel) {
            for (auto* b : openDialog()->content()->findChildren<QPushButton*>())
                if (b->text() == "Cancel")
                    b->click();
        } else {
            // A press at (2, 2) in the dialog's own widget falls beside its content, which
            // dismisses the dialog like Cancel.
            QTest::mouseClick(openDialog(), Qt::LeftButton, {}, QPoint(2, 2));
        }
        ASSERT_TRUE(waitUntil([&] { return openDialog() == nullptr; }));
        // Turns are given for any work the close might have queued before checking that nothing
        // was written.
        letQueuedWorkRun();
        EXPECT_TRUE(writesSince(before).empty());
    }
}

TEST_F(OrlunPageView, BelowFourHundredPixelsTheBodyStaysEmpty)
{
    open();
    ASSERT_TRUE(rows().isVisible());
    // A window of height 380, below 400, must hide the row column and the equaliser panel.
    // Restoring the height must show them again.
    window.setFixedSize(1180, 380); // a window fits its screen: a small screen
    ASSERT_TRUE(waitUntil([&] { return !rows().isVisible(); }));
    EXPECT_FALSE(page->dashboard()->equaliserPanel()->isVisible());
    window.setFixedSize(1180, 820);
    ASSERT_TRUE(waitUntil([&] { return rows().isVisible(); }));
}

TEST_F(OrlunPageView, ClosingByBackAtEveryWaitStopsQuietly)
{
    // Only closing (or, for a write, its answer) can end a wait here: no time-out runs out during
    // the test.
    timing().identify = timing().read = timing().write = Millis{600000};
    const QString wavPath = dir.filePath("in.wav");
    {
        QFile file(wavPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const Bytes wav = silentWav();
        file.write(reinterpret_cast<const char*>(wav.data()), static_cast<qint64>(wav.size()));
    }
    // Builds a predicate that matches one read (command 0x23) of the given area and address.
    const auto read = [](int area, long long address) {
        return [area, address](const Request& r) { return r.command == 0x23 && r.area == area && r.address == address; };
    };
    // Builds a predicate that matches any write (command 0x22) to the given area, at any address.
    const auto write = [](int area) { return [area](const Request& r) { return r.command == 0x22 && r.area == area; }; };
    using Start = std::function<void(OrlunDesktopPage&)>;
    const Start nothing = [](OrlunDesktopPage&) {};
    const Start save = [](OrlunDesktopPage& p) { p.saveButton()->click(); };
    struct Wait {
        const char* what;
        bool afterLoad;
        // Filled only for waits on the box; for a dialog wait it is left empty, and a dialog's
        // opening marks the wait.
        std::function<bool(const Request&)> stallIf; // the box holds this request; none: a dialog waits
        Start start;
    };
    // Load waits hold a request before the page is built. The others first load fully, then hold a
    // request or open a dialog from start.
    const Wait waits[] = {
        {"load: identify", false, [](const Request& r) { return r.command == 0x11; }, nothing},
        {"load: names", false, read(5, namesAddress), nothing},
        {"load: preset index", false, read(4, presetIndexAddress), nothing},
        {"poll: index", true, read(4, presetIndexAddress), [](OrlunDesktopPage& p) { p.controller().poll(); }},
        {"preset: select", true, write(4), [](OrlunDesktopPage& p) { p.page().changePreset(5); }},
        {"preset: read", true, read(5, 0), [](OrlunDesktopPage& p) { p.page().changePreset(5); }},
        // The IR upload's and the save's writes hold the page: Back waits for them (device_rewrite_test).
        // An edit's writes (the IR switch, the volume, the equaliser) run to their end after Back
        // (leaving_mid_edit_test).
        {"save: dialog", true, {}, save},
        {"WAV: file dialog", true, {}, [](OrlunDesktopPage& p) { p.page().pickWav(); }},
        {"export: read", true, read(5, eqOffset), [](OrlunDesktopPage& p) { p.page().onMenu("exp_eq"); }},
        {"import: file dialog", true, {}, [](OrlunDesktopPage& p) { p.page().onMenu("imp_preset"); }},
        {"restore: confirmation", true, {}, [](OrlunDesktopPage& p) { p.page().onMenu("factory"); }},
    };
    // Each case builds a fresh page on the same window and box, and closes it with Back while the
    // chosen wait is pending.
    for (const Wait& w : waits) {
        SCOPED_TRACE(w.what);
        // A cleared log lets each case's counts start from zero.
        device.clearLog();
        bool stalled = false;
        // Once a matching request is seen, stalled stays true. From then on the predicate holds
        // every request, not only the matching one.
        const auto hold = [&] {
            if (w.stallIf)
                device.stallIf = [&](const Request& r) { return stalled = stalled || w.stallIf(r); };
        };
        // For load waits the hold must be in place before the page starts sending.
        if (!w.afterLoad)
            hold();
        page = made();
        push(page);
        if (w.afterLoad) {
            // The hold is set only after loading is over, so the load's own requests pass.
            ASSERT_TRUE(waitUntil([&] { return page->dashboard() && !page->controller().loading(); }));
            hold();
        }
        w.start(*page);
        const auto fileDialog = [&] { return window.findChild<QFileDialog*>(); };
        // The wait has begun when the held request was sent, or when a modal or file dialog is
        // showing.
        ASSERT_TRUE(waitUntil([&] { return w.stallIf ? stalled : (openDialog() || fileDialog()); }));

        QTest::mouseClick(page->appBar()->backButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] {
            // A deleted page goes away through deferred delete, so these events are flushed until
            // the page pointer reads null.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return page.isNull();
        }));
        // The request count at the close is the baseline: anything sent after it was sent after
        // Back.
        const auto requests = device.log().size();
        // A held write is answered after its page has gone: a write is never cut off by Back.
        device.stallIf = {};
        // The held request is answered only after the page has gone. The port must then be
        // released, leaving no connections.
        device.answerHeld();
        ASSERT_TRUE(waitUntil([&] { return service.connectCount(portId) == 0; }));
        // A dialog still open answers after its page has gone.
        if (ModalDialog* dialog = openDialog())
            dialog->content()->findChildren<QPushButton*>().back()->click();
        // A file dialog left open is answered with a real file, so a late reply would have
        // something to load.
        if (fileDialog()) {
            ASSERT_TRUE(typeIntoFileDialog(window, wavPath));
        }
        ASSERT_TRUE(waitUntil([&] { return !openDialog() && !fileDialog(); }));
        // Two calls give work started by a late answer time to reach the box before the log is
        // counted.
        letQueuedWorkRun();
        letQueuedWorkRun();
        EXPECT_EQ(device.log().size(), requests) << "nothing is sent after the close";
        EXPECT_FALSE(window.findChild<QLabel*>("quirrelFloatingNotice")) << "no notice after the close";
        // Clears the hold so the next case starts with a box that answers.
        device.stallIf = {};
    }
}

TEST_F(OrlunPageView, AFailedLoadShowsItsTextWithSaveGreyed)
{
    // Every read of area 4 is held, so the load fails once its short time-out runs out.
    device.stallIf = [](const Request& r) { return r.command == 0x23 && r.area == 4; };
    page = made();
    push(page);
    EXPECT_FALSE(page->saveButton()->isEnabled()) << "while loading";
    ASSERT_TRUE(waitUntil([&] { return !page->controller().loading(); }));
    EXPECT_EQ(page->controller().errorText(), "Failed to read Orlun data");
    // With no loaded data there is nothing to store, so Save stays greyed even after loading ends.
    EXPECT_FALSE(page->saveButton()->isEnabled()) << "a failed load decoded no flags to store";
    // A failed load builds no dashboard, leaving only the error text.
    EXPECT_FALSE(page->dashboard());
}

namespace {

// Every band on at the reset's places, the gains apart so the curve and the knobs show.
void putAllBandsOn(Bytes& buffer)
{
    // Turns the equaliser on as a whole, on top of the first eq::bandCount bytes of the block,
    // which turn each band on.
    buffer[eqEnableOffset] = 1;
    Bytes block(eqSize, 0);
    std::fill_n(block.begin(), eq::bandCount, 1);
    // Stores value as two bytes, low byte first, at offset at of the block.
    const auto u16 = [&block](int at, int value) {
        block[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(value & 0xFF);
        block[static_cast<std::size_t>(at + 1)] = static_cast<std::uint8_t>(value >> 8);
    };
    const int peakHz[] = {100, 400, 1000, 2000, 4000};
    const int peakGain[] = {60, -40, 90, -80, 50};
    for (int k = 0; k < eq::peakCount; ++k) {
        // Q 10 and gain 60 are shown as "1.0" and "6.0", so both are kept in tenths.
        block[static_cast<std::size_t>(eq::peakQs + k)] = 10;
        block[static_cast<std::size_t>(eq::peakGains + k)] = static_cast<std::uint8_t>(peakGain[k]);
        u16(eq::peakFreqs + 2 * k, peakHz[k]);
    }
    block[eq::lsGain] = 30;
    // Negative gains are stored as the low byte of their two's complement: -30 becomes 226.
    block[eq::hsGain] = static_cast<std::uint8_t>(-30);
    u16(eq::lsFreq, 80);
    u16(eq::hsFreq, 12000);
    u16(eq::lpFreq, 16000);
    u16(eq::lcFreq, 40);
    // The block replaces the eqSize bytes at eqOffset; everything else in the buffer keeps its
    // value.
    std::copy(block.begin(), block.end(), buffer.begin() + eqOffset);
}

} // namespace

TEST_F(OrlunPageView, TheCanvasMovesABandAndWritesItOnceAtRelease)
{
    putAllBandsOn(memory->editBuffer());
    open();
    window.setFixedSize(1180, 820);
    OrlunEqCanvas* canvas = eq().canvas();
    // The canvas takes its width from the layout, so this waits until it is wider than 700 pixels.
    ASSERT_TRUE(waitUntil([&] { return canvas->width() > 700; }));
    ASSERT_TRUE(canvas->isVisible());
    EXPECT_EQ(canvas->height(), 300);
    shoot("eq-all-bands");

    // A press on a knob selects its band and writes nothing.
    auto from = device.log().size();
    const QPoint knob = canvas->knobCentre(P3).toPoint();
    // A press and release on P3's knob without a move only selects the band.
    QTest::mousePress(canvas, Qt::LeftButton, {}, knob);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, knob);
    ASSERT_TRUE(waitUntil([&] { return page->page().selectedBand() == P3; }));
    EXPECT_EQ(canvas->selectedBand(), P3);

    // Press, drag and release away from every knob: one write of the band, at the release.
    const QPoint start(canvas->width() * 3 / 4, canvas->height() / 5);
    const QPoint end(canvas->width() * 2 / 3, canvas->height() / 4);
    ASSERT_EQ(canvas->bandAt(start), -1);
    QTest::mousePress(canvas, Qt::LeftButton, {}, start);
    QTest::mouseMove(canvas, (start + end) / 2);
    QTest::mouseMove(canvas, end);
    // Queued work is given turns so that a write wrongly started by the moves would show in the
    // log.
    letQueuedWorkRun();
    EXPECT_TRUE(writesSince(from).empty()) << "nothing is written while the band moves";
    EXPECT_EQ(canvas->knobCentre(P3).toPoint().x(), end.x()) << "the knob follows the pointer";
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, end);
    // The release writes frequency, gain and enable as three edits, so three refresh codes mean
    // all have finished.
    ASSERT_TRUE(waitUntil([&] { return memory->refreshCodes().size() == 3; }));
    // The expected values come from the same mapping of pixel to frequency and gain that the
    // canvas uses, at the release point.
    const EqBandSetting setting = eqBandSettingAt(P3, end.x(), end.y(), canvas->width(), canvas->height());
    const auto hz = static_cast<std::uint16_t>(setting.hz);
    // P3 is the third peak: its frequency is two bytes at peakFreqs plus 4, low byte first. Its
    // gain is the one byte at peakGains plus 2. Each write is followed by refresh code 2.
    EXPECT_EQ(writesSince(from), (std::vector<std::pair<long long, Bytes>>{
                                     {eqOffset + eq::peakFreqs + 4, {static_cast<std::uint8_t>(hz), static_cast<std::uint8_t>(hz >> 8)}},
                                     {refreshAddress, {2}},
                                     {eqOffset + eq::peakGains + 2, {static_cast<std::uint8_t>(setting.tenthsDb)}},
                                     {refreshAddress, {2}},
                                     {eqOffset + P3, {1}},
                                     {refreshAddress, {2}}}));
    EXPECT_EQ(memory->refreshCodes(), (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(eq().grid()->row(P3)->hzField()->text(), QString::number(setting.hz)) << "the grid follows";
}

TEST_F(OrlunPageView, TheSwitchesFieldsAndResetReachTheBox)
{
    putAllBandsOn(memory->editBuffer());
    // The reset must leave this reserved byte as it finds it.
    memory->editBuffer()[eqOffset + eq::reserved] = 0x3C;
    open();
    BandRow* p1 = eq().grid()->row(P1);
    ASSERT_TRUE(p1->gainField() && p1->qField());
    EXPECT_FALSE(eq().grid()->row(LC)->gainField()) << "LC has no gain";
    EXPECT_EQ(p1->gainField()->text(), "6.0");
    EXPECT_EQ(p1->qField()->text(), "1.0");
    // Each edit ends with its refresh code: the codes count the edits that reached the box.
    const auto codes = memory->refreshCodes().size();
    const auto refreshed = [&](std::size_t edits) {
        return waitUntil([&] { return memory->refreshCodes().size() == codes + edits; });
    };
    p1->gainField()->setFocus();
    p1->gainField()->selectAll();
    // 3.25 dB is stored as 33 tenths.
    QTest::keyClicks(p1->gainField(), "3.25");
    QTest::keyClick(p1->gainField(), Qt::Key_Return);
    ASSERT_TRUE(refreshed(1));
    EXPECT_EQ(memory->editBuffer()[eqOffset + eq::peakGains], 33);

    // Switching LP off writes 0 to its enable byte and turns its chip off.
    eq().grid()->row(LP)->enableSwitch()->click();
    ASSERT_TRUE(refreshed(2));
    EXPECT_EQ(memory->editBuffer()[eqOffset + LP], 0);
    EXPECT_FALSE(eq().grid()->row(LP)->chip()->isOn());

    // A field that still has focus keeps its typed text, so focus is taken away first to see the
    // value the reset shows.
    p1->gainField()->clearFocus(); // a field being typed in keeps its text
    eq().resetButton()->click();
    ASSERT_TRUE(refreshed(3));
    // The reset turns P1 off and keeps the reserved byte at 0x3C. The field shows the reset gain
    // only after the write.
    EXPECT_EQ(memory->editBuffer()[eqOffset + P1], 0);
    EXPECT_EQ(memory->editBuffer()[eqOffset + eq::reserved], 0x3C);
    ASSERT_TRUE(waitUntil([&] { return p1->gainField()->text() == "0.0"; })) << "shown once written";

    eq().eqSwitch()->switchButton()->click();
    ASSERT_TRUE(refreshed(4));
    EXPECT_EQ(memory->editBuffer()[eqEnableOffset], 0);
    // Band edits, the enable and the reset send code 2; the equaliser's own switch sends code 1.
    EXPECT_EQ(memory->refreshCodes(), (std::vector<int>{2, 2, 2, 1}));
    // With the equaliser off, the canvas and the band grid are hidden.
    EXPECT_FALSE(eq().canvas()->isVisible());
    EXPECT_FALSE(eq().grid()->isVisible());
}

TEST_F(OrlunPageView, ANumberFieldCommitsWhenAClickThroughTheWindowLandsOutsideIt)
{
    putAllBandsOn(memory->editBuffer());
    open();
    // clickThroughWindow needs an active window, so the test waits until the window is active.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    NumField* volume = rowOf<VolumeRow>()->field();
    NumField* gain = eq().grid()->row(P1)->gainField();
    QLabel* volumeLabel = nullptr;
    for (auto* label : rowOf<VolumeRow>()->findChildren<QLabel*>())
        if (label->text() == "Volume")
            volumeLabel = label;
    auto* title = page->appBar()->findChild<QLabel*>("appBarTitle");
    ASSERT_TRUE(volumeLabel && title);
    NumField* lcHz = eq().grid()->row(LC)->hzField();
    const auto volumeByte = [&] { return int(memory->editBuffer()[volumeOffset]); };
    // The gain byte is read as signed, so negative gains compare correctly.
    const auto gainByte = [&] { return int(std::int8_t(memory->editBuffer()[eqOffset + eq::peakGains])); };
    const struct {
        const char* what;
        NumField* field;
        QWidget* target;
        const char* typed;
        std::function<int()> stored;
        int expected;
    } cases[] = {
        {"a field that takes the focus", volume, lcHz, "55", volumeByte, 55},
        {"a label in the scrolling column", volume, volumeLabel, "66", volumeByte, 66},
        {"the app bar's title", volume, title, "77", volumeByte, 77},
        {"a band's gain, then the title", gain, title, "3.25", gainByte, 33},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clickThroughWindow(c.field);
        ASSERT_TRUE(c.field->hasFocus());
        c.field->selectAll();
        QTest::keyClicks(c.field, c.typed);
        clickThroughWindow(c.target);
        EXPECT_FALSE(c.field->hasFocus());
        EXPECT_TRUE(waitUntil([&] { return c.stored() == c.expected; })) << "stored " << c.stored();
    }
    // Leaving by the keyboard commits nothing: the cell keeps its value.
    clickThroughWindow(volume);
    volume->selectAll();
    QTest::keyClicks(volume, "12");
    QTest::keyClick(volume, Qt::Key_Tab);
    EXPECT_FALSE(volume->hasFocus());
    EXPECT_EQ(page->page().entry.cab.volume.value, 77);
}

TEST_F(OrlunPageView, TheBandGridTakesTwoColumnsWhenItIsWideEnough)
{
    putAllBandsOn(memory->editBuffer());
    open();
    window.setFixedSize(1180, 820); // a window fits its screen: a large screen
    waitForLayout();
    BandGrid* grid = eq().grid();
    // Two columns need a grid at least 644 pixels wide. P3 ends the first column and P4 starts the
    // second.
    ASSERT_TRUE(waitUntil([&] { return grid->width() >= 644; }));
    EXPECT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(grid->columnOf(P3), 0);
    EXPECT_EQ(grid->columnOf(P4), 1);
    EXPECT_EQ(grid->row(P4)->y(), grid->row(LC)->y()) << "the columns are top-aligned";
    shoot("eq-two-columns");

    // At a width of 960 the grid falls back to one column, with P4 below P3.
    window.setFixedSize(960, 820);
    ASSERT_TRUE(waitUntil([&] { return grid->width() < 644 && grid->columnCount() == 1; }));
    EXPECT_EQ(grid->columnOf(LP), 0);
    EXPECT_GT(grid->row(P4)->y(), grid->row(P3)->y());
    shoot("eq-one-column");
}

TEST_F(OrlunPageView, TheFilesMenuWorksThroughTheFileDialogsAndSaysWhatHappened)
{
    putAllBandsOn(memory->editBuffer());
    open();
    // The assets folder does not exist, so the factory image read from it is empty.
    page->page().setAssetsDir(dir.filePath("no-assets"));
    QStringList entries;
    for (QAction* action : page->menuButton()->menu()->actions())
        entries << (action->isSeparator() ? QStringLiteral("--") : action->text());
    EXPECT_EQ(entries, (QStringList{"Import preset (.olx)", "Export preset (.olx)", "--", "Import EQ (.oeq)",
                                    "Export EQ (.oeq)", "--", "Import all presets (.aolx)",
                                    "Export all presets (.aolx)", "--", "Restore factory"}));

    const QString exported = dir.filePath("mine.oeq");
    pickMenu("Export EQ (.oeq)");
    ASSERT_TRUE(typeIntoFileDialog(window, exported));
    ASSERT_TRUE(noticeShows("Saved to " + exported));
    shoot("notice-export");
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The exported file holds exactly the eqSize bytes of the equaliser block.
    EXPECT_TRUE(toBytes(file.readAll()) == Bytes(memory->editBuffer().begin() + eqOffset,
                                                 memory->editBuffer().begin() + eqOffset + eqSize));
    file.close();

    // The block is zeroed in the box, so the import can be seen restoring P1's enable byte.
    std::fill_n(memory->editBuffer().begin() + eqOffset, eqSize, 0); // the box changes; the file brings it back
    const auto codes = memory->refreshCodes().size();
    pickMenu("Import EQ (.oeq)");
    ASSERT_TRUE(typeIntoFileDialog(window, exported));
    ASSERT_TRUE(noticeShows("Imported"));
    shoot("notice-import");
    EXPECT_EQ(memory->editBuffer()[eqOffset + P1], 1);
    // The import is one edit and ends with refresh code 1.
    EXPECT_EQ(memory->refreshCodes().size(), codes + 1);
    EXPECT_EQ(memory->refreshCodes().back(), 1);

    // Offering the .oeq file to the preset import is refused by its extension.
    pickMenu("Import preset (.olx)");
    ASSERT_TRUE(typeIntoFileDialog(window, exported));
    ASSERT_TRUE(noticeShows("Pick a .olx file"));
    shoot("notice-wrong-extension");

    // A cleared log lets the check at the end see only what the restore sent.
    device.clearLog();
    pickMenu("Restore factory");
    ASSERT_TRUE(waitUntil([&] { return openDialog() != nullptr; }));
    QPushButton* restore = nullptr;
    for (auto* b : openDialog()->content()->findChildren<QPushButton*>())
        if (b->text() == "Restore")
            restore = b;
    ASSERT_TRUE(restore);
    EXPECT_TRUE(openDialog()->content()->findChild<QLabel*>("dialogTitle"));
    shoot("restore-confirmation");
    restore->click();
    // An empty image is refused, and the notice states its length of zero bytes.
    ASSERT_TRUE(noticeShows("Factory data invalid (0 bytes)"));
    shoot("notice-no-factory-image");
    letQueuedWorkRun();
    // No request with command 0x21 or 0x22 may follow the refused restore.
    EXPECT_TRUE(std::none_of(device.log().begin(), device.log().end(),
                             [](const Request& r) { return r.command == 0x21 || r.command == 0x22; }))
        << "nothing is erased without the image";
}
