/*
 * Decodes the Trevan image and encodes a record through the header's visit walks with the decoder
 * or encoder visitor, and converts SysEx buffers to and from hex text, with element 0 as the byte
 * count.
 */
#include "core/devices/trevan/trevan_data.h"

#include <QStringList>

#include <algorithm>

namespace quirrel {

namespace {

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

} // namespace

void TrvMidiCodeStruct::reset()
{
    for (AddrUnsigned8Data* cell : {&enable, &channel, &type, &data1, &data2})
        cell->value = 0;
}

void TrvMidiCodeStruct::copyFrom(const TrvMidiCodeStruct& other)
{
    enable.value = other.enable.value;
    channel.value = other.channel.value;
    type.value = other.type.value;
    data1.value = other.data1.value;
    data2.value = other.data2.value;
}

Bytes TrvCustomDataStruct::encodeForBle() const
{
    Bytes out(static_cast<std::size_t>(size), 0);
    // The encoder's base is 0 and the walk starts at 0, so workingMode lands at index 0 and the
    // banks from index 1.
    visitTrevanRecord(*this, 0, TrvImageEncoder{out});
    return out;
}

TrvModel::TrvModel()
{
    setData(Bytes(TrevanLayout::imageSize, 0));
}

bool TrvModel::setData(const Bytes& bytes)
{
    // Checked first, so a short image never reaches the decoder's at() reads with some cells
    // already changed.
    if (bytes.size() != static_cast<std::size_t>(TrevanLayout::imageSize))
        return false;
    visitTrevanImage(*this, TrvImageDecoder{bytes});
    return true;
}

TrvSysEx trvHexToBytes(const QString& text)
{
    QString digits;
    for (QChar c : text) {
        if (digits.size() == 2 * trvSysExMaxCount)
            break;
        if (isHexDigit(c))
            digits.append(c);
    }
    TrvSysEx buffer{};
    int count = 0;
    // Only whole pairs are read: 5 digits give 2 bytes and the fifth digit is dropped.
    for (; 2 * count + 1 < digits.size(); ++count)
        buffer[static_cast<std::size_t>(count + 1)] =
            static_cast<std::uint8_t>(digits.mid(2 * count, 2).toUInt(nullptr, 16));
    buffer[0] = static_cast<std::uint8_t>(count);
    return buffer;
}

QString trvBytesToHex(std::span<const std::uint8_t> buffer)
{
    QStringList parts;
    if (!buffer.empty()) {
        // A count of 200 in a 128-element buffer stops after element 127.
        const std::size_t end = std::min<std::size_t>(std::size_t{buffer[0]} + 1, buffer.size());
        for (std::size_t i = 1; i < end; ++i)
            parts.append(QStringLiteral("%1").arg(buffer[i], 2, 16, QLatin1Char('0')).toUpper());
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace quirrel
