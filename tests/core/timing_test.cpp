/*
 * Pins the protocol's own durations: a default-built Durations is compared field by field against
 * its expected milliseconds, and each row's label names any field that differs.
 */
#include "core/timing.h"

#include <gtest/gtest.h>

using namespace quirrel;

namespace {

// Every other test shortens the durations; this pins the protocol's own values.
TEST(DurationsTest, DefaultsAreTheProtocolsValues)
{
    const Durations defaults;
    // One row per field, read from the defaults and paired with its expected value, so adding a
    // duration means adding a row here.
    const struct {
        const char* what;
        Millis actual;
        Millis expected;
    } cases[] = {
        {"identify", defaults.identify, Millis{1000}},
        {"read chunk", defaults.read, Millis{2000}},
        {"write", defaults.write, Millis{10000}},
        {"erase", defaults.erase, Millis{30000}},
        {"probe identify", defaults.probeIdentify, Millis{700}},
        {"minimum scan", defaults.minScan, Millis{1000}},
        {"port poll", defaults.portPoll, Millis{2000}},
        {"setup debounce", defaults.setupDebounce, Millis{500}},
        {"page poll", defaults.pagePoll, Millis{1000}},
        {"notice", defaults.notice, Millis{3000}},
        {"combination refused notice", defaults.comboRefusalNotice, Millis{4000}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual.count(), c.expected.count()) << c.what;
}

} // namespace
