// The equaliser canvas: what each pointer gesture reports to the page, and a picture of the graph
// with every band on.

#include "core/devices/orlun/eq_response.h"
#include "desktop/pages/orlun/orlun_eq_painter.h"
#include "desktop/theme.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using namespace quirrel;
using namespace quirrel::orlun;

namespace {

// The set a reset gives, every gain 0, so all knobs lie on the 0 dB line at mid-height.
OrlunEqSet resetSet(bool on)
{
    // Only the frequencies and the enables are set here, so every gain and Q keeps the default
    // that OrlunEqSet gives it.
    OrlunEqSet eq;
    for (auto& enable : eq.bandEnables)
        enable.value = on ? 1 : 0;
    eq.lcFreq.value = 30;
    eq.lsFreq.value = 80;
    eq.hsFreq.value = 12000;
    eq.lpFreq.value = 18000;
    // The five peaks go in rising order, 100 Hz to 4 kHz. The loop runs over peakFreqs.size(), so
    // this array must have at least as many entries as there are peak bands.
    const int peaks[] = {100, 400, 1000, 2000, 4000};
    for (std::size_t k = 0; k < eq.peakFreqs.size(); ++k)
        eq.peakFreqs[k].value = peaks[k];
    return eq;
}

// A canvas of 600 x 300 and the log of everything it reports.
struct Canvas {
    Canvas()
    {
        // The canvas starts with every band off, the same set for each case. The size is set
        // before the show, so the first layout is already 600 x 300, which the pixel-to-Hz figures
        // in the tests depend on.
        widget.setEqSet(resetSet(false));
        widget.resize(600, 300);
        widget.show();
        // The lambdas capture this, so each entry lands in this Canvas's own log. Their text
        // formats are exactly what the cases' expected logs compare against.
        QObject::connect(&widget, &OrlunEqCanvas::bandSelected, [this](int b) { log << QStringLiteral("selected %1").arg(b); });
        QObject::connect(&widget, &OrlunEqCanvas::bandMoved,
                         [this](int b, int hz, int db) { log << QStringLiteral("moved %1 %2 %3").arg(b).arg(hz).arg(db); });
        QObject::connect(&widget, &OrlunEqCanvas::bandReleased,
                         [this](int b, int hz, int db) { log << QStringLiteral("released %1 %2 %3").arg(b).arg(hz).arg(db); });
    }

    OrlunEqCanvas widget;
    QStringList log;
};

enum class Step { press, move, release, rightPress, rightRelease };
// One pointer event in a scripted gesture. By default it is sent at an absolute widget position.
struct PointerStep {
    Step step;
    QPoint at;
    bool fromKnob = false; // at is an offset from the centre of the case's knob
};

// Sends one event with no keyboard modifiers. A move carries no button, so the canvas must track a
// held button between the press and the release.
void perform(OrlunEqCanvas& widget, const PointerStep& s)
{
    switch (s.step) {
    case Step::press: QTest::mousePress(&widget, Qt::LeftButton, {}, s.at); break;
    case Step::move: QTest::mouseMove(&widget, s.at); break;
    case Step::release: QTest::mouseRelease(&widget, Qt::LeftButton, {}, s.at); break;
    case Step::rightPress: QTest::mousePress(&widget, Qt::RightButton, {}, s.at); break;
    case Step::rightRelease: QTest::mouseRelease(&widget, Qt::RightButton, {}, s.at); break;
    }
}

// A resize of a shown window is applied later, so this polls for up to 5000 ms and returns false
// if the size never arrives.
bool waitForSize(const QWidget& widget, QSize size)
{
    return QTest::qWaitFor([&] { return widget.size() == size; }, 5000);
}

// Rounds the knob's fractional centre to the nearest pixel, which is where the fromKnob steps aim.
QPoint knob(const OrlunEqCanvas& widget, int band)
{
    return widget.knobCentre(band).toPoint();
}

} // namespace

