#pragma once

#include "core/devices/keyboard_shapes.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace quirrel::test {

// (address, width, value) of every stored value of a settings record, in declaration order.
using Field = std::tuple<int, int, std::int64_t>;

template <typename Record>
std::vector<Field> fieldsOf(const Record& record)
{
    std::vector<Field> out;
    visitFields(record, [&out](int addr, int width, std::int64_t value) { out.emplace_back(addr, width, value); });
    return out;
}

// Byte i of an image that no decode confuses with its neighbours.
inline std::uint8_t patternByte(int i)
{
    return static_cast<std::uint8_t>((i * 31 + 7) & 0xFF);
}

inline Bytes patterned(int size)
{
    Bytes out(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        out[static_cast<std::size_t>(i)] = patternByte(i);
    return out;
}

// A patterned image with some bytes set.
inline Bytes planted(int size, const std::map<int, std::uint8_t>& bytes)
{
    Bytes image = patterned(size);
    for (const auto& [at, b] : bytes)
        image[static_cast<std::size_t>(at)] = b;
    return image;
}

// Every field reads the byte (or little-endian pair) at its own address, no address is read twice,
// and every byte of the block but the named gaps reaches a field.
template <typename Record>
void expectCoverage(const Record& record, const Bytes& image, const std::set<int>& gaps)
{
    std::vector<bool> seen(image.size(), false);
    for (const auto& [addr, width, value] : fieldsOf(record)) {
        ASSERT_LE(addr + width, static_cast<int>(image.size())) << "address " << addr;
        std::int64_t stored = 0;
        for (int i = 0; i < width; ++i) {
            const auto at = static_cast<std::size_t>(addr + i);
            EXPECT_FALSE(seen[at]) << "address " << at << " read twice";
            seen[at] = true;
            stored |= std::int64_t{image[at]} << (8 * i);
        }
        EXPECT_EQ(value & (width == 2 ? 0xFFFF : 0xFF), stored) << "address " << addr;
    }
    for (std::size_t i = 0; i < image.size(); ++i)
        EXPECT_EQ(!seen[i], gaps.count(static_cast<int>(i)) == 1) << "byte " << i;
}

// One row of a table of cells: the field (as written in CELL), its address and its value.
template <typename Record>
struct CellCase {
    const char* field;
    std::function<const AddrBaseData&(const Record&)> cell;
    int addr;
    std::int64_t value;
};

template <typename Record>
void expectCells(const Record& record, const std::vector<CellCase<Record>>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(c.cell(record).addr, c.addr);
        EXPECT_EQ(c.cell(record).value, c.value);
    }
}

} // namespace quirrel::test

// The first two members of a CellCase: the field's path in the record and its getter.
#define CELL(path) #path, [](const auto& r) -> const ::quirrel::AddrBaseData& { return r.path; }
