/*
 * Runs the whole desktop app against a fake MIDI port service with two emulated foot controllers
 * attached, a Trevan and a Trevan Plus. The home window shows one device card for each. The test
 * clicks each card, waits for an editor page at stack depth 2 that has loaded without error and,
 * on the Trevan page, checks that a mode tile reaches the device's memory. Back must return to
 * depth 1 with the home window size, and once both cards are done no port may still be connected.
 */
#include "desktop/desktop_app.h"

#include "desktop/navigation.h"
#include "desktop/pages/foot/trevan_desktop_page.h"
#include "desktop/pages/foot/trevan_plus_desktop_page.h"
#include "desktop/widgets/app_bar.h"
#include "desktop/widgets/editor_controls.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/emulated_foot_controllers.h"
#include "support/fake_midi_port_service.h"

#include <QAbstractButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

// The TREVAN card opens the Trevan editor, whose tiles reach the device; the
// TREVANPLUS card opens its page; Back returns to the list and lets the ports go.
TEST(FootFromHome, EachCardOpensItsEditorAndAnEditReachesTheDevice)
{
    ShortTimings timings;
    FakeMidiPortService service;
    EmulatedDevice trevan(QStringLiteral("TREVAN_3")), plus(QStringLiteral("TREVANPLUS_12"));
    configureEmulatedModel(trevan, FootControllerModel::Trevan);
    configureEmulatedModel(plus, FootControllerModel::TrevanPlus);
    trevan.attach(service, "TREVAN");
    plus.attach(service, "TREVANPLUS");
    DesktopApp app(service);
    showMainWindow(&app, "1.0.0");
    // The cards are searched for again at each call, so any wait or click after returning home
    // uses the widgets found at that moment.
    const auto cards = [&] { return app.findChildren<QAbstractButton*>(QStringLiteral("deviceCard")); };
    ASSERT_TRUE(waitUntil([&] { return cards().size() == 2; }));

    // The cards are handled by their position in the list, and the branch below accepts either
    // page type, so the order of the two cards does not matter.
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(cards()[i], Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return app.pages()->depth() == 2; }));
        auto* page = qobject_cast<EditorPageView*>(app.pages()->currentWidget());
        ASSERT_TRUE(page);
        ASSERT_TRUE(waitUntil([&] { return !page->controller().loading(); }));
        EXPECT_FALSE(page->controller().errorText());
        if (auto* t = qobject_cast<TrevanDesktopPage*>(page)) {
            QTest::mouseClick(t->modeTiles()->chip(8), Qt::LeftButton); // "Custom control"
            // The tile's chip index is not the stored value: chip 8 writes 7 into byte 0 of area
            // 4.
            EXPECT_TRUE(waitUntil([&] { return trevan.ram(4)[0] == 7; }));
        } else {
            EXPECT_TRUE(qobject_cast<TrevanPlusDesktopPage*>(page));
        }
        QTest::mouseClick(page->appBar()->backButton(), Qt::LeftButton);
        // Both the stack depth and the window size are awaited, so the home view has to be
        // restored in full before the cards are searched again.
        ASSERT_TRUE(waitUntil([&] { return app.pages()->depth() == 1 && app.size() == QSize(680, 440); }));
        ASSERT_TRUE(waitUntil([&] { return cards().size() == 2; }));
    }
    // `connectCount` must be 0 for every port the service knows, which shows each page released
    // its port when Back was pressed.
    for (const auto& port : service.ports())
        EXPECT_EQ(service.connectCount(port.id), 0) << port.name.toStdString();
}

} // namespace
