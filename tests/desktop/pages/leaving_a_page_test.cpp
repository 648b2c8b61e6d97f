// Leaving a page by Back while its writes are still on their way: what was started reaches the
// device once and is answered before the port closes; a write shown as failed never lands later.

#include "core/devices/orlun/orlun_data.h"
#include "desktop/pages/orlun/orlun_dashboard.h"
#include "desktop/pages/editor_page_view.h"
#include "desktop/pages/orlun/orlun_desktop_page.h"
#include "desktop/widgets/app_bar.h"
#include "desktop/widgets/editor_controls.h"
#include "desktop/widgets/floating_notice.h"
#include "desktop/widgets/row_column.h"
#include "support/async.h"
#include "support/orlun_memory.h"
#include "support/page_harness.h"
#include "support/page_probe.h"

#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <iterator>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;
using namespace quirrel::orlun;

namespace {

using Request = EmulatedDevice::Request;

class LeavingAPage : public testing::Test, public PageHarness<OrlunDesktopPage> {
protected:
    LeavingAPage() : PageHarness(QStringLiteral("ORLUN_6"))
    {
        memory = &configureOrlun(device);
        Bytes preset(editBufferSize, 0);
        preset[irEnableOffset] = 1; // the volume row shows with the cabinet on
        preset[volumeOffset] = 90;
        memory->setSlot(2, preset);
        memory->select(2);
        attach(QStringLiteral("ORLUN"));
    }

    void openAndFocusTheWindow()
    {
        ASSERT_TRUE(open(built(QStringLiteral("ORLUN"))));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    NumField* volumeField()
    {
        RowColumn& rows = *page->dashboard()->rows();
        for (int i = 0; i < rows.rowCount(); ++i)
            if (auto* row = qobject_cast<VolumeRow*>(rows.row(i)); row && !row->isHidden())
                return row->field();
        return nullptr;
    }

    // Types the value into the volume field, uncommitted.
    void type(const char* value)
    {
        NumField* field = volumeField();
        ASSERT_TRUE(field);
        clickThroughWindow(field);
        ASSERT_TRUE(field->hasFocus());
        field->selectAll();
        QTest::keyClicks(field, value);
    }

    std::size_t volumeWrites(std::uint8_t value) const
    {
        const auto& log = device.log();
        return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [value](const Request& r) {
            return r.command == 0x22 && r.address == volumeOffset && r.data == Bytes{value};
        }));
    }

    OrlunMemory* memory = nullptr;
};

// The press on Back commits the field: its write is queued on the port (held, as for a JACK
// period) when the page closes, and still reaches the device, once, followed by its refresh code,
// before the port is let go.
TEST_F(LeavingAPage, AValueTypedThenBackIsWrittenOnceBeforeThePortCloses)
{
    openAndFocusTheWindow();
    type("55");
    device.clearLog();
    service.holdOutput(portId, true);
    const QPointer<OrlunDesktopPage> leaving(page);
    clickThroughWindow(page->appBar()->backButton());
    ASSERT_TRUE(waitUntil([&] { return leaving.isNull(); })) << "Back closes the page";
    EXPECT_EQ(service.heldSends(portId), 1u) << "the commit's write waits in the port's queue";
    EXPECT_EQ(service.connectCount(portId), 1) << "the port stays open for it";

    service.holdOutput(portId, false);
    ASSERT_TRUE(waitUntil([&] { return service.connectCount(portId) == 0; })) << "then it is let go";
    EXPECT_EQ(volumeWrites(55), 1u);
    EXPECT_EQ(memory->editBuffer()[volumeOffset], 55);
    std::vector<Request> writes;
    std::copy_if(device.log().begin(), device.log().end(), std::back_inserter(writes),
                 [](const Request& r) { return r.command == 0x22; });
    ASSERT_EQ(writes.size(), 2u) << "the edit's own writes, and nothing else after the page has gone";
    EXPECT_EQ(writes[1].address, refreshAddress);
    EXPECT_EQ(writes[1].data, Bytes{3}) << "the volume's refresh code follows it";
}

// A write whose failure was shown is withdrawn: released later, its bytes never reach the device.
TEST_F(LeavingAPage, AWriteShownAsFailedIsNotAppliedWhenTheOutputIsReleased)
{
    openAndFocusTheWindow();
    const std::uint8_t before = memory->editBuffer()[volumeOffset];
    type("66");
    device.clearLog();
    service.holdOutput(portId, true);
    QTest::keyClick(volumeField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return floatingNoticeText(&window) == QStringLiteral("Write failed"); }))
        << "the write times out behind the held output";
    EXPECT_EQ(service.heldSends(portId), 1u) << "only the refresh after it waits";
    service.holdOutput(portId, false);
    ASSERT_TRUE(waitUntil([&] { return !device.log().empty(); }));
    drainEvents();
    EXPECT_EQ(volumeWrites(66), 0u);
    EXPECT_EQ(memory->editBuffer()[volumeOffset], before);
}

// Save is pressed while the page's poll waits for its read (held, as by a slow device), and the
// page is left by Back at once: the commit waits behind the read in the port's queue. The page
// is gone by then; what it started still reaches the device, once, before the port is let go.
TEST(LeavingAKeyboardPage, SaveThenBackWhileAPollReadIsHeldCommitsOnceBeforeThePortCloses)
{
    PageHarness<EditorPageView> h(QStringLiteral("BRENK_5"));
    h.configure(QStringLiteral("BRENK"));
    h.attach(QStringLiteral("BRENK"));
    ASSERT_TRUE(h.openRouted());
    timing().write = Millis{600000}; // only the device's answers end the wait
    bool held = false;
    h.device.stallIf = [&held](const Request& r) { return r.command == 0x23 && (held = true); };
    fire(timerOf(h.page->controller(), "pollTimer"));
    ASSERT_TRUE(waitUntil([&] { return held; }));
    const auto commits = [&] {
        return std::count_if(h.device.log().begin(), h.device.log().end(),
                             [](const Request& r) { return r.command == 0x22 && r.length == 0; });
    };

    clickThroughWindow(h.page->saveButton());
    const QPointer<EditorPageView> leaving(h.page);
    clickThroughWindow(h.page->appBar()->backButton());
    ASSERT_TRUE(waitUntil([&] { return leaving.isNull(); })) << "Back closes the page";
    EXPECT_EQ(commits(), 0) << "the commit waits behind the read";
    EXPECT_EQ(h.service.connectCount(h.portId), 1) << "the port stays open for it";

    h.device.stallIf = {};
    h.device.answerHeld();
    ASSERT_TRUE(waitUntil([&] { return h.service.connectCount(h.portId) == 0; })) << "then it is let go";
    EXPECT_EQ(commits(), 1);
}

} // namespace
