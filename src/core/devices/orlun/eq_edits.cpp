/*
 * Turns equaliser edits into stored cell values and ordered write requests. The const band
 * accessors map a band number to its cells, and the non-const ones reuse them. Parsers turn field
 * text into clamped values. Each commit stores its value first, then builds EqWrite entries from
 * the cell's address and bytes. moveBand only stores; releaseBand adds the writes.
 */
#include "core/devices/orlun/eq_edits.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quirrel::orlun_eq {

namespace {

using namespace orlun;

constexpr int twoColumnWidth = 644;
constexpr int leftColumnBands = 5; // LC, LS, P1, P2, P3

// Peak bands only: P1 gives 0 and P3 gives 2, the index into the peak arrays.
std::size_t peakIndex(int band)
{
    return static_cast<std::size_t>(band - P1);
}

bool isPeak(int band)
{
    return band >= P1 && band <= P5;
}

// One byte from the cell's own encoding, at its address. The refresh defaults to the band code;
// only the head switch passes another.
template <typename Cell>
EqWrite byteWrite(const Cell& cell, Refresh refresh = Refresh::eqBand)
{
    return {cell.addr, {cell.byte()}, refresh};
}

EqWrite pairWrite(const AddrUnsigned16Data& cell)
{
    // Both bytes of a 16-bit cell, as the cell encodes them, go in one write at its address.
    return {cell.addr, cell.getDataList(), Refresh::eqBand};
}

// "inf", "infinity" and "nan" in any case and with a sign: numbers, but not finite ones.
bool namesNonFinite(QString text)
{
    // Only one leading sign is dropped, so "-Inf" matches but "+-inf" does not.
    if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')))
        text.remove(0, 1);
    text = text.toLower();
    return text == QLatin1String("inf") || text == QLatin1String("infinity") || text == QLatin1String("nan");
}

// A number field's value in tenths, clamped; none when the number is not finite.
std::optional<int> tenthsFromText(const QString& text, std::int64_t currentTenths, int lo, int hi)
{
    const QString trimmed = text.trimmed();
    if (namesNonFinite(trimmed))
        return std::nullopt;
    bool ok = false;
    double number = trimmed.toDouble(&ok);
    if (!ok && std::isinf(number))
        return std::nullopt; // too large for a double: infinite
    // Text that is no number, such as empty text, falls back to the current value: a current 35
    // becomes 3.5 and comes back as 35.
    if (!ok || !std::isfinite(number))
        number = static_cast<double>(currentTenths) / 10;
    // Clamped before rounding, so the rounding never sees a value beyond its integer range.
    const double tenths = std::clamp(number * 10, static_cast<double>(lo) - 1, static_cast<double>(hi) + 1);
    // lround rounds half away from zero: "-3.25" gives -32.5 and then -33, which lies inside
    // -120..120.
    return std::clamp(static_cast<int>(std::lround(tenths)), lo, hi);
}

} // namespace

QString bandName(int band)
{
    static const std::array<const char*, eq::bandCount> names{"LC", "LS", "P1", "P2", "P3", "P4", "P5", "HS", "LP"};
    return band >= 0 && band < eq::bandCount ? QString::fromLatin1(names[static_cast<std::size_t>(band)]) : QString();
}

bool bandHasQ(int band)
{
    return isPeak(band);
}

AddrUnsigned8Data& bandEnable(OrlunEqSet& eq, int band)
{
    return eq.bandEnables.at(static_cast<std::size_t>(band));
}

const AddrUnsigned16Data& bandFreq(const OrlunEqSet& eq, int band)
{
    switch (band) {
    case LC: return eq.lcFreq;
    case LS: return eq.lsFreq;
    case HS: return eq.hsFreq;
    case LP: return eq.lpFreq;
    default: return eq.peakFreqs.at(peakIndex(band));
    }
}

const AddrSigned8Data* bandGain(const OrlunEqSet& eq, int band)
{
    switch (band) {
    case LS: return &eq.lsGain;
    case HS: return &eq.hsGain;
    // LC and LP fall through to null here, because they are not peaks.
    default: return isPeak(band) ? &eq.peakGains[peakIndex(band)] : nullptr;
    }
}

const AddrUnsigned8Data* bandQ(const OrlunEqSet& eq, int band)
{
    return isPeak(band) ? &eq.peakQs[peakIndex(band)] : nullptr;
}

AddrUnsigned16Data& bandFreq(OrlunEqSet& eq, int band)
{
    // eq is non-const here, so casting the shared lookup's result back is allowed, and the band
    // mapping lives in one place.
    return const_cast<AddrUnsigned16Data&>(bandFreq(std::as_const(eq), band));
}

AddrSigned8Data* bandGain(OrlunEqSet& eq, int band)
{
    return const_cast<AddrSigned8Data*>(bandGain(std::as_const(eq), band));
}

AddrUnsigned8Data* bandQ(OrlunEqSet& eq, int band)
{
    return const_cast<AddrUnsigned8Data*>(bandQ(std::as_const(eq), band));
}

bool isOn(const AddrBaseData& enable)
{
    // Any other value, 2 included, counts as off.
    return enable.value == 1;
}

std::vector<std::vector<int>> gridColumns(int width)
{
    std::vector<int> all(eq::bandCount);
    for (int b = 0; b < eq::bandCount; ++b)
        all[static_cast<std::size_t>(b)] = b;
    // A width of 643 gives one column of all nine bands; 644 gives bands 0..4 and 5..8.
    if (width < twoColumnWidth)
        return {all};
    return {std::vector<int>(all.begin(), all.begin() + leftColumnBands),
            std::vector<int>(all.begin() + leftColumnBands, all.end())};
}

