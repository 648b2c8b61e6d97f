// The pad calibration dialog over the page that opens it, against the emulated controller: what
// it shows of the device's levels, and what a choice writes and commits.

#include "desktop/widgets/pad_calibration.h"

#include "desktop/pages/dovrel/dovrel_page_controller.h"
#include "desktop/pages/keyboard/keyboard_controllers.h"
#include "desktop/pages/pads/pad_controllers.h"
#include "desktop/pages/editor_page_view.h"
#include "desktop/widgets/app_bar.h"
#include "desktop/widgets/floating_notice.h"
#include "desktop/widgets/modal_dialog.h"
#include "support/page_harness.h"
#include "support/page_probe.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <algorithm>
#include <numeric>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

using Request = EmulatedDevice::Request;

constexpr int writeCommand = 0x22, readCommand = 0x23;

// A page of that model (its port's name, as a home page card opens it), loaded, with the
// dialog opened from it.
class CalibrationPage : public PageHarness<EditorPageView> {
public:
    explicit CalibrationPage(const char* model) : PageHarness(QStringLiteral("%1_3").arg(model))
    {
        configure(QString::fromLatin1(model));
        attach(QString::fromLatin1(model));
    }

    void storeValue(int pad, int value, int base)
    {
        device.setBytes(3, base + 10 * pad,
                        {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)});
    }

    // Opens the page and its dialog and waits for the dialog's read.
    void openDialog()
    {
        ASSERT_TRUE(openRouted());
        device.clearLog();
        page->calibrate();
        ASSERT_TRUE(waitUntil([&] { return content() && !loading(); }));
    }

    QWidget* content()
    {
        const auto dialogs = ModalDialog::openDialogs(&window);
        return dialogs.isEmpty() ? nullptr : dialogs.back()->content();
    }
    bool loading()
    {
        const auto* grid = content()->findChild<QWidget*>("calibrationGrid");
        const auto* error = content()->findChild<QLabel*>("calibrationError");
        return !(grid && grid->isVisible()) && !(error && error->isVisible());
    }
    QComboBox* padCombo(int pad) { return content()->findChild<QComboBox*>(QStringLiteral("pad%1").arg(pad)); }
    // As the user does: the list shows the item, then reports the choice.
    void choose(int pad, int level)
    {
        padCombo(pad)->setCurrentIndex(level);
        emit padCombo(pad)->activated(level);
    }
    QLabel* status() { return content()->findChild<QLabel*>("calibrationStatus"); }
    // Closes the dialog with its cross, through the window.
    void closeDialog()
    {
        ModalDialog* dialog = ModalDialog::openDialogs(&window).back();
        QPointer<ModalDialog> open(dialog);
        clickThroughWindow(content()->findChild<QToolButton*>("calibrationClose"));
        EXPECT_TRUE(waitUntil([&] { return !open || !open->isVisible(); }));
    }
    std::vector<Request> levelWrites() const
    {
        std::vector<Request> out;
        for (const Request& r : writes())
            if (r.area == 3)
                out.push_back(r);
        return out;
    }
};

TEST(PadCalibrationDialog, ShowsEachPadsLevelAndClosingWritesNothing)
{
    CalibrationPage h("BRENK");
    const int values[] = {0, 149, 150, 750, 800, 250, 350, 450};
    for (int pad = 0; pad < 8; ++pad)
        h.storeValue(pad, values[pad], 8);
    h.openDialog();
    ASSERT_EQ(h.device.log().size(), 1u);
    const Request& read = h.device.log()[0];
    EXPECT_EQ(read.command, readCommand);
    EXPECT_EQ(read.area, 3);
    EXPECT_EQ(read.address, 8);
    EXPECT_EQ(read.length, 80);
    const char* shown[] = {"Level 1", "Level 1", "Level 2", "Level 8", "Level 8", "Level 3", "Level 4", "Level 5"};
    for (int pad = 0; pad < 8; ++pad)
        EXPECT_EQ(h.padCombo(pad)->currentText(), QString::fromLatin1(shown[pad])) << pad;
    EXPECT_EQ(h.content()->findChild<QWidget*>("calibrationGrid")->width(), 4 * 96 + 3 * 12);

    h.closeDialog();
    drainEvents();
    EXPECT_EQ(h.device.log().size(), 1u) << "closing writes nothing";
}

