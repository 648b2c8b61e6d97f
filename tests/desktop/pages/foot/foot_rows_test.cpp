// The rows the foot pages describe at every rebuild: a poll keeps their widgets, and a bank editor
// belongs to one record and one function.

#include "desktop/pages/foot/trevan_desktop_page.h"
#include "desktop/pages/foot/trevan_plus_desktop_page.h"
#include "support/async.h"
#include "support/foot_page_harness.h"
#include "support/page_poll.h"
#include "support/page_probe.h"

#include <QComboBox>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

// Builds a zero-filled image of the given size and sets each listed offset to its value, narrowed
// to one byte.
Bytes imageWith(int size, std::initializer_list<std::pair<int, int>> bytes)
{
    Bytes image(static_cast<std::size_t>(size), 0);
    for (auto [at, value] : bytes)
        image[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(value);
    return image;
}

TEST(FootRows, APollKeepsTheSlotCardsAndShowsTheDevicesValues)
{
    using L = TrevanLayout;
    // Mode 7 is stored so that the page opens on the settings that hold the slot boxes and the
    // channel row read below.
    Harness<TrevanDesktopPage> h("TREVAN", imageWith(L::imageSize, {{L::mode, 7}}));
    // The widgets are captured only after the first load ends, so the pointers compared after the
    // poll belong to the built page.
    ASSERT_TRUE(waitUntil([&] { return !h.page->controller().loading(); }));
    QComboBox* box = h.page->slotBox(2);
    DropdownRow* channel = h.page->channelRow();
    h.device.setBytes(4, L::slotAt(2), {7});
    // The channel is stored counting from zero, so the 3 written here is expected to show as
    // "Channel 4".
    h.device.setBytes(4, L::sendChannel, {3});
    // The poll reads the changed bytes back through the controller, and the wait covers the redraw
    // that follows it.
    ASSERT_TRUE(pollOnce(h.page->controller()));
    ASSERT_TRUE(waitUntil([&] { return h.page->slotBox(2)->currentIndex() == 7; }));
    EXPECT_EQ(h.page->slotBox(2), box) << "the same card, so an open list stays open";
    EXPECT_EQ(h.page->channelRow(), channel);
    EXPECT_EQ(channel->shownText(), "Channel 4");
}

TEST(FootRows, AnotherFunctionAndBackGivesAFreshMidiEditor)
{
    using L = TrevanPlusLayout;
    Harness<TrevanPlusDesktopPage> h("TREVANPLUS",
                                     imageWith(L::imageSize, {{L::mode, 11}}), "_12");
    ASSERT_TRUE(waitUntil([&] { return h.page->mixMidiEditor() != nullptr; }));
    BankEditor* first = h.page->mixMidiEditor();
    // Only the two-bank working mode shows the toggle's second chip, which is needed to move the
    // editor to bank B.
    chooseIn(first->workingModeBox(), "Press / release (2 banks)");
    ASSERT_TRUE(waitUntil([&] { return first->groupToggle()->chip(1)->isVisible(); }));
    clickThroughWindow(first->groupToggle()->chip(1));
    ASSERT_EQ(first->group(), 1);

    // Choosing another function drops the editor, so choosing Custom Midi again must build a new
    // one that starts on bank A, not one that keeps bank B.
    chooseIn(h.page->functionBox(), "Tuner");
    ASSERT_TRUE(waitUntil([&] { return h.page->tunerRow()->isVisible(); }));
    EXPECT_FALSE(h.page->mixMidiEditor());
    chooseIn(h.page->functionBox(), "Custom Midi");
    ASSERT_TRUE(waitUntil([&] { return h.page->mixMidiEditor() != nullptr; }));
    EXPECT_NE(h.page->mixMidiEditor(), first);
    EXPECT_EQ(h.page->mixMidiEditor()->group(), 0) << "it starts on its first bank";
}

} // namespace
