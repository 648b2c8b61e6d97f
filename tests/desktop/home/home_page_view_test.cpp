/*
 * Drives the desktop app's home page through a fake MIDI port service and emulated devices. The
 * tests cover the window's fixed size and title, the timing of the work that follows the first
 * frame, and the scanning and empty states of the device list. They also open a device's page from
 * its card and come back, click a card whose device has gone, and save a screenshot of two cards.
 * Tests that change timing() do so before they create the app, so the app is built with the
 * changed timings.
 */
#include "desktop/desktop_app.h"

#include "desktop/editor_registry.h"
#include "core/usb/deferred_port_service.h"
#include "desktop/navigation.h"
#include "desktop/widgets/app_bar.h"
#include "desktop/widgets/busy_spinner.h"
#include "desktop/widgets/floating_notice.h"
#include "generated/l10n/l10n.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/fake_midi_port_service.h"
#include "support/page_probe.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <iostream>

using namespace quirrel;
using namespace quirrel::test;

namespace {

// The app stays null until a test creates it, so the test can first change timing(). Being
// declared last, it is destroyed before the port service it uses.
class HomePageViewTest : public ::testing::Test {
protected:
    // Every card on the window, found by object name wherever it is nested; its count follows the
    // listed devices.
    QList<QAbstractButton*> cards() const
    {
        return app->findChildren<QAbstractButton*>(QStringLiteral("deviceCard"));
    }
    // Assumes that the label exists; its text is what the empty list shows in place of cards.
    QString emptyText() const { return app->findChild<QLabel*>(QStringLiteral("emptyText"))->text(); }

    ShortTimings timings;
    FakeMidiPortService service;
    std::unique_ptr<DesktopApp> app;
};

TEST_F(HomePageViewTest, WindowIsTitledWithTheVersionAndFixedAt680x440)
{
    app = std::make_unique<DesktopApp>(service);
    // The spy is attached before the window shows, so the single emission cannot be missed.
    QSignalSpy firstFrame(app->homePage(), &DesktopHomePage::firstFrameShown);
    showMainWindow(app.get(), "1.4.2");
    EXPECT_EQ(app->windowTitle(), "v1.4.2");
    EXPECT_EQ(app->size(), QSize(680, 440));
    EXPECT_EQ(app->minimumSize(), app->maximumSize()) << "not resizable";
    EXPECT_FALSE(app->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(QCoreApplication::applicationName(), "Quirrel");
    ASSERT_TRUE(waitUntil([&] { return firstFrame.count() == 1; }));
    // A further repaint brings another frame, which must not emit the signal again.
    app->repaint();
    drainEvents();
    EXPECT_EQ(firstFrame.count(), 1) << "once per run";
}

// The window system's connection is flushed only when the event loop is about to wait: work that
// follows the first frame (loading the MIDI and HTTP backends, the update check) must not hold the
// frame back, nor run while the display draws it.
TEST_F(HomePageViewTest, WhatFollowsTheFirstFrameWaitsUntilTheFrameHasBeenSent)
{
    // The delay after the frame becomes heldPeriod; the test fires the timer itself rather than
    // waiting for it to run out.
    timing().afterFirstFrame = heldPeriod;
    app = std::make_unique<DesktopApp>(service);
    QSignalSpy firstFrame(app->homePage(), &DesktopHomePage::firstFrameShown);
    app->show();
    app->repaint();
    // The frame is painted, but the loop has not waited yet, so the frame has not been flushed.
    drainEvents(); // every turn that is due, none that waits
    QTimer& settle = timerOf(*app->homePage(), "afterFirstFrame");
    EXPECT_FALSE(settle.isActive()) << "the frame has not left yet";
    // waitUntil lets the loop wait, which flushes the frame; only then is the timer started.
    ASSERT_TRUE(waitUntil([&] { return settle.isActive(); })) << "counted from the frame's sending";
    EXPECT_EQ(firstFrame.count(), 0) << "a while after the frame left";
    fire(settle);
    EXPECT_EQ(firstFrame.count(), 1);
}

TEST_F(HomePageViewTest, EmptyListShowsScanningThenNoDevices)
{
    // An hour-long minimum, so the scan stays shown until the test fires its timer; 3600000 ms
    // less the little time spent so far still leaves more than 3500000.
    timing().minScan = Millis{3600000};
    app = std::make_unique<DesktopApp>(service);
    app->show();
    drainEvents(); // the ports are listed: only the minimum time holds the scan now
    EXPECT_EQ(emptyText(), S::current().scanning());
    EXPECT_TRUE(app->findChild<BusySpinner*>()->isVisible());
    EXPECT_FALSE(app->findChild<QAbstractButton*>(QStringLiteral("refreshButton"))->isEnabled());
    QTimer& minimum = timerOf(app->homePage()->state(), "minimumScan");
    ASSERT_TRUE(minimum.isActive()) << "a scan shows for at least its minimum time";
    EXPECT_GT(minimum.remainingTime(), 3500000);
    // Once the ports are listed, only this timer holds the scan, so firing it ends the scan at
    // once.
    fire(minimum);
    EXPECT_FALSE(app->homePage()->state().scanning());
    EXPECT_EQ(emptyText(), S::current().no_available_devices());
    EXPECT_TRUE(app->findChild<QAbstractButton*>(QStringLiteral("refreshButton"))->isEnabled());
    EXPECT_FALSE(app->findChild<BusySpinner*>()->isVisible());
}

TEST_F(HomePageViewTest, WhenTheMidiPortsCannotBeUsedTheEmptyListSaysSo)
{
    // The backend load yields no backend and a reason, so the service cannot give any ports; it is
    // started before the app takes it.
    DeferredPortService unusable([] { return BackendsLoad{nullptr, QStringLiteral("no such file")}; });
    unusable.start();
    app = std::make_unique<DesktopApp>(unusable);
    app->show();
    ASSERT_TRUE(waitUntil([&] { return !app->homePage()->state().scanning(); }));
    EXPECT_EQ(emptyText(), unusable.unusableReason());
    // The empty list shows the service's own reason, which begins with this fixed sentence.
    EXPECT_TRUE(emptyText().startsWith("The MIDI ports cannot be used")) << qPrintable(emptyText());
}

TEST_F(HomePageViewTest, RowWithoutEditorOpensThePlaceholderAndBackRestoresTheWindow)
{
    EmulatedDevice veltro("VELTRO_1");
    veltro.attach(service, "VELTRO");
    app = std::make_unique<DesktopApp>(service);
    showMainWindow(app.get(), "1.0.0");
    ASSERT_TRUE(waitUntil([this] { return cards().size() == 1; }));
    EXPECT_EQ(cards()[0]->findChild<QLabel*>(QStringLiteral("deviceName"))->text(), "VELTRO");
    const auto* thumbnail = cards()[0]->findChild<QLabel*>(QStringLiteral("deviceThumbnail"));
    // The thumbnail exists exactly when the resource image loads; its width is checked only when
    // it is there.
    EXPECT_EQ(thumbnail != nullptr, !QPixmap(":/assets/images/Palo1.png").isNull())
        << "a picture that does not load shows nothing";
    if (thumbnail) {
        EXPECT_EQ(thumbnail->width(), 56);
    }

    QTest::mouseClick(cards()[0], Qt::LeftButton);
    // A depth of 2 means that the placeholder page lies over the home page.
    ASSERT_TRUE(waitUntil([this] { return app->pages()->depth() == 2; }));
    auto* page = qobject_cast<PlaceholderPage*>(app->pages()->currentWidget());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->findChild<AppBar*>()->title(), "VELTRO");
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("placeholderText"))->text(),
              "The desktop editor for VELTRO isn't built yet.");

    // Resizing first shows that Back restores the home page's 680x440 size rather than leaving the
    // size as it was.
    app->setFixedSize(900, 560); // as an editor page would
    QTest::mouseClick(page->findChild<AppBar*>()->backButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return app->pages()->depth() == 1 && app->size() == QSize(680, 440); }));
    EXPECT_FALSE(app->homePage()->state().editorOpen());
}

