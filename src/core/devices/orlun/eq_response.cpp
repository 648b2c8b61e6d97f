#include "core/devices/orlun/eq_response.h"

#include <algorithm>
#include <cmath>
#include <optional>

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

// 20 log10(r / (r + 1)): -6.02 dB where r = 1.
double cutTerm(double r)
{
    return finiteOrZero(20 * std::log10(r / (r + 1)));
}

// A bell further than this from its frequency adds less than 1e-20 of its gain: nothing to draw,
// and exp would take its slow underflow path for every such point.
constexpr double negligibleExponent = -46;

// One band, prepared once so that a point of the curve costs at most one logarithm or exponential
// per band (the frequency's own logarithm is shared by all bands).
struct BandTerm {
    enum class Kind { lowCut, lowPass, lowShelf, highShelf, peak };
    Kind kind;
    double f0, lnF0, gainDb;
    double bellSpread; // 1 / (2 s^2) with s = 1 / q, so q^2 / 2
};

// No term for a band whose frequency is not above 0.
std::optional<BandTerm> bandTerm(BandTerm::Kind kind, double f0, double gainDb = 0, std::int64_t qCell = 1)
{
    if (!(f0 > 0))
        return std::nullopt;
    const double q = static_cast<double>(std::max<std::int64_t>(qCell, 1)) / 10;
    return BandTerm{kind, f0, std::log(f0), gainDb, q * q / 2};
}

// The term at f > 0, given ln f.
double termAt(const BandTerm& t, double f, double lnF)
{
    using Kind = BandTerm::Kind;
    switch (t.kind) {
    case Kind::lowCut: return cutTerm(squared(f / t.f0));
    case Kind::lowPass: return cutTerm(squared(t.f0 / f));
    case Kind::lowShelf: return finiteOrZero(t.gainDb / (squared(f / t.f0) + 1));
    case Kind::highShelf: return finiteOrZero(t.gainDb / (squared(t.f0 / f) + 1));
    case Kind::peak: {
        const double exponent = -squared(lnF - t.lnF0) * t.bellSpread;
        return exponent < negligibleExponent ? 0 : finiteOrZero(t.gainDb * std::exp(exponent));
    }
    }
    return 0;
}

double termValue(const std::optional<BandTerm>& term, double f)
{
    return term && f > 0 ? termAt(*term, f, std::log(f)) : 0;
}

bool on(const AddrUnsigned8Data& enable)
{
    return enable.value == 1;
}

// The terms of the enabled bands, in the order they are summed.
std::vector<BandTerm> enabledTerms(const OrlunEqSet& eq)
{
    using namespace orlun;
    using Kind = BandTerm::Kind;
    const auto hz = [](const AddrUnsigned16Data& cell) { return static_cast<double>(cell.value); };
    const auto db = [](const AddrSigned8Data& cell) { return static_cast<double>(cell.value) / 10; };
    const auto& en = eq.bandEnables;
    std::vector<BandTerm> terms;
    const auto add = [&terms](const AddrUnsigned8Data& enable, const std::optional<BandTerm>& term) {
        if (on(enable) && term)
            terms.push_back(*term);
    };
    add(en[LC], bandTerm(Kind::lowCut, hz(eq.lcFreq)));
    add(en[LP], bandTerm(Kind::lowPass, hz(eq.lpFreq)));
    add(en[LS], bandTerm(Kind::lowShelf, hz(eq.lsFreq), db(eq.lsGain)));
    add(en[HS], bandTerm(Kind::highShelf, hz(eq.hsFreq), db(eq.hsGain)));
    for (std::size_t k = 0; k < eq.peakFreqs.size(); ++k)
        add(en[P1 + k], bandTerm(Kind::peak, hz(eq.peakFreqs[k]), db(eq.peakGains[k]), eq.peakQs[k].value));
    return terms;
}

double sumAt(const std::vector<BandTerm>& terms, double f, double lnF)
{
    double sum = 0;
    for (const BandTerm& term : terms)
        sum += termAt(term, f, lnF);
    return sum;
}

double fraction(int i, int n)
{
    return n > 0 ? std::clamp(static_cast<double>(i) / n, 0.0, 1.0) : 0.0;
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

using Kind = BandTerm::Kind;

double lowCut(double f, double f0)
{
    return termValue(bandTerm(Kind::lowCut, f0), f);
}

double lowPass(double f, double f0)
{
    return termValue(bandTerm(Kind::lowPass, f0), f);
}

double lowShelf(double f, double f0, double gainDb)
{
    return termValue(bandTerm(Kind::lowShelf, f0, gainDb), f);
}

double highShelf(double f, double f0, double gainDb)
{
    return termValue(bandTerm(Kind::highShelf, f0, gainDb), f);
}

double peak(double f, double f0, double gainDb, std::int64_t qCell)
{
    return termValue(bandTerm(Kind::peak, f0, gainDb, qCell), f);
}

} // namespace eq_term

double eqResponseDb(const OrlunEqSet& eq, double hz)
{
    return hz > 0 ? sumAt(enabledTerms(eq), hz, std::log(hz)) : 0;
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
    const std::vector<BandTerm> terms = enabledTerms(eq);
    std::vector<QPointF> points;
    points.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const double lnF = lnMin + fraction(i, n) * lnSpan; // the logarithm of hzForXFrac(i / n)
        const double db = std::clamp(sumAt(terms, std::exp(lnF), lnF), -EQGeom::maxDb, EQGeom::maxDb);
        points.emplace_back(i, EQGeom::yFracForDb(db) * h);
    }
    return points;
}

} // namespace quirrel
