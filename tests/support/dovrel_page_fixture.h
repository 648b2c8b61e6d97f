#pragma once

// The Dovrel page over its emulated keyboard (preset 3 chosen), in a shown window; polls run only
// where a test runs them.

#include "desktop/pages/dovrel/dovrel_desktop_page.h"
#include "support/page_harness.h"
#include "support/page_probe.h"

#include <gtest/gtest.h>

namespace quirrel::test {

class DovrelPageFixture : public ::testing::Test, public PageHarness<DovrelDesktopPage> {
protected:
    DovrelPageFixture() : PageHarness(QStringLiteral("DOVREL PRO_3"))
    {
        configure(QStringLiteral("DOVREL PRO"));
        device.ram(4)[0] = 2;
        attach(QStringLiteral("DOVREL PRO"));
    }

    void openPage() { ASSERT_TRUE(open(built(QStringLiteral("DOVREL Pro")))); }

    DovrelPageController& ctl() { return page->page(); }
    RowColumn& rows() { return *page->dashboard()->rows(); }
    QStringList shown() { return describeRows(rows()); }
    void section(int index) { ctl().selectSection(index); }
    // The writes the device has taken since the log was cleared, once n of them have come.
    std::vector<Request> writes(std::size_t n)
    {
        EXPECT_TRUE(waitWrites(n));
        return PageDevice::writes();
    }
};

} // namespace quirrel::test