QString hzText(std::int64_t hz)
{
    return QString::number(hz);
}

QString tenthsText(std::int64_t tenths)
{
    // Whole and tenth digits apart, so no binary fraction can round the shown digit.
    const std::int64_t magnitude = tenths < 0 ? -tenths : tenths;
    // -5 gives "-0.5" and 125 gives "12.5". The sign is written separately because magnitude / 10
    // is 0 for -5.
    return QStringLiteral("%1%2.%3").arg(tenths < 0 ? QStringLiteral("-") : QString()).arg(magnitude / 10).arg(magnitude % 10);
}

int hzFromText(const QString& text, std::int64_t currentHz)
{
    bool ok = false;
    // Only a plain decimal integer parses: " 440 " gives 440, "44.5" or empty text keeps the
    // current value, and 99999 becomes 18000.
    const qlonglong parsed = text.trimmed().toLongLong(&ok, 10);
    const qlonglong hz = ok ? parsed : currentHz;
    return static_cast<int>(std::clamp<qlonglong>(hz, eq::minFreq, eq::maxFreq));
}

std::optional<int> gainFromText(const QString& text, std::int64_t currentTenths)
{
    return tenthsFromText(text, currentTenths, eq::minGain, eq::maxGain);
}

std::optional<int> qFromText(const QString& text, std::int64_t currentTenths)
{
    return tenthsFromText(text, currentTenths, eq::minQ, eq::maxQ);
}

EqWrites commitHz(OrlunEqSet& eq, int band, const QString& text)
{
    AddrUnsigned16Data& cell = bandFreq(eq, band);
    // Always returns a write, even when the value did not change.
    cell.value = hzFromText(text, cell.value);
    return {pairWrite(cell)};
}

EqWrites commitGain(OrlunEqSet& eq, int band, const QString& text)
{
    AddrSigned8Data* cell = bandGain(eq, band);
    // LC and LP have no gain cell, so nothing is stored or written.
    if (!cell)
        return {};
    const auto tenths = gainFromText(text, cell->value);
    if (!tenths)
        return {};
    cell->value = *tenths;
    return {byteWrite(*cell)};
}

EqWrites commitQ(OrlunEqSet& eq, int band, const QString& text)
{
    AddrUnsigned8Data* cell = bandQ(eq, band);
    if (!cell)
        return {};
    const auto tenths = qFromText(text, cell->value);
    if (!tenths)
        return {};
    cell->value = *tenths;
    return {byteWrite(*cell)};
}

EqWrites setEqOn(OrlunPatchHead& head, bool on)
{
    head.eqEnable.value = on ? 1 : 0;
    return {byteWrite(head.eqEnable, Refresh::head)};
}

EqWrites enableBand(OrlunEqSet& eq, int band, bool on)
{
    AddrUnsigned8Data& cell = bandEnable(eq, band);
    cell.value = on ? 1 : 0;
    return {byteWrite(cell)};
}

EqWrites resetEq(OrlunEqSet& eq)
{
    constexpr std::array<int, eq::peakCount> peakHz{100, 400, 1000, 2000, 4000};
    // Only the enables and band cells are set here; the block's reserved byte keeps its stored
    // value.
    for (auto& enable : eq.bandEnables)
        enable.value = 0;
    eq.lcFreq.value = 30;
    eq.lsFreq.value = 80;
    eq.lsGain.value = 0;
    for (std::size_t k = 0; k < peakHz.size(); ++k) {
        eq.peakFreqs[k].value = peakHz[k];
        eq.peakGains[k].value = 0;
        eq.peakQs[k].value = 5;
    }
    eq.hsFreq.value = 12000;
    eq.hsGain.value = 0;
    eq.lpFreq.value = 18000;
    // One write of the whole set, addressed by the first enable cell.
    return {{eq.bandEnables[0].addr, eq.toBytes(), Refresh::eqBand}};
}

void moveBand(OrlunEqSet& eq, int band, int hz, int tenthsDb)
{
    // Clamped again here, so raw values still end up within the frequency and gain ranges.
    bandFreq(eq, band).value = std::clamp(hz, eq::minFreq, eq::maxFreq);
    if (AddrSigned8Data* gain = bandGain(eq, band))
        gain->value = std::clamp(tenthsDb, eq::minGain, eq::maxGain);
    AddrUnsigned8Data& enable = bandEnable(eq, band);
    // Only 0 becomes 1; any other nonzero value stays, and bandWrites then skips the enable byte
    // unless it is exactly 1.
    if (enable.value == 0)
        enable.value = 1;
}

EqWrites bandWrites(const OrlunEqSet& eq, int band)
{
    EqWrites writes{pairWrite(bandFreq(eq, band))};
    if (const AddrSigned8Data* gain = bandGain(eq, band))
        writes.push_back(byteWrite(*gain));
    const AddrUnsigned8Data& enable = eq.bandEnables.at(static_cast<std::size_t>(band));
    // A band that is off gets no enable write, so releasing a band never sends it off.
    if (isOn(enable))
        writes.push_back(byteWrite(enable));
    return writes;
}

EqWrites releaseBand(OrlunEqSet& eq, int band, int hz, int tenthsDb)
{
    // Storing first makes the writes carry the new values.
    moveBand(eq, band, hz, tenthsDb);
    return bandWrites(eq, band);
}

} // namespace quirrel::orlun_eq
