// Leaving a page while it rewrites what its device stores, opened from its card as the user
// would: Back is disabled and the busy text says what runs, closing the window asks first, and a
// failure inside the sequence still ends it at once with its notice.

#include "desktop/desktop_app.h"

#include "desktop/navigation.h"
#include "desktop/pages/editor_page_view.h"
#include "desktop/pages/orlun/orlun_desktop_page.h"
#include "desktop/widgets/app_bar.h"
#include "desktop/widgets/busy_overlay.h"
#include "desktop/widgets/floating_notice.h"
#include "desktop/widgets/modal_dialog.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/emulated_models.h"
#include "support/fake_midi_port_service.h"
#include "support/page_probe.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

using Request = EmulatedDevice::Request;

constexpr int eraseCommand = 0x21, writeCommand = 0x22;
constexpr long long allPresetsAddress = 0x70000000;
constexpr int allPresetsSize = 262144;

const QString quitQuestion = QStringLiteral("A write to the device is still running. Quit anyway?");

bool writeFile(const QString& path, int size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, '\x11')) == size;
}

void pickMenu(EditorPageView& page, const QString& text)
{
    ASSERT_TRUE(page.menuButton()->isEnabled());
    for (QAction* action : page.menuButton()->menu()->actions())
        if (action->text() == text) {
            action->trigger();
            return;
        }
    FAIL() << "no menu entry " << text.toStdString();
}

ModalDialog* openDialog(QWidget& window)
{
    const auto open = ModalDialog::openDialogs(&window);
    return open.isEmpty() ? nullptr : open.back();
}

