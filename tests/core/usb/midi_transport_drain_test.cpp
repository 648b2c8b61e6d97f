/*
 * Tests MidiTransport::disposeWhenIdle through UsbConnect reads from an emulated device whose area
 * 4 holds 10, 11, 12. Reads queued before disposal are answered and one asked after ends null. The
 * port is released once the queue is done, at the read time-out if the device stalls, or at once
 * if nothing is queued.
 */
#include "core/usb/midi_transport.h"
#include "core/usb/usb_connect.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/fake_midi_port_service.h"

#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

using Result = std::optional<std::optional<Bytes>>; // empty while the read runs

// Reads one byte of area 4 at `address`; a null inner value means the read failed.
QCoro::Task<void> readInto(UsbConnect* conn, long long address, Result* out)
{
    out->emplace(co_await conn->flashRead(4, address, 1));
}

class TransportDrain : public ::testing::Test {
protected:
    TransportDrain() : device("DEV_1")
    {
        device.addArea(4, Bytes{10, 11, 12});
        portId = device.attach(service, "DEV");
        await(transport.connect({portId, "DEV"}));
    }

    // Declared first, so it is built before and destroyed after the other members.
    ShortTimings timings;
    FakeMidiPortService service;
    EmulatedDevice device;
    QString portId;
    MidiTransport transport{service};
    UsbConnect conn{transport};
};

TEST_F(TransportDrain, AnswersWhatWasQueuedRefusesNewRequestsThenLetsThePortGo)
{
    Result first, second, late;
    readInto(&conn, 0, &first);
    readInto(&conn, 1, &second);
    transport.disposeWhenIdle();
    readInto(&conn, 2, &late);
    ASSERT_TRUE(waitUntil([&] { return first && second && late; }));
    EXPECT_EQ(*first, Bytes{10});
    EXPECT_EQ(*second, Bytes{11});
    EXPECT_FALSE(*late) << "nothing new is accepted";
    ASSERT_TRUE(waitUntil([&] { return service.connectCount(portId) == 0; }));
    // Only the two reads queued before disposal reached the device.
    EXPECT_EQ(device.log().size(), 2u);
}

TEST_F(TransportDrain, EndsAtTheRequestsTimeOutWhenTheDeviceNeverAnswers)
{
    // The read time-out is cut to 50 ms, while the wait allows 10 s for the stalled read to end.
    timing().read = Millis{50};
    device.stallIf = [](const EmulatedDevice::Request&) { return true; };
    Result held;
    readInto(&conn, 0, &held);
    transport.disposeWhenIdle();
    ASSERT_TRUE(waitUntil([&] { return held.has_value(); }, 10000));
    EXPECT_FALSE(*held);
    EXPECT_EQ(service.connectCount(portId), 0);
}

TEST_F(TransportDrain, WithNothingQueuedItLetsGoAtOnce)
{
    transport.disposeWhenIdle();
    EXPECT_EQ(service.connectCount(portId), 0);
}

} // namespace
