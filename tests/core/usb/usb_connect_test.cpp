/*
 * Drives UsbConnect over a MidiTransport that reaches an EmulatedDevice through
 * FakeMidiPortService. It checks chunked flash reads and writes, commit and erase, and what
 * misbehaving or scripted replies yield. The device's request log shows how many chunks were sent,
 * with what command, address and length. Members are built in declaration order, so the service
 * exists before the device attaches to it and the transport is connected before a test body runs.
 */
#include "core/usb/usb_connect.h"

#include "core/usb/midi_transport.h"
#include "core/usb/sysex_codec.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/fake_midi_port_service.h"

#include <gtest/gtest.h>

#include <QTimer>

using namespace quirrel;
using namespace quirrel::test;

namespace {

class UsbConnectTest : public ::testing::Test {
protected:
    // The identity text "BRENK_7" is what queryNameAndVersion later reads back as name BRENK,
    // version 7.
    UsbConnectTest() : device("BRENK_7")
    {
        device.addArea(5, 4096);
        // i * 7 wraps modulo 256 (i = 37 gives 3), so neighbouring bytes differ and a chunk taken
        // from a nearby wrong address shows in the comparison.
        for (std::size_t i = 0; i < 4096; ++i)
            device.ram(5)[i] = static_cast<std::uint8_t>(i * 7);
        const QString id = device.attach(service, "BRENK");
        await(transport.connect({id, "BRENK"}));
    }

    ShortTimings timings;
    FakeMidiPortService service;
    EmulatedDevice device;
    MidiTransport transport{service};
    UsbConnect conn{transport};
};

TEST_F(UsbConnectTest, ReadsInChunksOf1009)
{
    const auto bytes = await(conn.flashRead(5, 100, 2500));
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, device.bytes(5, 100, 2500));
    ASSERT_EQ(device.log().size(), 3u);
    // 2500 bytes from address 100: 1009 at 100, 1009 at 1109, and the 2500 − 2018 = 482 left at
    // 2118.
    const std::pair<long long, long long> expected[] = {{100, 1009}, {1109, 1009}, {2118, 482}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(device.log()[i].command, 0x23);
        EXPECT_EQ(device.log()[i].address, expected[i].first);
        EXPECT_EQ(device.log()[i].length, expected[i].second);
    }
    // A zero-length read yields an empty value, not a failure.
    EXPECT_EQ(await(conn.flashRead(5, 0, 0)), Bytes{});
    EXPECT_EQ(device.log().size(), 3u) << "an empty read sends nothing";
}

// A page that closes while a chunk's answer is on its way takes its link with it: the read or
// write that resumes afterwards ends without touching the freed link or sending more.
TEST_F(UsbConnectTest, ALinkFreedBetweenChunksEndsTheLongReadOrWrite)
{
    // Holds a transport and its UsbConnect together so one reset frees both; conn is declared
    // second, so it is destroyed before the transport it refers to.
    struct Link {
        explicit Link(MidiPortService& ports) : transport(ports) {}
        MidiTransport transport;
        UsbConnect conn{transport};
    };
    for (const bool reading : {true, false}) {
        SCOPED_TRACE(reading ? "read" : "write");
        auto link = std::make_unique<Link>(service);
        await(link->transport.connect({transport.device()->id, "BRENK"}));
        device.clearLog();
        // The first answer arrives; the link is freed before its waiter resumes.
        MidiTransport* transport = &link->transport;
        QObject::connect(transport, &MidiTransport::rawMidiReceived, [&link, transport] {
            // The reset is posted with zero delay rather than done in the slot, so the transport
            // is destroyed after its signal has returned.
            QTimer::singleShot(0, transport, [&link] { link.reset(); });
        });
        std::optional<bool> ended;
        const auto run = [](UsbConnect& conn, bool reading, std::optional<bool>& ended) -> QCoro::Task<void> {
            if (reading) {
                const auto bytes = co_await conn.flashRead(5, 0, 2500);
                ended = bytes.has_value();
            } else {
                const bool ok = co_await conn.flashWrite(5, 0, Bytes(2500, 1));
                ended = ok;
            }
        };
        // The task is started, not awaited; the test waits on ended instead, which only the
        // coroutine's end sets.
        run(link->conn, reading, ended);
        ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }));
        EXPECT_FALSE(*ended);
        // 2500 bytes need more than one chunk in either direction, so a single logged request
        // shows the loop stopped after the first.
        EXPECT_EQ(device.log().size(), 1u) << "nothing more is sent";
    }
}

