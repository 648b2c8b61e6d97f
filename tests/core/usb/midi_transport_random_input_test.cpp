// Random input streams into the transport's SysEx reassembly: whatever arrives, it neither
// crashes nor keeps more than a bounded message, and the protocol's messages inside the noise
// still come through intact and in order.

#include "core/usb/midi_transport.h"
#include "core/usb/sysex_codec.h"
#include "support/async.h"
#include "support/fake_midi_port_service.h"

#include <gtest/gtest.h>
#include <random>

using namespace quirrel;
using namespace quirrel::test;

namespace {

struct Stream {
    Bytes wire;
    std::vector<Bytes> packets; // the well-formed messages inside, in order
};

Stream randomStream(std::mt19937& rng)
{
    std::uniform_int_distribution<int> kind(0, 99);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> dataByte(0, 0x7F);
    Stream s;
    for (int segment = 0; segment < 300; ++segment) {
        const int k = kind(rng);
        if (k < 40) { // a protocol message
            Bytes data(std::uniform_int_distribution<std::size_t>(0, 1100)(rng));
            for (auto& b : data)
                b = static_cast<std::uint8_t>(byte(rng));
            s.packets.push_back(SysexCodec::packet(command::read, data));
            const Bytes framed = SysexCodec::toMidi(s.packets.back());
            s.wire.insert(s.wire.end(), framed.begin(), framed.end());
        } else if (k < 97) { // noise, rich in starts and ends of SysEx
            const std::size_t n = std::uniform_int_distribution<std::size_t>(0, 200)(rng);
            for (std::size_t i = 0; i < n; ++i) {
                const int pick = kind(rng);
                s.wire.push_back(pick < 8 ? 0xF0 : pick < 16 ? 0xF7 : static_cast<std::uint8_t>(byte(rng)));
            }
        } else { // a message past the size limit, terminated or not
            s.wire.push_back(0xF0);
            const std::size_t n = MidiTransport::maxSysexSize + std::uniform_int_distribution<std::size_t>(0, 2000)(rng);
            for (std::size_t i = 0; i < n; ++i)
                s.wire.push_back(static_cast<std::uint8_t>(dataByte(rng)));
            if (k == 97)
                s.wire.push_back(0xF7);
        }
    }
    return s;
}

bool isSubsequence(const std::vector<Bytes>& needles, const std::vector<Bytes>& haystack)
{
    std::size_t at = 0;
    for (const Bytes& item : haystack)
        if (at < needles.size() && item == needles[at])
            ++at;
    return at == needles.size();
}

TEST(MidiTransportRandomInput, NeverGrowsPastTheLimitAndKeepsEveryWellFormedMessage)
{
    // The largest packet a message within the limit can unframe to (F0 and F7 not counted).
    const std::size_t largestPacket = (MidiTransport::maxSysexSize - 1) * 7 / 8;
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        FakeMidiPortService service;
        const QString id = service.addPort("DEV");
        MidiTransport transport(service);
        await(transport.connect({id, "DEV"}));
        std::vector<Bytes> received;
        int chunksSeen = 0;
        QObject::connect(&transport, &MidiTransport::packetReceived, [&](const Bytes& p) { received.push_back(p); });
        QObject::connect(&transport, &MidiTransport::rawMidiReceived, [&](const Bytes&) { ++chunksSeen; });

        const Stream stream = randomStream(rng);
        int chunks = 0;
        for (std::size_t at = 0; at < stream.wire.size(); ++chunks) {
            const std::size_t n = std::min(std::uniform_int_distribution<std::size_t>(1, 300)(rng), stream.wire.size() - at);
            service.deliver(id, Bytes(stream.wire.begin() + static_cast<long long>(at),
                                      stream.wire.begin() + static_cast<long long>(at + n)));
            at += n;
        }
        ASSERT_TRUE(waitUntil([&] { return chunksSeen == chunks; }, 20000));

        for (const Bytes& p : received)
            ASSERT_LE(p.size(), largestPacket);
        EXPECT_TRUE(isSubsequence(stream.packets, received));

        // Whatever state the noise left, the next message comes through.
        received.clear();
        service.deliver(id, SysexCodec::toMidi(SysexCodec::queryPacket()));
        ASSERT_TRUE(waitUntil([&] { return !received.empty(); }));
        EXPECT_EQ(received.back(), SysexCodec::queryPacket());
    }
}

} // namespace