TEST(PadCalibrationDialog, GridFollowsTheProfilesOrder)
{
    CalibrationPage h("ZARN-PAD");
    h.openDialog();
    EXPECT_EQ(h.device.log()[0].address, 0);
    EXPECT_EQ(h.device.log()[0].length, 160);
    auto* layout = qobject_cast<QGridLayout*>(h.content()->findChild<QWidget*>("calibrationGrid")->layout());
    ASSERT_NE(layout, nullptr);
    const auto tileText = [&](int row, int column) {
        return layout->itemAtPosition(row, column)->widget()->findChild<QLabel*>()->text();
    };
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(tileText(0, column), QStringLiteral("PAD %1").arg(13 + column));
        EXPECT_EQ(tileText(3, column), QStringLiteral("PAD %1").arg(1 + column));
    }
    EXPECT_EQ(layout->itemAtPosition(0, 0)->widget()->size(), QSize(96, 92));
}

// Through the window: the app bar's button, the pad's list, the close cross.
TEST(PadCalibrationDialog, ChoosingALevelWritesItsValueAndCommits)
{
    CalibrationPage h("BRENKII"); // base address 8
    ASSERT_TRUE(h.openRouted());
    clickThroughWindow(h.page->calibrationButton());
    ASSERT_TRUE(waitUntil([&] { return h.content() && !h.loading(); }));
    h.device.clearLog();
    chooseThroughWindow(h.padCombo(5), 2); // "Level 3" on the tile "PAD 6"
    ASSERT_TRUE(waitUntil([&] { return h.device.log().size() == 2u && !h.page->controller().busy(); }));
    const Request& write = h.device.log()[0];
    EXPECT_EQ(write.command, writeCommand);
    EXPECT_EQ(write.area, 3);
    EXPECT_EQ(write.address, 58);
    EXPECT_EQ(write.data, (Bytes{0xFA, 0x00}));
    const Request& commit = h.device.log()[1];
    EXPECT_EQ(commit.command, writeCommand);
    EXPECT_EQ(commit.area, 3);
    EXPECT_EQ(commit.length, 0);
    EXPECT_EQ(h.device.committed(3)[58], 0xFA);
    EXPECT_EQ(h.padCombo(5)->currentText(), "Level 3");
    EXPECT_EQ(floatingNoticeText(&h.window), "");
    EXPECT_FALSE(h.status()->isVisible());
    h.closeDialog();
}

// The device refuses the write, or the commit: the page says so, and so does the dialog for as
// long as it is open; the chosen level stays, and a later choice that works clears it.
TEST(PadCalibrationDialog, AFailedWriteOrCommitIsShownOverTheOpenDialog)
{
    struct Case {
        const char* what;
        std::function<bool(const EmulatedDevice::Request&)> refused;
    };
    const Case cases[] = {
        {"the write", [](const EmulatedDevice::Request& r) { return r.length > 0; }},
        {"the commit", [](const EmulatedDevice::Request& r) { return r.length == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CalibrationPage h("BRENK");
        h.openDialog();
        bool refusing = true;
        bool held = false;
        h.device.stallIf = [&](const EmulatedDevice::Request& r) {
            if (!refusing || r.command != writeCommand || !c.refused(r))
                return false;
            held = true;
            return true;
        };
        h.choose(1, 6);
        ASSERT_TRUE(waitUntil([&] { return held; }));
        EXPECT_TRUE(h.page->controller().rewritingDevice());
        h.device.refuseHeld();
        ASSERT_TRUE(waitUntil([&] { return floatingNoticeText(&h.window) == "Write failed"; }));
        EXPECT_TRUE(waitUntil([&] { return !h.page->controller().rewritingDevice(); })) << "the page is let go";
        EXPECT_TRUE(h.page->appBar()->backButton()->isEnabled());
        EXPECT_TRUE(h.status()->isVisible());
        EXPECT_EQ(h.status()->text(), "Write failed");
        EXPECT_EQ(h.padCombo(1)->currentText(), "Level 7") << "the chosen level stays";
        EXPECT_EQ(h.levelWrites().size(), 2u) << "the write and its commit, each once";

        refusing = false;
        h.choose(1, 5);
        EXPECT_TRUE(waitUntil([&] { return !h.status()->isVisible(); })) << "a later store that worked clears it";
    }
}

TEST(PadCalibrationDialog, AShortReadShowsTheErrorInsteadOfAGrid)
{
    CalibrationPage h("BRENK");
    ASSERT_TRUE(h.openRouted());
    h.device.faults.shortReply = true;
    h.page->calibrate();
    ASSERT_TRUE(waitUntil([&] { return h.content() && !h.loading(); }));
    auto* error = h.content()->findChild<QLabel*>("calibrationError");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), "Failed to read calibration data");
    EXPECT_FALSE(h.content()->findChild<QWidget*>("calibrationGrid")->isVisible());
}

