// The queue between the JACK process thread and the UI thread: whole copies or none, across the
// wrap of its buffer, and what one thread puts in is what the other takes out.

#include <QtGlobal>
#if defined(QUIRREL_HAVE_JACK)

#include "core/usb/jack_midi_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

using namespace quirrel;

namespace {

std::vector<std::uint8_t> counting(std::size_t n, std::uint8_t from)
{
    std::vector<std::uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), from);
    return bytes;
}

TEST(SpscRing, CopiesWholeOrNothingAlsoAcrossTheEndOfItsBuffer)
{
    SpscRing ring(100);
    ASSERT_GE(ring.writable(), 100u);
    const std::size_t room = ring.writable();
    // Lengths that are no divisor of the room, so the copies start and end all over the buffer.
    for (std::size_t round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        const std::size_t n = 7 + round % 31;
        const auto bytes = counting(n, static_cast<std::uint8_t>(round));
        ASSERT_TRUE(ring.write(bytes.data(), n));
        std::vector<std::uint8_t> taken(n + 1, 0xEE);
        EXPECT_FALSE(ring.peek(taken.data(), n + 1)) << "more than there is";
        EXPECT_FALSE(ring.read(taken.data(), n + 1));
        EXPECT_EQ(taken, std::vector<std::uint8_t>(n + 1, 0xEE)) << "nothing is copied then";
        ASSERT_TRUE(ring.peek(taken.data(), n));
        EXPECT_EQ(ring.readable(), n) << "a peek takes nothing";
        taken.assign(n, 0);
        ASSERT_TRUE(ring.read(taken.data(), n));
        EXPECT_EQ(taken, bytes);
        EXPECT_EQ(ring.readable(), 0u);
        EXPECT_EQ(ring.writable(), room);
    }
    const auto full = counting(room, 1);
    EXPECT_FALSE(ring.write(full.data(), room + 1));
    EXPECT_EQ(ring.readable(), 0u) << "nothing of a write too large goes in";
    ASSERT_TRUE(ring.write(full.data(), room));
    EXPECT_EQ(ring.writable(), 0u);
    ring.skip(10);
    std::vector<std::uint8_t> rest(room - 10);
    ASSERT_TRUE(ring.read(rest.data(), rest.size()));
    EXPECT_EQ(rest, std::vector<std::uint8_t>(full.begin() + 10, full.end()));
}

// Staged bytes take room at once but reach the consumer only when published, all together and in
// order with what was written before them; also across the wrap of the buffer.
TEST(SpscRing, StagedBytesAreReadOnlyOncePublished)
{
    SpscRing ring(100);
    const std::size_t room = ring.writable();
    const auto head = counting(room - 20, 0);
    ASSERT_TRUE(ring.write(head.data(), head.size()));
    std::vector<std::uint8_t> taken(head.size());
    ASSERT_TRUE(ring.read(taken.data(), taken.size())); // the next bytes wrap
    const auto first = counting(15, 100);
    const auto second = counting(30, 150);
    ASSERT_TRUE(ring.stage(first.data(), first.size()));
    ASSERT_TRUE(ring.stage(second.data(), second.size()));
    EXPECT_EQ(ring.readable(), 0u) << "staged bytes are not published";
    EXPECT_EQ(ring.writable(), room - 45) << "staged bytes hold their room";
    const auto tooMany = counting(room - 44, 0);
    EXPECT_FALSE(ring.stage(tooMany.data(), tooMany.size()));
    ring.publish();
    ASSERT_EQ(ring.readable(), 45u);
    std::vector<std::uint8_t> both(45);
    ASSERT_TRUE(ring.read(both.data(), both.size()));
    std::vector<std::uint8_t> expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(both, expected);
}

// As the JACK client uses it: a length, then that many bytes, from one thread to another.
TEST(SpscRing, WhatOneThreadWritesTheOtherReadsWholeAndInOrder)
{
    SpscRing ring(256);
    constexpr std::uint32_t messages = 200000;
    std::atomic<bool> stop{false}; // the reader has given up
    std::thread producer([&ring, &stop] {
        for (std::uint32_t i = 0; i < messages && !stop;) {
            const std::uint32_t length = 1 + i % 40;
            const auto bytes = counting(length, static_cast<std::uint8_t>(i));
            if (ring.writable() < sizeof length + length) {
                std::this_thread::yield();
                continue;
            }
            ring.write(&length, sizeof length);
            ring.write(bytes.data(), length);
            ++i;
        }
    });
    std::uint32_t wrong = 0;
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t i = 0; i < messages;) {
        std::uint32_t length = 0;
        if (!ring.peek(&length, sizeof length) || ring.readable() < sizeof length + length) {
            std::this_thread::yield();
            continue;
        }
        if (length != 1 + i % 40) {
            stop = true; // out of step: what follows is no message
            break;
        }
        ring.skip(sizeof length);
        bytes.resize(length);
        ring.read(bytes.data(), length);
        wrong += bytes != counting(length, static_cast<std::uint8_t>(i)) ? 1 : 0;
        ++i;
    }
    producer.join();
    ASSERT_FALSE(stop) << "a length read wrong";
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(ring.readable(), 0u);
}

} // namespace

#endif