TEST(OrlunEqCanvas, PointerGestures)
{
    // On 600 x 300: x 300 is 489.9 Hz, x 450 is 3428.9 Hz; y 90 is +6.0 dB, y 150 is 0 dB.
    const QPoint empty(300, 90);
    // selected is the band chosen before the gesture. knobBand is the band whose knob the fromKnob
    // steps are measured from, or -1 when no step uses it. log is the expected report, and
    // selectedAfter is the selection that must remain.
    struct Case {
        const char* name;
        int selected;
        std::vector<PointerStep> steps;
        int knobBand;
        QStringList log;
        int selectedAfter;
    };
    // Band numbers in the logs follow the enum: P3 reports as 4, LS as 1, P1 as 2 and HS as 7.
    // Gain is reported in tenths of a dB, so the tap at y 90 (+6.0 dB) gives 60, and x 300 (489.9
    // Hz) rounds to 490. Drags past the edges are clamped to limits such as 18000 Hz and 120, or
    // 30 Hz and -120.
    const Case cases[] = {
        {"a tap on the canvas moves the band and writes once", P3,
         {{Step::press, empty}, {Step::release, empty}}, -1,
         {"moved 4 490 60", "released 4 490 60"}, P3},
        {"a drag reports each move and writes once, at its end", P3,
         {{Step::press, empty}, {Step::move, {450, 150}}, {Step::move, {599, 1}}, {Step::release, {600, 0}}}, -1,
         {"moved 4 490 60", "moved 4 3429 0", "moved 4 18000 120", "released 4 18000 120"}, P3},
        {"a drag that leaves the canvas is clamped into the band's ranges", P1,
         {{Step::press, empty}, {Step::move, {-40, 400}}, {Step::release, {-40, 400}}}, -1,
         {"moved 2 490 60", "moved 2 30 -120", "released 2 30 -120"}, P1},
        {"a cut has no gain: the height is ignored", LC,
         {{Step::press, {150, 0}}, {Step::release, {150, 0}}}, -1,
         {"moved 0 70 0", "released 0 70 0"}, LC},
        {"a tap on a knob only selects its band", P3,
         {{Step::press, {}, true}, {Step::release, {}, true}}, LS,
         {"selected 1"}, LS},
        {"a knob pressed, jiggled and let go only selects", P3,
         {{Step::press, {}, true}, {Step::move, {1, 0}, true}, {Step::release, {1, 0}, true}}, HS,
         {"selected 7"}, HS},
        {"a knob dragged away moves its band, written once at the end", P3,
         {{Step::press, {}, true}, {Step::move, empty}, {Step::release, empty}}, P1,
         {"selected 2", "moved 2 490 60", "released 2 490 60"}, P1},
        {"the right button does nothing", P3,
         {{Step::rightPress, empty}, {Step::move, {450, 150}}, {Step::rightRelease, {450, 150}}}, -1,
         {}, P3},
    };
    // Each case builds a fresh Canvas, so neither the log nor the selection carries over from the
    // one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        canvas.widget.setSelectedBand(c.selected);
        // The step is taken by value, so adding the knob offset leaves the const case untouched.
        for (PointerStep s : c.steps) {
            // The knob's centre is read at each step, from the canvas as it stands at that moment.
            if (s.fromKnob)
                s.at += knob(canvas.widget, c.knobBand);
            perform(canvas.widget, s);
        }
        // Both logs are joined into one string, so a mismatch prints the whole sequence at once.
        EXPECT_EQ(canvas.log.join(" | ").toStdString(), c.log.join(" | ").toStdString());
        EXPECT_EQ(canvas.widget.selectedBand(), c.selectedAfter);
    }
}

TEST(OrlunEqCanvas, KnobsFollowTheSetAndTheTopKnobTakesThePress)
{
    Canvas canvas;
    OrlunEqSet eq = resetSet(true);
    eq.peakFreqs[2].value = 1000;
    eq.peakGains[2].value = 60;
    canvas.widget.setEqSet(eq);
    // 1000 Hz is 0.5917 of the width; +6 dB is 0.3 of the height.
    EXPECT_NEAR(canvas.widget.knobCentre(P3).x(), 355.0, 0.1);
    // 0.3 of 300 is exactly 90, so the y value is checked with almost no tolerance.
    EXPECT_NEAR(canvas.widget.knobCentre(P3).y(), 90.0, 1e-9);
    // 150 is half of the 300 height, where a gain of 0 sits.
    EXPECT_EQ(canvas.widget.knobCentre(LP).y(), 150) << "a cut sits on the 0 dB line";

    const QPointF p3 = canvas.widget.knobCentre(P3);
    // The diagonal point is about 12.0 px from the centre, farther than the 10 px miss on the
    // right. The hit area is therefore a square rather than a disc.
    EXPECT_EQ(canvas.widget.bandAt(p3 + QPointF(8.5, -8.5)), P3) << "the knob's square counts";
    EXPECT_EQ(canvas.widget.bandAt(p3 + QPointF(10, 0)), -1);

    // LC (bottom of the stack) under P5 and HS: the top-most one, P5, is hit.
    eq.lcFreq.value = 4000;
    eq.hsFreq.value = 4000;
    canvas.widget.setEqSet(eq);
    EXPECT_EQ(canvas.widget.bandAt(canvas.widget.knobCentre(LC)), P5);
}

