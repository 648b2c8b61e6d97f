/*
 * Decodes a raw edit buffer into the OrlunEntry model and encodes the equaliser block back into
 * bytes. Small helpers read one or two bytes at an absolute offset, clamp the value into its range
 * and wrap it in a cell that keeps that offset. decodeRun fills a fixed array of cells from evenly
 * spaced offsets, and setData uses it to fill the head, cabinet and equaliser cells in one pass.
 * toBytes writes the equaliser cells in the same order and offsets that setData reads them from.
 * Slot labels are built at construction and replaced by setNameData.
 */
#include "core/devices/orlun/orlun_data.h"

#include <algorithm>

namespace quirrel {

namespace {

using namespace orlun;

// The index is unchecked; setData's size check keeps every offset used here below editBufferSize,
// the highest being 7168 + 39 = 7207.
std::uint8_t at(const Bytes& b, int offset)
{
    return b[static_cast<std::size_t>(offset)];
}

// An enable byte of 7 read with the range 0..1 becomes 1; the default 0..255 keeps every byte as
// it is.
AddrUnsigned8Data u8(const Bytes& b, int offset, int lo = 0, int hi = 255)
{
    return AddrUnsigned8Data{std::clamp<int>(at(b, offset), lo, hi), offset};
}

AddrSigned8Data i8(const Bytes& b, int offset)
{
    // The decoded gain is pulled into -120..120 tenths of a dB, so a value of -128 reads as -120.
    return AddrSigned8Data{std::clamp(AddrSigned8Data::fromByte(at(b, offset)), eq::minGain, eq::maxGain), offset};
}

AddrUnsigned16Data freq(const Bytes& b, int offset)
{
    // The cell is built from the byte at offset and the next one. Its value is then clamped to
    // 30..18000 Hz, so a stored 0 reads as 30 and 20000 as 18000.
    AddrUnsigned16Data cell{{at(b, offset), at(b, offset + 1)}, offset};
    cell.value = std::clamp<std::int64_t>(cell.value, eq::minFreq, eq::maxFreq);
    return cell;
}

template <typename Cell, std::size_t N, typename Decode>
void decodeRun(std::array<Cell, N>& cells, int first, int stride, Decode decode)
{
    // Cell i comes from first + i * stride. With stride 2 the peak frequencies start at 7168 + 22
    // = 7190, then 7192, and so on up to 7198.
    for (std::size_t i = 0; i < N; ++i)
        cells[i] = decode(first + static_cast<int>(i) * stride);
}

} // namespace

Bytes OrlunEqSet::toBytes() const
{
    Bytes out;
    out.reserve(eqSize);
    const auto put8 = [&out](const AddrBaseData& cell) { out.push_back(cell.byte()); };
    const auto put16 = [&out](const AddrUnsigned16Data& cell) {
        const Bytes pair = cell.getDataList();
        out.insert(out.end(), pair.begin(), pair.end());
    };
    // The puts run in the block's byte order; moving one would shift every later byte of the 40.
    std::for_each(bandEnables.begin(), bandEnables.end(), put8);
    std::for_each(peakQs.begin(), peakQs.end(), put8);
    std::for_each(peakGains.begin(), peakGains.end(), put8);
    put8(lsGain);
    put8(hsGain);
    put8(reserved);
    std::for_each(peakFreqs.begin(), peakFreqs.end(), put16);
    for (const auto* cell : {&lsFreq, &hsFreq, &lpFreq, &lcFreq})
        put16(*cell);
    return out;
}

OrlunEntry::OrlunEntry()
{
    // Fills all 32 labels with "(n)UNKNOWN" up front, so setNameData can assign by index without
    // going out of range.
    for (int s = 0; s < presetCount; ++s)
        names.append(slotLabel(s, {}));
}

bool OrlunEntry::setData(const Bytes& b)
{
    // The size is checked before any field is written, so a short buffer leaves the whole entry as
    // it was.
    if (b.size() < static_cast<std::size_t>(editBufferSize))
        return false;
    OrlunPatchHead& head = patchHead;
    // The raw 17 name bytes are kept; the text stops at the first zero.
    head.nameBytes.assign(b.begin() + nameOffset, b.begin() + nameOffset + nameSize);
    head.name = _u8ArrToString(head.nameBytes);
    head.irEnable = u8(b, irEnableOffset, 0, 1);
    head.eqEnable = u8(b, eqEnableOffset, 0, 1);
    decodeRun(head.patchTag, patchTagOffset, 1, [&b](int o) { return u8(b, o); });

    decodeRun(cab.cabTag, cabTagOffset, 1, [&b](int o) { return u8(b, o); });
    cab.volume = u8(b, volumeOffset, 0, 127);

    OrlunEqSet& e = eqSet;
    decodeRun(e.bandEnables, eqOffset + eq::enables, 1, [&b](int o) { return u8(b, o, 0, 1); });
    decodeRun(e.peakQs, eqOffset + eq::peakQs, 1, [&b](int o) { return u8(b, o, eq::minQ, eq::maxQ); });
    decodeRun(e.peakGains, eqOffset + eq::peakGains, 1, [&b](int o) { return i8(b, o); });
    e.lsGain = i8(b, eqOffset + eq::lsGain);
    e.hsGain = i8(b, eqOffset + eq::hsGain);
    e.reserved = u8(b, eqOffset + eq::reserved);
    decodeRun(e.peakFreqs, eqOffset + eq::peakFreqs, 2, [&b](int o) { return freq(b, o); });
    e.lsFreq = freq(b, eqOffset + eq::lsFreq);
    e.hsFreq = freq(b, eqOffset + eq::hsFreq);
    e.lpFreq = freq(b, eqOffset + eq::lpFreq);
    e.lcFreq = freq(b, eqOffset + eq::lcFreq);
    return true;
}

void OrlunEntry::setNameData(const Bytes& bytes)
{
    // Only whole entries count: 40 bytes give 2 labels and the last 6 bytes are ignored. More than
    // 544 bytes stop at 32 labels.
    const std::size_t whole = std::min<std::size_t>(bytes.size() / nameSize, presetCount);
    for (std::size_t s = 0; s < whole; ++s) {
        const auto first = bytes.begin() + static_cast<long long>(s * nameSize);
        const QString name = _u8ArrToString(Bytes(first, first + nameSize));
        names[static_cast<qsizetype>(s)] = slotLabel(static_cast<int>(s), name);
    }
}

QString OrlunEntry::_u8ArrToString(const Bytes& bytes)
{
    // With no zero byte, end is bytes.end() and the whole field becomes text.
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()), end - bytes.begin());
}

QString OrlunEntry::slotLabel(int slot, const QString& name)
{
    // Slot 0 with "Lead" gives "(1)Lead"; slot 4 with an empty name gives "(5)UNKNOWN".
    return QLatin1Char('(') + QString::number(slot + 1) + QLatin1Char(')')
        + (name.isEmpty() ? QStringLiteral("UNKNOWN") : name);
}

} // namespace quirrel
