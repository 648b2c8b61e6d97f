#include "desktop/pages/railed_dashboard.h"

#include "desktop/widgets/midi_monitor.h"
#include "support/async.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace quirrel;

namespace {

// A long section and a short one: switching between them changes the rows' height across the
// panel's, and the rows keep their width, the scroll bar its place, greyed with nothing to scroll.
TEST(RailedDashboard, RowsKeepTheirWidthWhetherTheyScrollOrFit)
{
    MidiMonitorModel monitor;
    RailedDashboard* dashboard = nullptr;
    const auto body = [](RowColumn::Pass& rows, int section) {
        const int count = section == 0 ? 30 : 2;
        for (int i = 0; i < count; ++i)
            rows.dropdown().bind(QStringLiteral("Row %1").arg(i), 0, {{0, QStringLiteral("zero")}}, {});
    };
    QWidget window;
    dashboard = new RailedDashboard({QStringLiteral("Long"), QStringLiteral("Short")}, monitor, body,
                                    [&] { dashboard->apply(); });
    (new QVBoxLayout(&window))->addWidget(dashboard);
    window.resize(800, 500);
    window.show();
    QScrollBar* bar = dashboard->scrollArea()->verticalScrollBar();

    dashboard->setSection(0);
    ASSERT_TRUE(test::waitUntil([&] { return bar->maximum() > 0; }));
    EXPECT_TRUE(bar->isEnabled());
    QCoreApplication::processEvents();
    const int scrollingWidth = dashboard->rows()->width();

    dashboard->setSection(1);
    ASSERT_TRUE(test::waitUntil([&] { return bar->maximum() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(dashboard->rows()->width(), scrollingWidth);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(bar->isEnabled()) << "nothing to scroll";
}

} // namespace