TEST_F(UsbConnectTest, WritesInChunksOf1024AndStopsAtTheFirstFailure)
{
    Bytes data(2500);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(255 - i % 256);
    EXPECT_TRUE(await(conn.flashWrite(5, 10, data)));
    EXPECT_EQ(device.bytes(5, 10, 2500), data);
    ASSERT_EQ(device.log().size(), 3u);
    // Write chunks are 1024 bytes: at 10, 1034 and 2058, the last holding 2500 − 2048 = 452.
    EXPECT_EQ(device.log()[1].address, 10 + 1024);
    EXPECT_EQ(device.log()[2].length, 452);

    device.clearLog();
    // Counted from the device's writes so far, the second chunk of the next call is the one that
    // fails.
    device.faults.failWriteNumber = device.writeCount() + 2;
    EXPECT_FALSE(await(conn.flashWrite(5, 0, data)));
    EXPECT_EQ(device.log().size(), 2u) << "no third chunk after a failed second";
    // An empty write succeeds without sending anything, as the unchanged log shows.
    EXPECT_TRUE(await(conn.flashWrite(5, 0, {})));
    EXPECT_EQ(device.log().size(), 2u);
}

TEST_F(UsbConnectTest, CommitCopiesRamToCommitted)
{
    device.ram(5)[3] = 0xAB;
    EXPECT_NE(device.committed(5)[3], 0xAB);
    EXPECT_TRUE(await(conn.flashSave0(5)));
    EXPECT_EQ(device.committed(5)[3], 0xAB);
    device.faults.refuse = true;
    EXPECT_FALSE(await(conn.flashSave0(5)));
    EXPECT_FALSE(await(conn.flashErase(0x1000)));
}

TEST_F(UsbConnectTest, MisbehavingDevicesGiveNullOrFalse)
{
    struct Case {
        const char* what;
        EmulatedDevice::Faults faults;
        bool writeOk;    // write replies carry no echo or checksum test
        bool identifyOk; // identify has no echo and no status
    };
    const Case cases[] = {
        {"silent", {.silent = true}, false, false},
        {"refuses", {.refuse = true}, false, true},
        {"wrong checksum", {.badChecksum = true}, true, false},
        {"wrong echo", {.wrongEcho = true}, true, true},
        {"short reply", {.shortReply = true}, false, false},
    };
    for (const Case& c : cases) {
        // Faults are replaced whole, so each case has only its own fault set; the same connection
        // serves all cases, so each later case also shows that an earlier failure left it usable.
        device.faults = c.faults;
        EXPECT_FALSE(await(conn.flashRead(5, 0, 16)).has_value()) << c.what;
        EXPECT_EQ(await(conn.flashWrite(5, 0, {1, 2})), c.writeOk) << c.what;
        EXPECT_EQ(await(conn.queryNameAndVersion()).has_value(), c.identifyOk) << c.what;
    }
}

TEST_F(UsbConnectTest, ForeignSysexBeforeTheReplyIsNotTakenForIt)
{
    // The device first sends a SysEx that is not the reply; the identity must still come from the
    // real reply.
    device.faults.foreignFirst = true;
    const auto identity = await(conn.queryNameAndVersion());
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->name, "BRENK");
    EXPECT_EQ(identity->version, 7);
    EXPECT_EQ(identity->toString(), "BRENK (v7)");
}