// The part of the widget that shows in its window, in the window's coordinates: what every
// parent leaves showing (a scroll area's viewport cuts its content).
QRect shownInWindow(const QWidget* widget)
{
    const QWidget* window = widget->window();
    QRect shown(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget* parent = widget->parentWidget(); parent && parent != window; parent = parent->parentWidget())
        shown &= QRect(parent->mapTo(window, QPoint(0, 0)), parent->size());
    return shown;
}

// The small pads' windows are lower than their four rows of tiles: the tiles scroll, the header
// with its close cross keeps its place and stays whole.
TEST(PadCalibrationDialog, InALowWindowTheTilesScrollAndTheHeaderStays)
{
    for (const char* model : {"ZARN-PAD POCKET", "NIMBOPAD MINI"}) {
        SCOPED_TRACE(model);
        CalibrationPage h(model);
        h.openDialog();
        ASSERT_EQ(h.window.size(), QSize(1100, 520));
        h.waitForLayout();
        const auto* cross = h.content()->findChild<QToolButton*>("calibrationClose");
        const QRect header = shownInWindow(cross);
        EXPECT_EQ(header.size(), cross->size()) << "the cross shows whole";
        const auto tiles = h.content()->findChildren<QWidget*>("calibrationTile");
        ASSERT_FALSE(tiles.isEmpty());
        QWidget* lowest = *std::max_element(tiles.begin(), tiles.end(), [](QWidget* a, QWidget* b) {
            return a->mapTo(a->window(), QPoint(0, 0)).y() < b->mapTo(b->window(), QPoint(0, 0)).y();
        });
        ASSERT_LT(shownInWindow(lowest).height(), lowest->height()) << "the last row is out of sight at first";

        // Scrolled as the user scrolls to it, by whichever areas hold it.
        std::vector<QScrollArea*> areas;
        for (QWidget* parent = lowest->parentWidget(); parent; parent = parent->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(parent)) {
                area->ensureWidgetVisible(lowest, 0, 0);
                areas.push_back(area);
            }
        ASSERT_FALSE(areas.empty());
        EXPECT_EQ(areas.front()->viewport()->width(), areas.front()->widget()->width())
            << "the scroll bar sits beside the tiles, with no empty room next to them";
        EXPECT_EQ(shownInWindow(lowest).size(), lowest->size()) << "the last row can be reached";
        EXPECT_EQ(shownInWindow(cross), header) << "the header keeps its place";
        h.closeDialog();
    }
}

// Each model calibrates with its own profile, or has none; each profile's grid shows every one of
// its pads once.
TEST(PadCalibrationProfiles, EachModelsProfileShowsEachPadOnce)
{
    const std::pair<EditorModel (*)(), const char*> models[] = {
        {brenkModel, "BRENK"},        {brenkIIModel, "BRENK_II"},         {brenkMiniModel, nullptr},
        {zarnPadModel, "ZARN_PAD"},   {zarnPadMinModel, "BRK_PAD_POCKET"}, {nimboPadMinModel, "BRK_PAD_POCKET"},
        {zarnMixerModel, nullptr},    {dovrelModel, "DOVREL"},
    };
    for (const auto& [model, name] : models) {
        const std::optional<PadCalibrationConfig> profile = model().calibration;
        SCOPED_TRACE(name ? name : "none");
        ASSERT_EQ(profile.has_value(), name != nullptr);
        if (!profile)
            continue;
        EXPECT_EQ(profile->name, QString::fromLatin1(name));
        std::vector<int> shown = profile->order;
        std::sort(shown.begin(), shown.end());
        std::vector<int> pads(static_cast<std::size_t>(profile->padCount));
        std::iota(pads.begin(), pads.end(), 0);
        EXPECT_EQ(shown, pads);
        EXPECT_EQ(profile->rows * profile->columns, profile->padCount);
    }
}

} // namespace