TEST(OrlunEqCanvas, ScreenshotWithEveryBandOn)
{
    // The dark theme sets the colours that the pixel checks below compare against.
    applyDarkTheme(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    QWidget window;
    window.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&window);
    // The 16 px margins take 932 x 332 down to the 900 x 300 canvas asserted after the show.
    layout->setContentsMargins(16, 16, 16, 16);
    auto* widget = new OrlunEqCanvas;
    layout->addWidget(widget);
    OrlunEqSet eq = resetSet(true);
    eq.lcFreq.value = 40;
    eq.lsGain.value = 40;
    eq.hsGain.value = -50;
    eq.lpFreq.value = 16000;
    // The gains use the same tenths-of-a-dB units as the gestures report.
    const int gains[] = {-60, 90, -30, 50, 120};
    const int qs[] = {10, 20, 5, 40, 80};
    for (std::size_t k = 0; k < eq.peakGains.size(); ++k) {
        eq.peakGains[k].value = gains[k];
        eq.peakQs[k].value = qs[k];
    }
    widget->setEqSet(eq);
    widget->setSelectedBand(P3);
    window.resize(932, 332);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(widget->size(), QSize(900, 300));

    const QImage picture = widget->grab().toImage();
    const QString dir = QStringLiteral(QUIRREL_BUILD_DIR "/screenshots");
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/orlun-eq-graph.png");
    EXPECT_TRUE(picture.save(path)) << path.toStdString();
    std::cout << "equaliser graph screenshot: " << path.toStdString() << std::endl;

    // Compares red, green and blue separately, each within the tolerance, and ignores alpha.
    const auto near = [](QColor a, QColor b, int tolerance) {
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
            && std::abs(a.blue() - b.blue()) <= tolerance;
    };
    // grab() renders at the device pixel ratio, so logical points are scaled before a pixel is
    // read.
    const qreal scale = picture.devicePixelRatio();
    const auto pixel = [&](QPointF p) { return picture.pixelColor((p * scale).toPoint()); };

    // The curve runs in the accent colour through the summed response, column by column.
    const auto curve = eqCurvePoints(eq, 900, 300);
    int onCurve = 0, checked = 0;
    // Samples 21 columns, from 100 to 859 in steps of 37, staying clear of both edges.
    for (int x = 100; x < 860; x += 37) {
        if (widget->bandAt(curve[static_cast<std::size_t>(x)]) >= 0)
            continue; // under a knob
        ++checked;
        const QPointF at = curve[static_cast<std::size_t>(x)];
        bool found = false;
        // Allows a 2 x 3 neighbourhood so that anti-aliasing and rounding of the point cannot miss
        // the line.
        for (int dx = -1; dx <= 0; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                found = found || near(pixel(at + QPointF(dx, dy)), QColor(0xFF33EAB8), 40);
        onCurve += found ? 1 : 0;
    }
    // At least 11 sampled columns must be free of knobs, so the check cannot pass on almost
    // nothing.
    EXPECT_GT(checked, 10);
    EXPECT_EQ(onCurve, checked);

    // Each knob in its bright colour; only the selected one has a light ring.
    for (int band = 0; band < eq::bandCount; ++band) {
        SCOPED_TRACE(band);
        const QPointF centre = widget->knobCentre(band);
        if (widget->bandAt(centre) != band)
            continue; // covered by a later knob
        EXPECT_TRUE(near(pixel(centre), orlunBandColor(band, true), 50)) << pixel(centre).name().toStdString();
        // 7.5 px to the right of the centre falls on the ring, outside the knob's fill.
        const bool ringed = near(pixel(centre + QPointF(7.5, 0)), QColor(0xFFF2F2F5), 40);
        EXPECT_EQ(ringed, band == P3);
    }

    // The grid follows a new size: the major 1000 Hz line moves to its new column.
    window.resize(632, 332);
    ASSERT_TRUE(waitForSize(*widget, QSize(600, 300)));
    const QImage narrower = widget->grab().toImage();
    // Row 20 lies near the top of the canvas.
    const auto brightness = [&](int x) { return qGray(narrower.pixel(QPoint(x, 20) * narrower.devicePixelRatio())); };
    // 1000 Hz is 0.5917 of the width, so the line is at column 355.
    const int line = static_cast<int>(600 * EQGeom::xFracForHz(1000));
    // The line must be more than 30 grey levels brighter than the background 6 px to its right.
    EXPECT_GT(brightness(line), brightness(line + 6) + 30);
}