// Replies scripted byte for byte, for the reply tests that an emulator would not produce.
class ScriptedReplyTest : public ::testing::Test {
protected:
    ScriptedReplyTest()
    {
        // Answers any message sent with the current script encoded by toMidi, and stays silent
        // while the script is empty; id is read through this, so the handler sees the value
        // addPort returned.
        id = service.addPort("DEV", [this](const Bytes&) {
            if (!script.empty())
                service.deliver(id, SysexCodec::toMidi(script));
        });
        await(transport.connect({id, "DEV"}));
    }

    ShortTimings timings;
    FakeMidiPortService service;
    QString id;
    Bytes script;
    MidiTransport transport{service};
    UsbConnect conn{transport};
};

TEST_F(ScriptedReplyTest, WriteReplies)
{
    const std::pair<Bytes, bool> cases[] = {
        {{0x00, 0x59, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF}, true},
        {{0x00, 0x59, 0x00, 0x01, 0x00, 0x00, 0x01, 0xFE}, false},
        {{0x00, 0x59, 0x22, 0x01, 0x00, 0x00, 0x00, 0xFF}, false}, // command echoed
        {{0x00, 0x59, 0x00, 0x00, 0x00, 0x00, 0xFF}, false},       // no status byte
        {{0x00, 0x59}, false},                                     // too short for a command
        {{0x00, 0x59, 0x00, 0x00}, false},                         // too short for a length
        {{0x00, 0x59, 0x00, 0x05, 0x00, 0x00, 0x00}, false},       // shorter than its length says
    };
    for (const auto& [reply, ok] : cases) {
        script = reply;
        // One script answers both the write and the commit, so each row checks that both judge the
        // reply alike.
        EXPECT_EQ(await(conn.flashWrite(5, 0, {1})), ok) << ::testing::PrintToString(reply);
        EXPECT_EQ(await(conn.flashSave0(5)), ok);
    }
}

TEST_F(ScriptedReplyTest, IdentifyReplies)
{
    Bytes text{'A', 'B', 'C', '_', '1', '2', 0, 0, 0};
    // Text "ABC_12" padded with zero bytes reads as name ABC, version 12, so the padding is
    // dropped.
    script = SysexCodec::packet(0x11, text);
    auto identity = await(conn.queryNameAndVersion());
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->name, "ABC");
    EXPECT_EQ(identity->version, 12);

    script = SysexCodec::packet(0x11, Bytes(30, 'X'));
    identity = await(conn.queryNameAndVersion());
    ASSERT_TRUE(identity);
    // Of thirty X's only 24 are kept as the name, and with no underscore the version is 1.
    EXPECT_EQ(identity->name, QString(24, 'X'));
    EXPECT_EQ(identity->version, 1);

    script = SysexCodec::packet(0x11, text);
    script.back() ^= 0x01;
    EXPECT_FALSE(await(conn.queryNameAndVersion()));

    script = SysexCodec::packet(0x23, text); // another command
    EXPECT_FALSE(await(conn.queryNameAndVersion()));
}

TEST_F(ScriptedReplyTest, ReadReplyShorterThanItsEchoIsAFailure)
{
    // packet() builds a packet that verify accepts, so only the mismatch between the echoed length
    // and the data carried can fail this read.
    script = SysexCodec::packet(0x23, {0x05, 0, 0, 0, 0, 0x10, 0, 0, 1, 2}); // promises 16, holds 2
    EXPECT_FALSE(await(conn.flashRead(5, 0, 16)));
}

TEST(DeviceIdentity, ParsesTheIdentityText)
{
    // The rows show the text is trimmed and cut at the underscore with both parts trimmed, and the
    // version is read with its sign; a version that is not one number, or an empty text, gives 1.
    const std::tuple<const char*, const char*, int> cases[] = {
        {"ABC_7", "ABC", 7},     {"ABC_x", "ABC", 1},  {"ABC_7_2", "ABC", 1},
        {"  ABC  ", "ABC", 1},   {" AB _ +3 ", "AB", 3}, {"ABC_-2", "ABC", -2},
        {"", "", 1},
    };
    for (const auto& [text, name, version] : cases) {
        const auto id = DeviceIdentity::parse(text);
        EXPECT_EQ(id.name, name) << text;
        EXPECT_EQ(id.version, version) << text;
    }
}

} // namespace
