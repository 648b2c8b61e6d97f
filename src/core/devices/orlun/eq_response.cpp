#include "core/devices/orlun/eq_response.h"

#include <algorithm>
#include <cmath>

namespace quirrel {

namespace {

const double lnMin = std::log(EQGeom::minHz);
const double lnSpan = std::log(EQGeom::maxHz) - std::log(EQGeom::minHz);

// Frequency labels sit this far right of their line and at least this far from either edge.
constexpr double labelNudge = 1, labelMargin = 2;
constexpr double bottomLabelRise = 12;
constexpr double gainLabelInset = 22, gainLabelHeight = 11;

// lo wins over hi, so a canvas too small for the label keeps it at the near margin.
double keepWithin(double v, double lo, double hi)
{
    return std::max(lo, std::min(v, hi));
}

double finiteOrZero(double term)
{
    return std::isfinite(term) ? term : 0;
}

double squared(double v)
{
    return v * v;
}

bool positive(double f, double f0)
{
    return f > 0 && f0 > 0;
}

// 20 log10(r / (r + 1)): -6.02 dB where r = 1.
double cutTerm(double r)
{
    return finiteOrZero(20 * std::log10(r / (r + 1)));
}

double fraction(int i, int n)
{
    return n > 0 ? std::clamp(static_cast<double>(i) / n, 0.0, 1.0) : 0.0;
}

bool on(const AddrUnsigned8Data& enable)
{
    return enable.value == 1;
}

} // namespace

double EQGeom::xFracForHz(double hz)
{
    return (std::log(std::clamp(hz, minHz, maxHz)) - lnMin) / lnSpan;
}

double EQGeom::hzForXFrac(double fraction)
{
    return std::exp(lnMin + std::clamp(fraction, 0.0, 1.0) * lnSpan);
}

double EQGeom::yFracForDb(double db)
{
    return 0.5 - std::clamp(db, -maxDb, maxDb) / (2 * maxDb);
}

namespace eq_term {

double lowCut(double f, double f0)
{
    return positive(f, f0) ? cutTerm(squared(f / f0)) : 0;
}

double lowPass(double f, double f0)
{
    return positive(f, f0) ? cutTerm(squared(f0 / f)) : 0;
}

double lowShelf(double f, double f0, double gainDb)
{
    return positive(f, f0) ? finiteOrZero(gainDb / (squared(f / f0) + 1)) : 0;
}

double highShelf(double f, double f0, double gainDb)
{
    return positive(f, f0) ? finiteOrZero(gainDb / (squared(f0 / f) + 1)) : 0;
}

double peak(double f, double f0, double gainDb, std::int64_t qCell)
{
    if (!positive(f, f0))
        return 0;
    const double q = static_cast<double>(std::max<std::int64_t>(qCell, 1)) / 10;
    const double s = 1 / q;
    const double logRatio = std::log(f / f0);
    return finiteOrZero(gainDb * std::exp(-(logRatio * logRatio) / (2 * s * s)));
}

} // namespace eq_term

double eqResponseDb(const OrlunEqSet& eq, double hz)
{
    using namespace orlun;
    const auto& en = eq.bandEnables;
    const auto freq = [](const AddrUnsigned16Data& cell) { return static_cast<double>(cell.value); };
    const auto db = [](const AddrSigned8Data& cell) { return static_cast<double>(cell.value) / 10; };
    double sum = 0;
    if (on(en[LC]))
        sum += eq_term::lowCut(hz, freq(eq.lcFreq));
    if (on(en[LP]))
        sum += eq_term::lowPass(hz, freq(eq.lpFreq));
    if (on(en[LS]))
        sum += eq_term::lowShelf(hz, freq(eq.lsFreq), db(eq.lsGain));
    if (on(en[HS]))
        sum += eq_term::highShelf(hz, freq(eq.hsFreq), db(eq.hsGain));
    for (int k = 0; k < eq::peakCount; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (on(en[static_cast<std::size_t>(P1 + k)]))
            sum += eq_term::peak(hz, freq(eq.peakFreqs[i]), db(eq.peakGains[i]), eq.peakQs[i].value);
    }
    return sum;
}

bool eqBandHasGain(int band)
{
    return band != orlun::LC && band != orlun::LP;
}

double eqBandHz(const OrlunEqSet& eq, int band)
{
    using namespace orlun;
    switch (band) {
    case LC: return static_cast<double>(eq.lcFreq.value);
    case LS: return static_cast<double>(eq.lsFreq.value);
    case HS: return static_cast<double>(eq.hsFreq.value);
    case LP: return static_cast<double>(eq.lpFreq.value);
    default: return static_cast<double>(eq.peakFreqs.at(static_cast<std::size_t>(band - P1)).value);
    }
}

double eqBandDb(const OrlunEqSet& eq, int band)
{
    using namespace orlun;
    switch (band) {
    case LC:
    case LP: return 0;
    case LS: return static_cast<double>(eq.lsGain.value) / 10;
    case HS: return static_cast<double>(eq.hsGain.value) / 10;
    default: return static_cast<double>(eq.peakGains.at(static_cast<std::size_t>(band - P1)).value) / 10;
    }
}

EqBandSetting eqBandSettingAt(int band, double x, double y, double w, double h)
{
    // A degenerate canvas counts as its left or top edge rather than dividing by zero.
    const auto fractionOf = [](double v, double size) { return size > 0 ? std::clamp(v / size, 0.0, 1.0) : 0.0; };
    const double xf = fractionOf(x, w);
    const double yf = fractionOf(y, h);
    const auto hz = std::lround(EQGeom::hzForXFrac(xf));
    const auto tenths = std::lround((0.5 - yf) * 2 * EQGeom::maxDb * 10);
    EqBandSetting setting;
    setting.hz = static_cast<int>(std::clamp<long>(hz, orlun::eq::minFreq, orlun::eq::maxFreq));
    if (eqBandHasGain(band))
        setting.tenthsDb = static_cast<int>(std::clamp<long>(tenths, orlun::eq::minGain, orlun::eq::maxGain));
    return setting;
}

const std::vector<EqGridLine>& eqFrequencyLines()
{
    static const std::vector<EqGridLine> lines = [] {
        std::vector<EqGridLine> out;
        for (double decade : {10.0, 100.0, 1000.0}) {
            for (int m = 2; m <= 9; ++m) {
                const double hz = decade * m;
                out.push_back({hz, hz == 30});
            }
            out.push_back({decade * 10, true});
        }
        out.push_back({18000, false});
        return out;
    }();
    return lines;
}

const std::vector<EqGridLine>& eqGainLines()
{
    static const std::vector<EqGridLine> lines = [] {
        std::vector<EqGridLine> out;
        for (int db = -15; db <= 15; db += 3)
            out.push_back({static_cast<double>(db), db == 0});
        return out;
    }();
    return lines;
}

const std::vector<EqAxisLabel>& eqFrequencyLabels()
{
    static const std::vector<EqAxisLabel> labels{
        {30, "30"},   {40, "40"},   {70, "70"},   {100, "100"},  {200, "200"},   {400, "400"},   {700, "700"},
        {1000, "1K"}, {2000, "2K"}, {4000, "4K"}, {7000, "7K"},  {10000, "10K"}, {18000, "18K"},
    };
    return labels;
}

const std::vector<EqAxisLabel>& eqGainLabels()
{
    static const std::vector<EqAxisLabel> labels{
        {15, "15"}, {12, "12"}, {9, "9"}, {6, "6"}, {3, "3"}, {0, "0"}, {-3, "-3"}, {-6, "-6"}, {-9, "-9"}, {-12, "-12"},
    };
    return labels;
}

double eqFrequencyLabelX(double w, double hz, double textWidth)
{
    return keepWithin(w * EQGeom::xFracForHz(hz) + labelNudge, labelMargin, w - textWidth - labelMargin);
}

double eqFrequencyLabelY(double h)
{
    return h - bottomLabelRise;
}

double eqGainLabelX(double w)
{
    return w - gainLabelInset;
}

double eqGainLabelY(double h, double db)
{
    return keepWithin(h * EQGeom::yFracForDb(db) + labelNudge, 0, h - gainLabelHeight);
}

QPointF eqHzTitleAt(double h)
{
    return {3, h - bottomLabelRise};
}

QPointF eqDbTitleAt(double w)
{
    return {w - 38, 1};
}

std::vector<QPointF> eqCurvePoints(const OrlunEqSet& eq, double w, double h)
{
    // A width that is not a positive number draws the single point at the left edge.
    const int n = std::isfinite(w) && w > 0 ? static_cast<int>(std::ceil(w)) : 0;
    std::vector<QPointF> points;
    points.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const double db = std::clamp(eqResponseDb(eq, EQGeom::hzForXFrac(fraction(i, n))), -EQGeom::maxDb, EQGeom::maxDb);
        points.emplace_back(i, EQGeom::yFracForDb(db) * h);
    }
    return points;
}

} // namespace quirrel
