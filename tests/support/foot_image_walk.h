#pragma once

#include "core/devices/trevan/trevan_data.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

namespace quirrel::test {

// Walks a decoded model and checks that every offset of the image is visited exactly once, that
// each slot holds the image's byte there, and that each cell's address is its offset.
template <typename Model, typename Walk>
void expectWalkMatchesImage(Model& model, Walk walk, const Bytes& image)
{
    std::vector<int> visits(image.size(), 0);
    int cells = 0;
    walk(model, [&](int at, const auto& slot) {
        ASSERT_GE(at, 0);
        ASSERT_LT(at, static_cast<int>(image.size()));
        ++visits[static_cast<std::size_t>(at)];
        const std::uint8_t stored = image[static_cast<std::size_t>(at)];
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(slot)>, AddrUnsigned8Data>) {
            ++cells;
            EXPECT_EQ(slot.addr, at);
            EXPECT_EQ(slot.value, stored) << "cell at " << at;
        } else {
            EXPECT_EQ(slot, stored) << "buffer element at " << at;
        }
    });
    for (std::size_t i = 0; i < visits.size(); ++i)
        EXPECT_EQ(visits[i], 1) << "offset " << i;
    EXPECT_GT(cells, 0);
}

inline Bytes sliceOf(const Bytes& image, int from, int size)
{
    return Bytes(image.begin() + from, image.begin() + from + size);
}

} // namespace quirrel::test
