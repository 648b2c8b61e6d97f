/*
 * Tests the equaliser response maths and its drawing geometry. It covers the log frequency axis
 * and linear gain axis, the per-band terms that eqResponseDb sums, the sampling of that sum into
 * canvas points, the grid and label tables, label placement, and the conversion between bands and
 * pointer positions. The Eq helper starts from a default OrlunEqSet and enables only the bands a
 * case names, so every other band contributes nothing. The tests share no state.
 */
#include "core/devices/orlun/eq_response.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quirrel;
using namespace quirrel::orlun;

namespace {

// An equaliser with every band off, frequencies and gains as given per band.
struct Eq {
    OrlunEqSet set;

    // Enables band b by setting its enable cell to exactly 1 and writes its frequency. Gain, in
    // tenths of a dB, goes only to shelves and peaks, and the Q cell only to peaks. Every band
    // other than LC, LP, LS and HS is treated as a peak and indexed from P1, so P1 to P5 map to
    // slots 0 to 4. It returns itself so that calls can be chained.
    Eq& band(int b, int hz, int tenthsDb = 0, int qCell = 5)
    {
        set.bandEnables[static_cast<std::size_t>(b)].value = 1;
        switch (b) {
        case LC: set.lcFreq.value = hz; break;
        case LP: set.lpFreq.value = hz; break;
        case LS: set.lsFreq.value = hz; set.lsGain.value = tenthsDb; break;
        case HS: set.hsFreq.value = hz; set.hsGain.value = tenthsDb; break;
        default: {
            const auto k = static_cast<std::size_t>(b - P1);
            set.peakFreqs[k].value = hz;
            set.peakGains[k].value = tenthsDb;
            set.peakQs[k].value = qCell;
        }
        }
        return *this;
    }
};

// Used to check that a term or response with a non-finite input adds nothing.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(EqResponse, AxisMappings)
{
    struct Case {
        double hz, fraction;
    };
    // The frequency axis is logarithmic from 10 Hz to 24 kHz. For 100 Hz,
    // log10(100/10)/log10(2400) = 1/3.380 = 0.2958. Inputs of 5, 0 and −3 Hz clamp to 0, and 30
    // kHz clamps to 1.
    for (const Case& c : {Case{10, 0}, Case{24000, 1}, Case{100, 0.2958}, Case{1000, 0.5917}, Case{10000, 0.8875},
                          Case{5, 0}, Case{0, 0}, Case{-3, 0}, Case{30000, 1}}) {
        SCOPED_TRACE(c.hz);
        EXPECT_NEAR(EQGeom::xFracForHz(c.hz), c.fraction, 5e-5);
    }
    // The middle of the axis is the geometric mean of its ends: 10·√2400 ≈ 489.9 Hz. Fractions
    // outside 0..1 clamp to the end frequencies.
    EXPECT_NEAR(EQGeom::hzForXFrac(0.5), 489.9, 0.05);
    EXPECT_DOUBLE_EQ(EQGeom::hzForXFrac(-1), 10);
    EXPECT_DOUBLE_EQ(EQGeom::hzForXFrac(2), 24000);
    EXPECT_NEAR(EQGeom::hzForXFrac(EQGeom::xFracForHz(1234)), 1234, 1e-9);
    struct Gain {
        double db, fraction;
    };
    // The gain axis runs linearly from +15 dB at the top (0) to −15 dB at the bottom (1). For 6
    // dB, (15−6)/30 = 0.3. Both +20 and −99 clamp to the edges.
    for (const Gain& g : {Gain{15, 0}, Gain{0, 0.5}, Gain{-15, 1}, Gain{20, 0}, Gain{-99, 1}, Gain{6, 0.3}})
        EXPECT_DOUBLE_EQ(EQGeom::yFracForDb(g.db), g.fraction) << g.db;
}

TEST(EqResponse, EachBandAtItsFrequencyAndAnOctaveAway)
{
    struct Case {
        const char* name;
        Eq eq;
        double hz, db;
    };
    // The cut and pass values follow an amplitude of x²/(1+x²) or 1/(1+x²), with x = hz/f0. At f0
    // that gives 0.5, or −6.02 dB, and an octave below a cut it gives 0.25/1.25 = 0.2, or −13.98
    // dB. Shelves scale their gain by the same factor: 6 dB becomes 3, 4.8 and 1.2. Peak cases fit
    // gain·exp(−(Q·ln x)²/200). At e² with Q cell 5 that is 12·e^−0.5 = 7.2784. The LC-plus-peak
    // sum is −6.0206 + 6.
    const Case cases[] = {
        {"LC at f0", Eq{}.band(LC, 100), 100, -6.0206},
        {"LC an octave below", Eq{}.band(LC, 100), 50, -13.9794},
        {"LC an octave above", Eq{}.band(LC, 100), 200, -1.9382},
        {"LP at f0", Eq{}.band(LP, 1000), 1000, -6.0206},
        {"LP an octave above", Eq{}.band(LP, 1000), 2000, -13.9794},
        {"LP an octave below", Eq{}.band(LP, 1000), 500, -1.9382},
        {"LS at f0", Eq{}.band(LS, 200, 60), 200, 3},
        {"LS an octave below", Eq{}.band(LS, 200, 60), 100, 4.8},
        {"LS an octave above", Eq{}.band(LS, 200, 60), 400, 1.2},
        {"HS at f0", Eq{}.band(HS, 2000, -60), 2000, -3},
        {"HS an octave above", Eq{}.band(HS, 2000, -60), 4000, -4.8},
        {"HS an octave below", Eq{}.band(HS, 2000, -60), 1000, -1.2},
        {"peak at f0", Eq{}.band(P1, 1000, 120), 1000, 12},
        {"peak at f0 e^2", Eq{}.band(P3, 1000, 120), 7389.056, 7.2784},
        {"peak an octave away", Eq{}.band(P5, 1000, 120), 2000, 11.3004},
        {"Q cell 0 counts as 1", Eq{}.band(P2, 1000, 100, 0), 1000 * std::exp(3.0), 10 * std::exp(-9.0 / 200)},
        {"sum of LC and a peak", Eq{}.band(LC, 100).band(P1, 100, 60, 10), 100, -0.0206},
        {"nothing enabled", Eq{}, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(eqResponseDb(c.eq.set, c.hz), c.db, 1e-3);
    }
}

// An enable cell of 2 or 255 leaves the shelf off just as 0 does, so the response at its own
// frequency stays flat at 0 dB.
TEST(EqResponse, OnlyEnableValueOneCounts)
{
    Eq eq;
    eq.band(LS, 200, 60);
    for (int enable : {0, 2, 255}) {
        eq.set.bandEnables[LS].value = enable;
        EXPECT_EQ(eqResponseDb(eq.set, 200), 0) << enable;
    }
}

TEST(EqResponse, TermsThatCannotBeComputedAreLeftOut)
{
    // Frequencies of 0 or below, and values that are not finite, add nothing.
    EXPECT_EQ(eq_term::lowCut(100, 0), 0);
    EXPECT_EQ(eq_term::lowCut(0, 100), 0);
    EXPECT_EQ(eq_term::lowPass(-5, 100), 0);
    EXPECT_EQ(eq_term::lowShelf(100, -1, 6), 0);
    EXPECT_EQ(eq_term::highShelf(0, 100, 6), 0);
    EXPECT_EQ(eq_term::peak(100, 0, 6, 5), 0);
    EXPECT_EQ(eq_term::peak(notANumber, 100, 6, 5), 0);
    // The two arguments are so far apart that their ratio leaves the double range. The magnitude
    // then becomes 0 and its log10 would be minus infinity, so the term is dropped instead.
    EXPECT_EQ(eq_term::lowCut(1e-300, 1e300), 0) << "log10 of 0";
    EXPECT_EQ(eq_term::lowShelf(100, 100, notANumber), 0);

    Eq zeroed;
    // Every kind of band is enabled here, but each has frequency 0. The sum must stay 0 at every
    // probe, including a NaN frequency.
    zeroed.band(LC, 0).band(LP, 0).band(LS, 0, 60).band(HS, 0, 60).band(P1, 0, 60);
    for (double hz : {0.0, 10.0, 1000.0, 24000.0, notANumber})
        EXPECT_EQ(eqResponseDb(zeroed.set, hz), 0) << hz;
}

TEST(EqResponse, CurvePoints)
{
    // A curve has one point per whole column from 0 to the width, so a width of 1200 gives 1201
    // points. With no band enabled, every y is half of the 300 px height.
    const auto flat = eqCurvePoints(OrlunEqSet{}, 1200, 300);
    ASSERT_EQ(flat.size(), 1201u);
    for (std::size_t i = 0; i < flat.size(); ++i) {
        ASSERT_EQ(flat[i].x(), static_cast<double>(i));
        ASSERT_EQ(flat[i].y(), 150);
    }
    EXPECT_EQ(eqCurvePoints(OrlunEqSet{}, 99.2, 10).size(), 101u) << "the width rounded up, plus one";

    // Beyond the range the curve runs along the edge.
    Eq loud;
    // At 10 Hz, the +12 dB shelf reaching up to 18 kHz and the broad +12 dB peak at 30 Hz add to
    // about +24 dB. That is beyond +15, so the first point is pinned to y 0. In the quiet case,
    // the low cut at 18 kHz is far below −15 dB at 10 Hz, so the point is pinned to the 200 px
    // bottom.
    loud.band(LS, 18000, 120).band(P1, 30, 120, 1);
    const auto top = eqCurvePoints(loud.set, 50, 200);
    EXPECT_EQ(top.front().y(), 0);
    Eq quiet;
    quiet.band(LC, 18000).band(HS, 30, -120);
    EXPECT_EQ(eqCurvePoints(quiet.set, 50, 200).front().y(), 200);

    // A peak at the middle frequency of the axis sits at the middle column.
    Eq peak;
    // The peak is set to round(489.9) = 490 Hz with a very narrow Q cell of 160. Column 50 of a
    // 100 px canvas is fraction 0.5, about 489.9 Hz, so it reaches nearly the full +12 dB: 300·0.1
    // = 30 px. Column 0, at 10 Hz, stays at the flat 150.
    peak.band(P1, static_cast<int>(std::lround(EQGeom::hzForXFrac(0.5))), 120, 160);
    const auto points = eqCurvePoints(peak.set, 100, 300);
    EXPECT_NEAR(points[50].y(), 300 * EQGeom::yFracForDb(12), 0.1);
    EXPECT_NEAR(points[0].y(), 150, 1e-6);

    // A zero, negative or NaN width still yields exactly one point, and its y is finite.
    for (double w : {0.0, -4.0, notANumber}) {
        const auto one = eqCurvePoints(peak.set, w, 300);
        ASSERT_EQ(one.size(), 1u) << w;
        EXPECT_TRUE(std::isfinite(one[0].y()));
    }
}

TEST(EqResponse, GridAndLabels)
{
    // The frequency grid has 28 lines from 20 Hz to 18 kHz in ascending order. Index 8 is 100 Hz,
    // so 20 to 90 take indexes 0 to 7. Only 30, 100, 1000 and 10000 are major.
    const auto& lines = eqFrequencyLines();
    ASSERT_EQ(lines.size(), 28u);
    std::vector<double> majors;
    for (const auto& line : lines)
        if (line.major)
            majors.push_back(line.value);
    EXPECT_EQ(majors, (std::vector<double>{30, 100, 1000, 10000}));
    EXPECT_EQ(lines.front().value, 20);
    EXPECT_EQ(lines[8].value, 100);
    EXPECT_EQ(lines.back().value, 18000);

    const auto& gains = eqGainLines();
    // The gain grid has 11 lines from −15 to +15 dB in 3 dB steps, and only the 0 dB line at index
    // 5 is major.
    ASSERT_EQ(gains.size(), 11u);
    EXPECT_EQ(gains.front().value, -15);
    EXPECT_EQ(gains.back().value, 15);
    EXPECT_EQ(std::count_if(gains.begin(), gains.end(), [](const auto& l) { return l.major; }), 1);
    EXPECT_TRUE(gains[5].major && gains[5].value == 0);

    QStringList freqTexts, gainTexts;
    for (const auto& label : eqFrequencyLabels())
        freqTexts << label.text;
    for (const auto& label : eqGainLabels())
        gainTexts << label.text + QStringLiteral("@") + QString::number(label.value);
    // Frequencies of 1000 and above are written with K. The gain labels stop at −12, so the −15 dB
    // line has none, and each label's value equals its text.
    EXPECT_EQ(freqTexts.join(' '), "30 40 70 100 200 400 700 1K 2K 4K 7K 10K 18K");
    EXPECT_EQ(gainTexts.join(' '), "15@15 12@12 9@9 6@6 3@3 0@0 -3@-3 -6@-6 -9@-9 -12@-12");
}

TEST(EqResponse, LabelPlacement)
{
    // A label normally starts 1 px right of its line: width·xFrac(hz)+1. If that would run past
    // width−2, it moves left, e.g. 300−2−20 = 278. Any start below 2, such as 10 Hz at fraction 0
    // giving 1, is raised to 2.
    EXPECT_DOUBLE_EQ(eqFrequencyLabelX(1000, 30, 12), 1000 * EQGeom::xFracForHz(30) + 1);
    EXPECT_DOUBLE_EQ(eqFrequencyLabelX(1000, 18000, 20), 1000 * EQGeom::xFracForHz(18000) + 1);
    EXPECT_DOUBLE_EQ(eqFrequencyLabelX(300, 18000, 20), 278) << "ends 2 px before the right edge";
    EXPECT_DOUBLE_EQ(eqFrequencyLabelX(10, 18000, 20), 2) << "too narrow: at the left margin";
    EXPECT_DOUBLE_EQ(eqFrequencyLabelX(1000, 10, 12), 2);
    // The frequency labels and the Hz title sit 12 px above the bottom edge: 300−12 = 288.
    EXPECT_DOUBLE_EQ(eqFrequencyLabelY(300), 288);

    // The gain labels start 22 px left of the right edge.
    EXPECT_DOUBLE_EQ(eqGainLabelX(1000), 978);
    // Each gain label sits 1 px below its line: 300·yFrac+1. At −12 dB that is 300·0.9+1 = 271. At
    // −15 it would be 301, but it is held at height−11 = 289. For height 5 that bound is −6, and
    // the top bound of 0 wins.
    EXPECT_DOUBLE_EQ(eqGainLabelY(300, 15), 1);
    EXPECT_DOUBLE_EQ(eqGainLabelY(300, -12), 271);
    EXPECT_DOUBLE_EQ(eqGainLabelY(300, -15), 289) << "the bottom label stays inside";
    EXPECT_DOUBLE_EQ(eqGainLabelY(5, 0), 0) << "too low: at the top";

    EXPECT_EQ(eqHzTitleAt(300), QPointF(3, 288));
    // The dB title sits 38 px left of the right edge and 1 px from the top.
    EXPECT_EQ(eqDbTitleAt(1000), QPointF(962, 1));
}

TEST(EqResponse, BandPointsAndPointerSettings)
{
    Eq eq;
    // Gains are in tenths, so −15 reads as −1.5 dB and 25 as 2.5 dB. The arrays are indexed by
    // band number, which gives the order LC, LS, P1–P5, HS, LP. LC and LP report 0 dB and have no
    // gain.
    eq.band(LC, 31).band(LS, 81, -15).band(P1, 101, 1).band(P2, 102, 2).band(P3, 103, 3).band(P4, 104, 4);
    eq.band(P5, 105, 5).band(HS, 12001, 25).band(LP, 17999);
    const double hz[] = {31, 81, 101, 102, 103, 104, 105, 12001, 17999};
    const double db[] = {0, -1.5, 0.1, 0.2, 0.3, 0.4, 0.5, 2.5, 0};
    for (int band = 0; band < eq::bandCount; ++band) {
        SCOPED_TRACE(band);
        EXPECT_EQ(eqBandHz(eq.set, band), hz[band]);
        EXPECT_DOUBLE_EQ(eqBandDb(eq.set, band), db[band]);
        EXPECT_EQ(eqBandHasGain(band), band != LC && band != LP);
    }

    // A canvas without size counts as its top-left corner.
    const EqBandSetting corner = eqBandSettingAt(P2, 50, 50, 0, 0);
    EXPECT_EQ(corner.hz, 30);
    EXPECT_EQ(corner.tenthsDb, 120);
    // On a 100 px canvas, y 75 is fraction 0.75, which gives 15−30·0.75 = −7.5 dB, or −75 tenths.
    EXPECT_EQ(eqBandSettingAt(HS, 25, 75, 100, 100).tenthsDb, -75);
}
