#pragma once

#include "core/bytes.h"

#include <cstdint>

namespace quirrel {

// One editable device parameter: its decoded value and its absolute byte address in its memory
// area. The limits are carried along but never enforced; each control takes its range from its
// own items.
struct AddrBaseData {
    std::int64_t value = 0;
    int addr = 0;
    int minVal = 0;
    int maxVal = 0;

    // The single byte a one-byte cell is written as (two's complement for negative values).
    std::uint8_t byte() const { return static_cast<std::uint8_t>(value & 0xFF); }

protected:
    AddrBaseData(std::int64_t v, int a, int lo, int hi) : value(v), addr(a), minVal(lo), maxVal(hi) {}
};

struct AddrUnsigned8Data : AddrBaseData {
    AddrUnsigned8Data(std::int64_t v = 0, int a = 0, int lo = 0, int hi = 255) : AddrBaseData(v, a, lo, hi) {}
};

struct AddrSigned8Data : AddrBaseData {
    AddrSigned8Data(std::int64_t v = 0, int a = 0) : AddrBaseData(v, a, -128, 127) {}

    // The stored byte b read as a signed value.
    static int fromByte(std::uint8_t b) { return b < 128 ? b : b - 256; }
};

// Two bytes, little-endian, decoded by the cell itself.
struct AddrUnsigned16Data : AddrBaseData {
    AddrUnsigned16Data(const Bytes& bytes = {0, 0}, int a = 0) : AddrBaseData(decode(bytes), a, 0, 65535) {}

    Bytes getDataList() const
    {
        return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF)};
    }

private:
    static std::int64_t decode(const Bytes& bytes)
    {
        std::int64_t v = 0;
        for (std::size_t i = 0; i < bytes.size() && i < 8; ++i)
            v += std::int64_t{bytes[i]} << (8 * i);
        return v > 65535 ? 65535 : v;
    }
};

} // namespace quirrel