QPushButton* buttonOf(ModalDialog* dialog, const QString& text)
{
    for (auto* button : dialog->content()->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

void answerDialog(QWidget& window, const QString& button)
{
    ASSERT_TRUE(waitUntil([&] { return openDialog(window) != nullptr; }));
    QPushButton* chosen = buttonOf(openDialog(window), button);
    ASSERT_TRUE(chosen) << button.toStdString();
    chosen->click();
}

// Closes the window as its close button does: through the window system.
bool closeWindow(QWidget& window)
{
    return window.windowHandle()->close();
}

struct Rewrite {
    const char* what;
    const char* model; // the port's name and the emulated model
    const char* identity;
    // Starts the sequence through the page's menu and its dialog; files go into the folder.
    std::function<void(QWidget& window, EditorPageView& page, const QString& folder)> start;
    std::function<bool(const Request&)> held; // the request the device holds
    QString busyText;
    QString failureNotice;
};

const Rewrite rewrites[] = {
    {"keyboard factory reset", "BRENK", "BRENK_5",
     [](QWidget& window, EditorPageView& page, const QString&) {
         pickMenu(page, "Reset to factory");
         answerDialog(window, "Reset");
     },
     [](const Request& r) { return r.command == writeCommand && r.area == 5 && r.address > 0; },
     "Resetting to factory…", "Factory reset failed"},
    {"cabinet box factory restore", "ORLUN", "ORLUN_3",
     [](QWidget& window, EditorPageView& page, const QString& folder) {
         ASSERT_TRUE(writeFile(folder + "/assets/bin/ZOF.bin", allPresetsSize));
         static_cast<OrlunDesktopPage&>(page).page().setAssetsDir(folder + "/assets");
         pickMenu(page, "Restore factory");
         answerDialog(window, "Restore");
     },
     [](const Request& r) { return r.command == eraseCommand && r.address == allPresetsAddress + 3 * 4096; },
     "Restoring…", "Erase failed"},
    {"cabinet box all-presets import", "ORLUN", "ORLUN_3",
     [](QWidget& window, EditorPageView& page, const QString& folder) {
         const QString path = folder + "/all.aolx";
         ASSERT_TRUE(writeFile(path, allPresetsSize));
         pickMenu(page, "Import all presets (.aolx)");
         ASSERT_TRUE(typeIntoFileDialog(window, path));
     },
     [](const Request& r) { return r.command == writeCommand && r.address > allPresetsAddress; },
     "Importing all…", "Write failed"},
    {"foot controller image import", "TREVANPLUS", "TREVANPLUS_12",
     [](QWidget& window, EditorPageView& page, const QString& folder) {
         const QString path = folder + "/setup.trvp";
         ASSERT_TRUE(writeFile(path, 23646));
         pickMenu(page, "Import .trvp…");
         ASSERT_TRUE(typeIntoFileDialog(window, path));
     },
     [](const Request& r) { return r.command == writeCommand && r.address > 0; },
     "Importing…", "Import failed"},
};

// The home page with one controller, its page opened from the card and held half-way through
// one of its rewrites.
class HeldRewrite {
public:
    explicit HeldRewrite(const Rewrite& rewrite) : device(QString::fromLatin1(rewrite.identity)), app(service)
    {
        // Only the device's answer ends the held request: no time-out runs out during the test.
        timing().write = timing().erase = Millis{600000};
        configureEmulatedModel(device, QString::fromLatin1(rewrite.model));
        device.attach(service, rewrite.model);
        showMainWindow(&app, "1.0.0");
    }

    void open(const Rewrite& rewrite)
    {
        const auto cards = [&] { return app.findChildren<QAbstractButton*>(QStringLiteral("deviceCard")); };
        ASSERT_TRUE(waitUntil([&] { return cards().size() == 1; }));
        clickThroughWindow(cards()[0]);
        ASSERT_TRUE(waitUntil([&] { return app.pages()->depth() == 2; }));
        page = qobject_cast<EditorPageView*>(app.pages()->currentWidget());
        ASSERT_TRUE(page);
        ASSERT_TRUE(waitUntil([&] { return !page->controller().loading(); }));
        device.stallIf = [this, &rewrite](const Request& r) {
            if (!rewrite.held(r))
                return false;
            held = true;
            return true;
        };
        rewrite.start(app, *page, folder.path());
        ASSERT_TRUE(waitUntil([&] { return held; }));
    }

    BusyOverlay* overlay() const { return page->findChild<BusyOverlay*>(QStringLiteral("busyOverlay")); }

    ShortTimings timings;
    QTemporaryDir folder;
    FakeMidiPortService service;
    EmulatedDevice device;
    DesktopApp app;
    QPointer<EditorPageView> page;
    bool held = false;
};

TEST(DeviceRewrites, BackWaitsClosingAsksAndAFailureEndsTheSequenceWithItsNotice)
{
    for (const Rewrite& rewrite : rewrites) {
        SCOPED_TRACE(rewrite.what);
        HeldRewrite h(rewrite);
        h.open(rewrite);
        if (::testing::Test::HasFatalFailure())
            return;
        QToolButton* back = h.page->appBar()->backButton();
        EXPECT_FALSE(back->isEnabled());
        ASSERT_TRUE(h.overlay() && h.overlay()->isVisible());
        EXPECT_EQ(h.overlay()->text(), rewrite.busyText);
        clickThroughWindow(back);
        drainEvents();
        EXPECT_EQ(h.app.pages()->depth(), 2) << "Back does not leave it half-way";

        EXPECT_FALSE(closeWindow(h.app));
        ASSERT_TRUE(waitUntil([&] { return openDialog(h.app) != nullptr; }));
        ModalDialog* question = openDialog(h.app);
        QStringList texts;
        for (auto* label : question->content()->findChildren<QLabel*>())
            texts << label->text();
        EXPECT_TRUE(texts.contains(quitQuestion)) << texts.join('|').toStdString();
        ASSERT_TRUE(buttonOf(question, "Quit"));
        answerDialog(h.app, "Cancel");
        ASSERT_TRUE(waitUntil([&] { return openDialog(h.app) == nullptr; }));
        EXPECT_TRUE(h.app.isVisible());
        EXPECT_EQ(h.app.pages()->depth(), 2);

        // The device gives up on the held request: the sequence ends there, with its notice.
        const std::size_t requests = h.device.log().size();
        h.device.refuseHeld();
        ASSERT_TRUE(waitUntil([&] { return floatingNoticeText(&h.app) == rewrite.failureNotice; }))
            << floatingNoticeText(&h.app).toStdString();
        EXPECT_TRUE(waitUntil([&] { return back->isEnabled() && !h.overlay()->isVisible(); }));
        for (std::size_t i = requests; i < h.device.log().size(); ++i)
            EXPECT_NE(h.device.log()[i].command, writeCommand) << "nothing more is written";
        EXPECT_TRUE(closeWindow(h.app)) << "nothing runs: the window closes without asking";
        EXPECT_FALSE(h.app.isVisible());
    }
}

// A pad's new level on the keyboard, chosen in the calibration dialog through the window; the
// device holds the requests to area 3 that held accepts.
Rewrite padCalibration(std::function<bool(const Request&)> held)
{
    return {"keyboard pad calibration", "BRENK", "BRENK_5",
            [](QWidget& window, EditorPageView& page, const QString&) {
                clickThroughWindow(page.calibrationButton());
                QComboBox* level = nullptr;
                ASSERT_TRUE(waitUntil([&] {
                    ModalDialog* dialog = openDialog(window);
                    level = dialog ? dialog->content()->findChild<QComboBox*>(QStringLiteral("pad2")) : nullptr;
                    return level && level->isVisible();
                }));
                chooseThroughWindow(level, 3); // "Level 4": 350
            },
            [held](const Request& r) { return r.command == writeCommand && r.area == 3 && held(r); },
            "Saving calibration…", "Write failed"};
}

bool levelWrite(const Request& r)
{
    return r.address == 8 + 2 * 10 && r.data == Bytes{0x5E, 0x01};
}

bool calibrationCommit(const Request& r)
{
    return r.command == writeCommand && r.area == 3 && r.length == 0;
}

TEST(DeviceRewrites, PadCalibrationHoldsThePageUntilItsWriteAndCommitAreAnswered)
{
    const Rewrite calibration = padCalibration([](const Request&) { return true; });
    HeldRewrite h(calibration);
    h.open(calibration);
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(levelWrite(h.device.log().back()));
    QToolButton* back = h.page->appBar()->backButton();
    EXPECT_FALSE(back->isEnabled());
    ASSERT_TRUE(h.overlay() && h.overlay()->isVisible());
    EXPECT_EQ(h.overlay()->text(), calibration.busyText);
    EXPECT_FALSE(closeWindow(h.app));
    ASSERT_TRUE(waitUntil([&] { return ModalDialog::openDialogs(&h.app).size() == 2; })) << "it asks first";
    answerDialog(h.app, "Cancel");
    ASSERT_TRUE(waitUntil([&] { return ModalDialog::openDialogs(&h.app).size() == 1; })) << "the dialog stays";

    h.held = false;
    h.device.answerHeld();
    ASSERT_TRUE(waitUntil([&] { return h.held; }));
    ASSERT_TRUE(calibrationCommit(h.device.log().back()));
    drainEvents(); // the write's answer reaches the page
    EXPECT_FALSE(back->isEnabled()) << "held until the commit is answered too";
    EXPECT_TRUE(h.overlay()->isVisible());

    h.device.answerHeld();
    EXPECT_TRUE(waitUntil([&] { return back->isEnabled() && !h.overlay()->isVisible(); }));
    EXPECT_EQ(h.device.committed(3)[28], 0x5E);
    EXPECT_EQ(floatingNoticeText(&h.app), "");
    EXPECT_TRUE(closeWindow(h.app)) << "nothing runs: the window closes without asking";
}

TEST(DeviceRewrites, ALevelChosenJustBeforeTheWindowClosesIsWrittenAndCommitted)
{
    const Rewrite calibration = padCalibration(levelWrite);
    HeldRewrite h(calibration);
    h.open(calibration);
    if (::testing::Test::HasFatalFailure())
        return;
    const std::size_t before = h.device.log().size() - 1;
    EXPECT_FALSE(closeWindow(h.app));
    ASSERT_TRUE(waitUntil([&] { return ModalDialog::openDialogs(&h.app).size() == 2; })) << "it asks first";

    h.device.answerHeld();
    ASSERT_TRUE(waitUntil([&] { return !h.page->controller().rewritingDevice(); }));
    answerDialog(h.app, "Quit");
    ASSERT_TRUE(waitUntil([&] { return !h.app.isVisible(); }));
    std::vector<Request> sent(h.device.log().begin() + static_cast<std::ptrdiff_t>(before), h.device.log().end());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(levelWrite(sent[0]));
    EXPECT_TRUE(calibrationCommit(sent[1]));
    EXPECT_EQ(h.device.committed(3)[28], 0x5E);
    EXPECT_EQ(h.device.committed(3)[29], 0x01);
}

TEST(DeviceRewrites, QuitClosesTheWindowWhileTheRewriteRuns)
{
    const Rewrite& restore = rewrites[1];
    HeldRewrite h(restore);
    h.open(restore);
    ASSERT_FALSE(closeWindow(h.app));
    answerDialog(h.app, "Quit");
    ASSERT_TRUE(waitUntil([&] { return !h.app.isVisible(); }));
}

} // namespace