// A click on a card whose device has gone before the list heard of it says so on the window.
TEST_F(HomePageViewTest, AClickOnACardWhoseDeviceHasGoneSaysSo)
{
    EmulatedDevice veltro("VELTRO_1");
    const QString id = veltro.attach(service, "VELTRO");
    app = std::make_unique<DesktopApp>(service);
    showMainWindow(app.get(), "1.0.0");
    ASSERT_TRUE(waitUntil([this] { return cards().size() == 1; }));
    // With its signals blocked, the service records the unplug but the list never hears of it, so
    // the card stays for a device that has gone.
    service.blockSignals(true);
    service.setPlugged(id, false);
    service.blockSignals(false);

    clickThroughWindow(cards()[0]);
    ASSERT_TRUE(waitUntil([this] { return !floatingNoticeText(app.get()).isEmpty(); }));
    EXPECT_EQ(floatingNoticeText(app.get()), "VELTRO is not connected.");
    EXPECT_EQ(app->pages()->depth(), 1);
}

TEST_F(HomePageViewTest, ScreenshotWithTwoControllers)
{
    EmulatedDevice brenk("BRENK_1");
    brenk.attach(service, "BRENK MIDI");
    EmulatedDevice pad("ZARN-PAD_3");
    pad.attach(service, "usb-midi");
    // The probe's device answers; only a stalled machine could run out a short time-out.
    timing().probeIdentify = Millis{generousWaitMs};
    app = std::make_unique<DesktopApp>(service);
    showMainWindow(app.get(), "1.0.0");
    ASSERT_TRUE(waitUntil([this] { return !app->homePage()->state().scanning(); }));
    QStringList names;
    for (QAbstractButton* card : cards())
        names.append(card->findChild<QLabel*>(QStringLiteral("deviceName"))->text());
    EXPECT_EQ(names, (QStringList{"BRENK", "ZARN-PAD"})) << "the probed port's card comes last";
    // Lets the list's last changes paint before the grab.
    drainEvents();
    // The picture goes under the build directory, in a screenshots folder made if it is missing;
    // the path is printed for whoever runs the test.
    const QString dir = QStringLiteral(QUIRREL_BUILD_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/home_page.png");
    ASSERT_TRUE(app->grab().save(path));
    std::cout << "home page screenshot: " << path.toStdString() << std::endl;
}

} // namespace
