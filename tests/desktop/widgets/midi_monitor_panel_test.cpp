/*
 * Shows a monitor panel over a model and feeds it note lines. The test checks that the placeholder
 * goes away and that the list follows its newest line, even after the user scrolls up. It also
 * checks that the clear button empties the model and brings the placeholder back.
 */
#include "desktop/widgets/midi_monitor_panel.h"

#include "support/async.h"

#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

TEST(MidiMonitorPanel, WaitsThenFollowsTheNewestLine)
{
    MidiMonitorModel model;
    MidiMonitorPanel panel(model);
    panel.resize(320, 240);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_EQ(panel.title(), "MIDI MONITOR");
    EXPECT_EQ(panel.clearButton()->toolTip(), "Clear");
    EXPECT_TRUE(panel.showsPlaceholder());

    // Sixty lines overflow a 240 px tall panel, so the scroll bar gets a range.
    for (int i = 0; i < 60; ++i)
        model.onMidi({0x90, static_cast<std::uint8_t>(i), 0x40});
    EXPECT_FALSE(panel.showsPlaceholder());
    QScrollBar* bar = panel.listView()->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));

    bar->setValue(0); // the user scrolled up
    model.onMidi({0xC0, 0x01});
    EXPECT_TRUE(waitUntil([&] { return bar->value() == bar->maximum(); })) << "new lines jump to the end";

    panel.clearButton()->click();
    EXPECT_TRUE(model.isEmpty());
    EXPECT_TRUE(panel.showsPlaceholder());
}

} // namespace
