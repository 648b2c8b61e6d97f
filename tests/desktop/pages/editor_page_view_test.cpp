#include "desktop/pages/editor_page_view.h"

#include "core/usb/sysex_codec.h"
#include "desktop/navigation.h"
#include "desktop/pages/keyboard/keyboard_controllers.h"
#include "desktop/widgets/app_bar.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/emulated_models.h"
#include "support/fake_midi_port_service.h"
#include "support/page_harness.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

// The shared shell with a plain screen, over an emulated BrenkMini.
class ShellPage : public EditorPageView {
public:
    ShellPage(std::unique_ptr<EditorPageController> controller, PageBar bar)
        : EditorPageView(std::move(controller), std::move(bar))
    {
    }

protected:
    QWidget* createScreen() override { return new QLabel(QStringLiteral("screen")); }
    void applyScreen() override {}
};

struct Shell : PageHarness<ShellPage> {
    explicit Shell(PageBar bar) : PageHarness(QStringLiteral("BRENKMini_2"), {1000, 700})
    {
        configureEmulatedModel(device, KeyboardModel::BrenkMini);
        attach(QStringLiteral("BRENKMINI"));
        open(new ShellPage(std::make_unique<BrenkMiniPageController>(service, MidiPort{portId, "BRENKMINI"},
                                                                      DesktopFilterDevice{"BRENKMini", {}}),
                           std::move(bar)));
    }
};

// A commit is a write of no bytes.
bool hasCommit(const EmulatedDevice& device)
{
    for (const auto& request : device.log())
        if (request.command == command::write && request.length == 0)
            return true;
    return false;
}

TEST(EditorPageShell, SaveIsNoneTheCommitOrThePagesOwn)
{
    {
        PageBar bar;
        bar.save = PageBar::Save::None;
        Shell shell(bar);
        EXPECT_EQ(shell.page->saveButton(), nullptr);
        EXPECT_EQ(shell.page->menuButton(), nullptr) << "no menu without entries";
    }
    {
        int own = 0;
        PageBar bar;
        bar.save = PageBar::Save::Own;
        bar.saveAction = [&own](EditorPageController&) { ++own; };
        Shell shell(bar);
        shell.device.clearLog();
        ASSERT_TRUE(shell.page->saveButton());
        shell.page->saveButton()->click();
        EXPECT_EQ(own, 1);
        // A write sent after the click arrives after anything the click sent.
        shell.page->controller().write(4, 0, {0});
        ASSERT_TRUE(waitUntil([&] { return !shell.device.log().empty(); }));
        EXPECT_FALSE(hasCommit(shell.device)) << "the page's own Save commits nothing by itself";
    }
    {
        Shell shell(PageBar{});
        shell.device.clearLog();
        shell.page->saveButton()->click();
        EXPECT_TRUE(waitUntil([&] { return hasCommit(shell.device); })) << "the default Save commits";
    }
}

TEST(EditorPageShell, MenuEntriesRunTheirActionsAndTheCalibrationButtonGoesWhereThePageSays)
{
    std::vector<QString> ran;
    PageBar bar;
    bar.menu = {{QStringLiteral("First"), [&ran](EditorPageController&) { ran.push_back("first"); }},
                {},
                {QStringLiteral("Second"), [&ran](EditorPageController&) { ran.push_back("second"); }}};
    bar.calibration = pad_profiles::BRENK;
    bar.calibrationInBar = false;
    bar.monitor.reset();
    Shell shell(bar);

    const QList<QAction*> items = shell.page->menuButton()->menu()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_TRUE(items[1]->isSeparator());
    items[2]->trigger();
    items[0]->trigger();
    EXPECT_EQ(ran, (std::vector<QString>{"second", "first"}));

    QToolButton* tune = shell.page->calibrationButton();
    ASSERT_TRUE(tune);
    EXPECT_FALSE(shell.page->appBar()->isAncestorOf(tune)) << "the page places it";
    EXPECT_EQ(shell.page->monitor(), nullptr);
}

} // namespace
