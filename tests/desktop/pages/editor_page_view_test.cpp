/*
 * Tests the shared editor page shell: which Save button and overflow menu it builds from a
 * PageBar, whether pressing Save commits on the emulated device, and where the calibration button
 * goes. CountingController records the bound actions it runs, in order. Shell configures an
 * emulated Brenk, attaches its port and opens the page over it. A commit is found by scanning the
 * device log for a zero-length write. The second test builds each model's page through the
 * registry and waits for loading to end before checking Save.
 */
#include "desktop/pages/editor_page_view.h"

#include "core/usb/sysex_codec.h"
#include "desktop/editor_registry.h"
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

// A Brenk's controller with two actions that count their runs.
class CountingController : public BrenkPageController {
public:
    using BrenkPageController::BrenkPageController;
    // Each action appends its name, so tests can compare both which actions ran and in what order.
    void first() { ran.push_back("first"); }
    void second() { ran.push_back("second"); }
    std::vector<QString> ran;
};

// The shared shell with a plain screen, over an emulated Brenk (which has a calibration profile).
class ShellPage : public PageView<CountingController> {
public:
    // Templated on the bar's owner so that Shell can also take a bar whose actions belong to
    // BlockEditorController.
    template <class Owner>
    ShellPage(std::unique_ptr<CountingController> controller, const PageBar<Owner>& bar)
        : PageView(std::move(controller), bar)
    {
    }

protected:
    // A bare label, so the checks see only what the shell adds around the screen.
    QWidget* createScreen() override { return new QLabel(QStringLiteral("screen")); }
    void applyScreen() override {}
};

// The model is configured before the port is attached, and the page is opened only after both.
struct Shell : PageHarness<ShellPage> {
    template <class Owner>
    explicit Shell(const PageBar<Owner>& bar) : PageHarness(QStringLiteral("BRENK_2"), {1000, 700})
    {
        configureEmulatedModel(device, KeyboardModel::Brenk);
        attach(QStringLiteral("BRENK"));
        open(new ShellPage(std::make_unique<CountingController>(service, MidiPort{portId, "BRENK"},
                                                             DesktopFilterDevice{"BRENK", {}}),
                           bar));
    }
};

// A commit is a write of no bytes.
bool hasCommit(const EmulatedDevice& device)
{
    // The whole log is scanned, so a zero-length write anywhere in it counts, wherever it falls.
    for (const auto& request : device.log())
        if (request.command == command::write && request.length == 0)
            return true;
    return false;
}

// Three bars are tried: one with no Save, one whose Save is a counting action, and one whose Save
// is the block controller's.
TEST(EditorPageShell, SaveIsNoneOrTheActionTheBarNames)
{
    {
        Shell shell(PageBar<CountingController>{});
        EXPECT_EQ(shell.page->saveButton(), nullptr);
        EXPECT_EQ(shell.page->menuButton(), nullptr) << "no menu without entries";
    }
    {
        PageBar<CountingController> bar;
        bar.save = &CountingController::first;
        Shell shell(bar);
        // The log is cleared so that only requests sent after the click are scanned.
        shell.device.clearLog();
        ASSERT_TRUE(shell.page->saveButton());
        shell.page->saveButton()->click();
        EXPECT_EQ(shell.page->page().ran, std::vector<QString>{"first"});
        // A write sent after the click arrives after anything the click sent.
        shell.page->controller().startWriteShowingFailure(4, 0, {0});
        // Once the later write is logged, anything the click sent is already there, so finding no
        // commit is a real result.
        ASSERT_TRUE(waitUntil([&] { return !shell.device.log().empty(); }));
        EXPECT_FALSE(hasCommit(shell.device)) << "the page's own Save commits nothing by itself";
    }
    {
        PageBar<BlockEditorController> bar;
        bar.save = &BlockEditorController::save;
        Shell shell(bar);
        shell.device.clearLog();
        shell.page->saveButton()->click();
        EXPECT_TRUE(waitUntil([&] { return hasCommit(shell.device); })) << "the block controller's Save commits";
    }
}

// Each model's page as the registry makes it: the block models' Save commits the user block, the
// foot models store every change at once and have none, the cabinet box has its own.
TEST(EditorPageShell, EachModelsSaveIsTheOneItsControllerHas)
{
    // Own pages have a Save button, but its click is not checked here.
    enum class Save { None, Commits, Own };
    const std::pair<const char*, Save> models[] = {
        {"BRENK", Save::Commits},         {"BRENKII", Save::Commits},       {"BRENKMini", Save::Commits},
        {"ZARN-PAD", Save::Commits},      {"ZARN-PAD POCKET", Save::Commits}, {"NIMBOPAD MINI", Save::Commits},
        {"ZARN-MIXER", Save::Commits},    {"DOVREL PRO", Save::Commits},    {"TREVAN", Save::None},
        {"TREVANPLUS", Save::None},       {"ORLUN", Save::Own},
    };
    for (const auto& [model, save] : models) {
        SCOPED_TRACE(model);
        // The window name is the model plus "_3", for example "ORLUN_3".
        PageWindow window(QStringLiteral("%1_3").arg(model), {1500, 900});
        configureEmulatedModel(window.device, QString::fromLatin1(model));
        window.attach(QString::fromLatin1(model));
        const auto row = matchDesktopDevice(QString::fromLatin1(model));
        ASSERT_TRUE(row);
        auto* page = qobject_cast<EditorPageView*>(editorFor(MidiPort{window.portId, model}, *row, window.service));
        ASSERT_TRUE(page);
        window.push(page);
        // Save is checked only after the controller has finished loading.
        ASSERT_TRUE(waitUntil([&] { return !page->controller().loading(); }));
        ASSERT_EQ(page->saveButton() != nullptr, save != Save::None);
        // Only Commits models go on to click Save and wait for a zero-length write.
        if (save != Save::Commits)
            continue;
        window.device.clearLog();
        page->saveButton()->click();
        EXPECT_TRUE(waitUntil([&] { return hasCommit(window.device); }));
    }
}

TEST(EditorPageShell, MenuEntriesRunTheirActionsAndTheCalibrationButtonGoesWhereThePageSays)
{
    PageBar<CountingController> bar;
    // The empty middle entry becomes the separator checked below.
    bar.menu = {{QStringLiteral("First"), &CountingController::first},
                {},
                {QStringLiteral("Second"), &CountingController::second}};
    bar.calibrationInBar = false;
    // With the monitor reset, the page is expected to have none.
    bar.monitor.reset();
    Shell shell(bar);

    const QList<QAction*> items = shell.page->menuButton()->menu()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_TRUE(items[1]->isSeparator());
    // The entries are triggered in reverse order, so "second" then "first" shows each entry runs
    // its own action rather than one picked by position.
    items[2]->trigger();
    items[0]->trigger();
    EXPECT_EQ(shell.page->page().ran, (std::vector<QString>{"second", "first"}));

    QToolButton* tune = shell.page->calibrationButton();
    ASSERT_TRUE(tune);
    // With calibrationInBar false, the button still exists but lies outside the app bar.
    EXPECT_FALSE(shell.page->appBar()->isAncestorOf(tune)) << "the page places it";
    EXPECT_EQ(shell.page->monitor(), nullptr);
}

} // namespace
