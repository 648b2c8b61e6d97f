/*
 * Drives the desktop app from its home list. Four emulated devices are attached to one fake port
 * service, and each device card is clicked in turn. For each card the test checks that the
 * matching editor page opens, finishes loading without an error and shows "v2" as its subtitle.
 * Its back button must then return to the list at the 680×440 home size, and no port may count a
 * connection at the end.
 */
#include "desktop/desktop_app.h"

#include "desktop/navigation.h"
#include "desktop/pages/keyboard/brenk_desktop_page.h"
#include "desktop/pages/keyboard/brenkii_desktop_page.h"
#include "desktop/pages/keyboard/brenkmini_desktop_page.h"
#include "desktop/pages/pads/zarn_pad_desktop_page.h"
#include "desktop/widgets/app_bar.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/emulated_models.h"
#include "support/fake_midi_port_service.h"

#include <QAbstractButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

// A card of each 25-key keyboard and of the pad controller opens its editor, which loads from the device; its back control
// returns to the list and releases the port.
TEST(KeyboardFromHome, EachCardOpensItsEditorAndBackReleasesThePort)
{
    ShortTimings timings;
    FakeMidiPortService service;
    // One row per card: the port name the device attaches under, the model it emulates, and a
    // check by qobject_cast that the opened page has that model's concrete type.
    struct Case {
        const char* portName;
        KeyboardModel model;
        std::function<bool(QWidget*)> isItsPage;
    };
    const Case cases[] = {
        {"BRENK MIDI", KeyboardModel::Brenk, [](QWidget* w) { return qobject_cast<BrenkDesktopPage*>(w) != nullptr; }},
        {"MorvikPro", KeyboardModel::BrenkII, [](QWidget* w) { return qobject_cast<BrenkIIDesktopPage*>(w) != nullptr; }},
        {"Pellar", KeyboardModel::BrenkMini, [](QWidget* w) { return qobject_cast<BrenkMiniDesktopPage*>(w) != nullptr; }},
        {"ZARN-PAD", EditorPlace::ZarnPad, [](QWidget* w) { return qobject_cast<ZarnPadDesktopPage*>(w) != nullptr; }},
    };
    // The devices stay owned here until the test ends, so each one keeps answering on its port
    // while the app runs.
    std::vector<std::unique_ptr<EmulatedDevice>> devices;
    for (const Case& c : cases) {
        devices.push_back(std::make_unique<EmulatedDevice>(QStringLiteral("X_2")));
        configureEmulatedModel(*devices.back(), c.model);
        devices.back()->attach(service, c.portName);
    }
    DesktopApp app(service);
    showMainWindow(&app, "1.0.0");
    const auto cards = [&] { return app.findChildren<QAbstractButton*>(QStringLiteral("deviceCard")); };
    // The home list fills asynchronously, so the test waits for exactly one card per case before
    // clicking.
    ASSERT_TRUE(waitUntil([&] { return cards().size() == static_cast<qsizetype>(std::size(cases)); }));

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The cards are looked up anew on each turn instead of being kept, because the list is
        // waited on again after every return below.
        QTest::mouseClick(cards()[static_cast<int>(i)], Qt::LeftButton);
        // A depth of 2 is the home page plus the editor pushed on top of it.
        ASSERT_TRUE(waitUntil([&] { return app.pages()->depth() == 2; })) << cases[i].portName;
        auto* page = qobject_cast<EditorPageView*>(app.pages()->currentWidget());
        ASSERT_TRUE(page && cases[i].isItsPage(page)) << cases[i].portName;
        ASSERT_TRUE(waitUntil([&] { return !page->controller().loading(); })) << cases[i].portName;
        EXPECT_FALSE(page->controller().errorText());
        EXPECT_EQ(page->appBar()->subtitle(), "v2");
        QTest::mouseClick(page->appBar()->backButton(), Qt::LeftButton);
        // The return is complete only once the stack is back to the home page alone and the window
        // has its home size again.
        ASSERT_TRUE(waitUntil([&] { return app.pages()->depth() == 1 && app.size() == QSize(680, 440); }));
        ASSERT_TRUE(waitUntil([&] { return cards().size() == static_cast<qsizetype>(std::size(cases)); }));
    }
    // A count of 0 on every port shows that each editor let go of its connection when it was left.
    for (const auto& port : service.ports())
        EXPECT_EQ(service.connectCount(port.id), 0) << port.name.toStdString();
}

} // namespace
