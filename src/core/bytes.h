#pragma once

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace quirrel {

// Every byte list of the device protocol and of the settings models.
using Bytes = std::vector<std::uint8_t>;

inline QByteArray toQByteArray(const Bytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

inline Bytes toBytes(const QByteArray& array)
{
    return Bytes(reinterpret_cast<const std::uint8_t*>(array.constData()),
                 reinterpret_cast<const std::uint8_t*>(array.constData()) + array.size());
}

// True when both lists have the same length and equal bytes in the same order. A poll counts a
// re-read block as changed when this is false.
inline bool sameBytes(const Bytes& a, const Bytes& b)
{
    return a == b;
}

} // namespace quirrel
