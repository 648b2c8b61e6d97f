/*
 * Exercises SysexCodec, which turns packets into MIDI SysEx bytes and back, and builds, checks and
 * reads packets. Worked examples are checked in both directions, and checksums and built packets
 * against fixed bytes. Field reads on short or malformed input must throw PacketError. A seeded
 * random round trip checks that encoded bytes between the start and end markers stay below 0x80,
 * and that decoding arbitrary noise returns and yields no more bytes than it was given.
 */
#include "core/usb/sysex_codec.h"

#include <gtest/gtest.h>

#include <random>

using namespace quirrel;

namespace {

struct WireExample {
    const char* what;
    Bytes packet;
    Bytes wire;
};

class WorkedExamples : public ::testing::TestWithParam<WireExample> {};

TEST_P(WorkedExamples, FramesAndUnframes)
{
    const auto& ex = GetParam();
    // Both directions run for each row, so toMidi and fromMidi must stay exact inverses on these
    // packets; the empty packet encodes to the bare 0xF0 and 0xF7 markers.
    EXPECT_EQ(SysexCodec::toMidi(ex.packet), ex.wire) << ex.what;
    EXPECT_EQ(SysexCodec::fromMidi(ex.wire), ex.packet) << ex.what;
}

INSTANTIATE_TEST_SUITE_P(
    SysexCodec, WorkedExamples,
    ::testing::Values(
        WireExample{"identify", {0x00, 0x59, 0x11, 0x00, 0x00, 0x00, 0xFF},
                    {0xF0, 0x00, 0x32, 0x45, 0x00, 0x00, 0x00, 0x40, 0x7F, 0xF7}},
        WireExample{"read 32 at 0 of area 4",
                    {0x00, 0x59, 0x23, 0x08, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0xDB},
                    {0xF0, 0x00, 0x32, 0x0D, 0x41, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04,
                     0x00, 0x00, 0x5B, 0x01, 0xF7}},
        WireExample{"commit area 5",
                    {0x00, 0x59, 0x22, 0x08, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFA},
                    {0xF0, 0x00, 0x32, 0x09, 0x41, 0x00, 0x00, 0x40, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                     0x00, 0x00, 0x7A, 0x01, 0xF7}},
        WireExample{"success reply", {0x00, 0x59, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF},
                    {0xF0, 0x00, 0x32, 0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0x7F, 0x01, 0xF7}},
        WireExample{"empty", {}, {0xF0, 0xF7}}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(SysexCodec, BuildsPacketsAndChecksums)
{
    EXPECT_EQ(SysexCodec::checksum({}), 0xFF);
    // The three expected values fit 0xFF minus the byte sum modulo 256: 0xFF − 6 = 0xF9, and 0xFF
    // + 0x01 wraps to 0, giving 0xFF.
    EXPECT_EQ(SysexCodec::checksum({0x01, 0x02, 0x03}), 0xF9);
    EXPECT_EQ(SysexCodec::checksum({0xFF, 0x01}), 0xFF);
    EXPECT_EQ(SysexCodec::queryPacket(), (Bytes{0x00, 0x59, 0x11, 0x00, 0x00, 0x00, 0xFF}));
    EXPECT_EQ(SysexCodec::save0Packet(5),
              (Bytes{0x00, 0x59, 0x22, 0x08, 0x00, 0x00, 0x05, 0, 0, 0, 0, 0, 0, 0, 0xFA}));
    // The expected packet puts 0x12345678 low byte first after a 0x05 byte, the same order le()
    // gives for the three bytes below.
    EXPECT_EQ(SysexCodec::erasePacket(0x12345678),
              SysexCodec::packet(0x21, {0x05, 0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(SysexCodec::le(0x0A0B0C, 3), (Bytes{0x0C, 0x0B, 0x0A}));
}

TEST(SysexCodec, GroupCounts)
{
    // 7 bytes make 8 full groups; 8 bytes make 10, the last holding one live bit.
    EXPECT_EQ(SysexCodec::toMidi(Bytes(7, 0xFF)).size(), 8u + 2);
    const Bytes eight = SysexCodec::toMidi(Bytes(8, 0xFF));
    ASSERT_EQ(eight.size(), 10u + 2);
    // Eight bytes are 64 bits: nine full 7-bit groups and one bit left over, which from 0xFF input
    // is 0x01 in the tenth group, at index 10 after the 0xF0.
    EXPECT_EQ(eight[10], 0x01);
    EXPECT_EQ(SysexCodec::toMidi(Bytes(15, 0)).size(), 18u + 2);
}

TEST(SysexCodec, FromMidiSkipsInnerStartAndStopsAtEnd)
{
    const Bytes wire{0xF0, 0x00, 0xF0, 0x32, 0x45, 0x00, 0x00, 0x00, 0x40, 0x7F, 0xF7, 0x11, 0x22};
    EXPECT_EQ(SysexCodec::fromMidi(wire), SysexCodec::queryPacket());
    // No F7 at the end is fine too.
    EXPECT_EQ(SysexCodec::fromMidi({0xF0, 0x00, 0x32, 0x45, 0x00, 0x00, 0x00, 0x40, 0x7F}), SysexCodec::queryPacket());
}

TEST(SysexCodec, VerifyAndFieldReads)
{
    Bytes p = SysexCodec::packet(0x23, {1, 2, 3});
    EXPECT_TRUE(SysexCodec::verify(p));
    Bytes extra = p;
    extra.push_back(0x55);
    // verify accepts a trailing extra byte and any first two bytes, but not a dropped or flipped
    // last byte, nor input too short to hold a command.
    EXPECT_TRUE(SysexCodec::verify(extra));
    Bytes foreignHeader = p;
    foreignHeader[0] = 0x7E;
    foreignHeader[1] = 0x01;
    EXPECT_TRUE(SysexCodec::verify(foreignHeader));
    Bytes noChecksum(p.begin(), p.end() - 1);
    EXPECT_FALSE(SysexCodec::verify(noChecksum));
    Bytes wrong = p;
    wrong.back() ^= 1;
    EXPECT_FALSE(SysexCodec::verify(wrong));
    EXPECT_FALSE(SysexCodec::verify({0x00, 0x59}));

    EXPECT_EQ(SysexCodec::packetCmd(p), 0x23);
    EXPECT_EQ(SysexCodec::packetData(p), (Bytes{1, 2, 3}));
    EXPECT_THROW(SysexCodec::packetCmd({0x00, 0x59}), PacketError);
    EXPECT_THROW(SysexCodec::readLe({0x00, 0x59, 0x00, 0x01}), PacketError);
    EXPECT_THROW(SysexCodec::packetData({0x00, 0x59, 0x00, 0x05, 0x00, 0x00, 0x01}), PacketError);
}

TEST(SysexCodec, RoundTripsRandomPacketsAndSurvivesNoise)
{
    // A fixed seed gives every run the same packets and noise, so a failure repeats.
    std::mt19937 rng(20261215);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 500; ++round) {
        Bytes packet(static_cast<std::size_t>(round % 97), 0);
        for (auto& b : packet)
            b = static_cast<std::uint8_t>(byte(rng));
        const Bytes wire = SysexCodec::toMidi(packet);
        for (std::size_t i = 1; i + 1 < wire.size(); ++i)
            ASSERT_LT(wire[i], 0x80);
        ASSERT_EQ(SysexCodec::fromMidi(wire), packet);

        // Arbitrary input never crashes and never grows past what it could hold.
        Bytes noise(static_cast<std::size_t>(byte(rng)), 0);
        for (auto& b : noise)
            b = static_cast<std::uint8_t>(byte(rng));
        EXPECT_LE(SysexCodec::fromMidi(noise).size(), noise.size());
        // Only that verify returns on noise is checked; its result is ignored.
        SysexCodec::verify(noise);
    }
}

} // namespace
