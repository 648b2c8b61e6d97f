#pragma once

// The maths of the equaliser response graph, free of widgets: the axis mappings (a logarithmic
// frequency axis from 10 Hz to 24 kHz, a gain axis of +-15 dB), each band's term, the summed
// response of the enabled bands, the grid and its labels, and the curve's points.

#include "core/devices/orlun/orlun_data.h"

#include <QPointF>
#include <vector>

namespace quirrel {

// Fractions of the canvas: x from the left edge, y from the top.
struct EQGeom {
    static constexpr double minHz = 10, maxHz = 24000;
    static constexpr double maxDb = 15;

    static double xFracForHz(double hz);
    static double hzForXFrac(double fraction);
    static double yFracForDb(double db);
};

// Each band's term in dB at frequency f for a band at f0; gains in dB. A term whose frequencies
// are not above 0, or whose value is not finite, is 0, so no sum is ever NaN or infinite.
namespace eq_term {
double lowCut(double f, double f0);
double lowPass(double f, double f0);
double lowShelf(double f, double f0, double gainDb);
double highShelf(double f, double f0, double gainDb);
// qCell is the stored Q in tenths; below 1 it counts as 1.
double peak(double f, double f0, double gainDb, std::int64_t qCell);
} // namespace eq_term

// The sum of the terms of the bands whose enable value is exactly 1.
double eqResponseDb(const OrlunEqSet& eq, double hz);

// A band's point on the graph: its frequency in Hz and its gain in dB; the cuts (LC, LP) have no
// gain and sit on the 0 dB line.
bool eqBandHasGain(int band);
double eqBandHz(const OrlunEqSet& eq, int band);
double eqBandDb(const OrlunEqSet& eq, int band);

// What a pointer at (x, y) on a canvas of width w and height h sets a band to: the frequency of
// that column in whole Hz, and the gain of that row in tenths of a dB (the top edge +15 dB, the
// bottom edge -15 dB), each clamped into the band's range; the gain is 0 for a band without one.
struct EqBandSetting {
    int hz = 0;
    int tenthsDb = 0;
};
EqBandSetting eqBandSettingAt(int band, double x, double y, double w, double h);

struct EqGridLine {
    double value; // Hz or dB
    bool major;
};
struct EqAxisLabel {
    double value; // Hz or dB
    const char* text;
};

const std::vector<EqGridLine>& eqFrequencyLines();
const std::vector<EqGridLine>& eqGainLines();
const std::vector<EqAxisLabel>& eqFrequencyLabels();
const std::vector<EqAxisLabel>& eqGainLabels();

// Top-left corners of the labels on a canvas of width w and height h. Each is kept inside the
// canvas where it fits; where it cannot, it sits at the left or top margin.
double eqFrequencyLabelX(double w, double hz, double textWidth);
double eqFrequencyLabelY(double h);
double eqGainLabelX(double w);
double eqGainLabelY(double h, double db);
// The bold axis titles "Hz" (bottom left) and "dB" (top right).
QPointF eqHzTitleAt(double h);
QPointF eqDbTitleAt(double w);

// The response curve over a canvas of width w and height h: one point per pixel column and one
// more, each response clamped to +-15 dB so the curve never leaves the canvas.
std::vector<QPointF> eqCurvePoints(const OrlunEqSet& eq, double w, double h);

} // namespace quirrel
