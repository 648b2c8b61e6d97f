/*
 * Paints the equaliser's response graph and turns pointer gestures on it into band settings.
 * EQResponsePainter draws two layers from the geometry helpers in eq_response: a scale of grid
 * lines and labels, and the summed curve. m_graph holds a reference to the canvas's own m_eq, so
 * assigning m_eq in setEqSet is all the painter needs. OrlunEqCanvas caches the scale in an image
 * for each size and pixel ratio, then paints the curve and the knobs over it on every paint, and
 * it skips repaints when it is handed equal values. Presses hit-test the knobs in reverse
 * knobStacking order or move the selected band, and moves and releases convert the pointer into a
 * clamped hz and tenths-of-dB setting that is emitted for the controller to store.
 */
#include "desktop/pages/orlun/orlun_eq_painter.h"

#include "core/devices/orlun/eq_response.h"
#include "desktop/theme.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>

namespace quirrel {

namespace {

using namespace orlun;

constexpr QRgb gridColor = 0xFFB5B5BC;
// Minor lines are drawn fainter than major ones, at 16% against 42% alpha over the same grey.
constexpr qreal minorGridOpacity = 0.16, majorGridOpacity = 0.42;
constexpr int labelPixelSize = 9;
constexpr QRgb curveColor = 0xFF33EAB8;
constexpr qreal curveWidth = 2;

constexpr QRgb selectedKnobBorder = 0xFFF2F2F5;
constexpr qreal knobOpacity = 0.85, knobBorderWidth = 2;
constexpr qreal cornerRadius = 8;
constexpr int canvasHeight = 300;

struct BandColors {
    QRgb bright, dark;
};
// One bright and one dark colour per band, in band order from LC to LP, looked up by band number
// in orlunBandColor.
constexpr std::array<BandColors, eq::bandCount> bandColors{{
    {0xFFFF9F0A, 0xFF6E5400}, // LC
    {0xFF0A84FF, 0xFF034175}, // LS
    {0xFFFF453A, 0xFF80130A}, // P1
    {0xFFB0B0B6, 0xFF45454A}, // P2
    {0xFFFF66B3, 0xFF6E2E55}, // P3
    {0xFFFFD60A, 0xFF6B5A0A}, // P4
    {0xFF33EAB8, 0xFF14695A}, // P5
    {0xFFBF5AF2, 0xFF5C2C7A}, // HS
    {0xFF30D158, 0xFF14692B}, // LP
}};

// Bottom to top: a later knob covers an earlier one and takes the press where they overlap.
constexpr std::array<int, eq::bandCount> knobStacking{LC, LS, HS, LP, P1, P2, P3, P4, P5};

QFont labelFont(bool bold)
{
    // Starts from the application font, so the family follows the app; only the pixel size and the
    // weight change.
    QFont font = QApplication::font();
    font.setPixelSize(labelPixelSize);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}

QPen gridPen(bool major)
{
    QColor color(gridColor);
    color.setAlphaF(major ? majorGridOpacity : minorGridOpacity);
    return QPen(color, 1);
}

bool bandOn(const OrlunEqSet& eq, int band)
{
    // A band counts as on only when its value is exactly 1; any other value is painted in the dark
    // colour.
    return eq.bandEnables.at(static_cast<std::size_t>(band)).value == 1;
}

// Every value the graph and the knobs are drawn from, so an unchanged set costs no repaint.
bool sameValues(const OrlunEqSet& a, const OrlunEqSet& b)
{
    // Elements are compared by their value member only, pairwise over each array, in the same
    // order in both sets.
    const auto same = [](const auto& x, const auto& y) {
        return std::equal(x.begin(), x.end(), y.begin(), [](const auto& c, const auto& d) { return c.value == d.value; });
    };
    return same(a.bandEnables, b.bandEnables) && same(a.peakQs, b.peakQs) && same(a.peakGains, b.peakGains)
        && same(a.peakFreqs, b.peakFreqs) && a.lsGain.value == b.lsGain.value && a.hsGain.value == b.hsGain.value
        && a.lsFreq.value == b.lsFreq.value && a.hsFreq.value == b.hsFreq.value && a.lpFreq.value == b.lpFreq.value
        && a.lcFreq.value == b.lcFreq.value;
}

} // namespace

QColor orlunBandColor(int band, bool on)
{
    // at() throws for a band outside the table instead of reading past it.
    const BandColors& colors = bandColors.at(static_cast<std::size_t>(band));
    return QColor(on ? colors.bright : colors.dark);
}

// m_eq is a reference, so each paint shows whatever the referenced set holds at that moment; the
// painter must not outlive that set.
EQResponsePainter::EQResponsePainter(const OrlunEqSet& eq) : m_eq(eq), m_labelFont(labelFont(false)), m_titleFont(labelFont(true))
{
}

void EQResponsePainter::paint(QPainter& canvas, QSizeF size) const
{
    paintScale(canvas, size);
    paintCurve(canvas, size);
}

void EQResponsePainter::paintScale(QPainter& canvas, QSizeF size) const
{
    canvas.save();
    paintGrid(canvas, size);
    paintLabels(canvas, size);
    canvas.restore();
}

void EQResponsePainter::paintGrid(QPainter& canvas, QSizeF size) const
{
    const qreal w = size.width(), h = size.height();
    // Antialiasing is off for the one-pixel lines, so each line falls on whole pixels rather than
    // blending across two columns or rows.
    canvas.setRenderHint(QPainter::Antialiasing, false);
    for (const EqGridLine& line : eqFrequencyLines()) {
        // Each line's position is the width, or the height below, times the fraction that the
        // EQGeom scale gives for its value.
        const qreal x = w * EQGeom::xFracForHz(line.value);
        canvas.setPen(gridPen(line.major));
        canvas.drawLine(QPointF(x, 0), QPointF(x, h));
    }
    for (const EqGridLine& line : eqGainLines()) {
        const qreal y = h * EQGeom::yFracForDb(line.value);
        canvas.setPen(gridPen(line.major));
        canvas.drawLine(QPointF(0, y), QPointF(w, y));
    }
}

void EQResponsePainter::paintLabels(QPainter& canvas, QSizeF size) const
{
    const qreal w = size.width(), h = size.height();
    canvas.setRenderHint(QPainter::TextAntialiasing);
    canvas.setPen(QColor(gridColor));
    for (const EqAxisLabel& label : eqFrequencyLabels()) {
        const QString text = QString::fromLatin1(label.text);
        // The measured text width goes into eqFrequencyLabelX, which uses it to place the label
        // against the line's x.
        const qreal x = eqFrequencyLabelX(w, label.value, _textWidth(text, m_labelFont));
        _drawLabel(canvas, text, QPointF(x, eqFrequencyLabelY(h)), m_labelFont);
    }
    _drawLabel(canvas, QStringLiteral("Hz"), eqHzTitleAt(h), m_titleFont);
    for (const EqAxisLabel& label : eqGainLabels())
        _drawLabel(canvas, QString::fromLatin1(label.text), QPointF(eqGainLabelX(w), eqGainLabelY(h, label.value)), m_labelFont);
    _drawLabel(canvas, QStringLiteral("dB"), eqDbTitleAt(w), m_titleFont);
}

void EQResponsePainter::paintCurve(QPainter& canvas, QSizeF size) const
{
    const std::vector<QPointF> points = eqCurvePoints(m_eq, size.width(), size.height());
    // One pixel column per segment, each drawn as its own line with square caps: the caps
    // overlap at every joint, so it looks like a round-joined path, and the raster engine draws
    // separate wide lines several times faster than it strokes a joined path. The curve's two
    // ends lie on the canvas edges, where their caps are clipped.
    std::vector<QLineF> segments;
    // n points give n - 1 segments; fewer than two points give none, and drawLines then draws
    // nothing.
    segments.reserve(points.size());
    for (std::size_t i = 1; i < points.size(); ++i)
        segments.emplace_back(points[i - 1], points[i]);
    QPen pen{QColor(curveColor), curveWidth};
    pen.setCapStyle(Qt::SquareCap);
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setPen(pen);
    canvas.drawLines(segments.data(), static_cast<int>(segments.size()));
    canvas.restore();
}

void EQResponsePainter::_drawLabel(QPainter& canvas, const QString& text, QPointF topLeft, const QFont& style) const
{
    canvas.setFont(style);
    // drawText takes a baseline point, so adding the font's ascent turns the requested top-left
    // into that baseline.
    canvas.drawText(topLeft + QPointF(0, QFontMetricsF(style).ascent()), text);
}

qreal EQResponsePainter::_textWidth(const QString& text, const QFont& style) const
{
    return QFontMetricsF(style).horizontalAdvance(text);
}

OrlunEqCanvas::OrlunEqCanvas(QWidget* parent) : QWidget(parent)
{
    // The height stays at the hint's 300 px while the width follows the layout.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void OrlunEqCanvas::setEqSet(const OrlunEqSet& eq)
{
    // Equal values return before the copy, so the controller can push the set on every redraw
    // without causing a repaint.
    if (sameValues(eq, m_eq))
        return;
    m_eq = eq;
    update();
}

void OrlunEqCanvas::setSelectedBand(int band)
{
    // A band outside 0..eq::bandCount-1 leaves the selection as it was.
    if (band == m_selected || band < 0 || band >= eq::bandCount)
        return;
    m_selected = band;
    update();
}

QPointF OrlunEqCanvas::knobCentre(int band) const
{
    // The knob uses the same fraction-of-size mapping as the grid, so it sits on the scale at its
    // band's frequency and gain.
    return {width() * EQGeom::xFracForHz(eqBandHz(m_eq, band)), height() * EQGeom::yFracForDb(eqBandDb(m_eq, band))};
}

int OrlunEqCanvas::bandAt(QPointF point) const
{
    constexpr qreal half = knobSize / 2.0;
    // The walk runs from the top of the stack, so where knobs overlap the one painted last wins.
    // The hit area is the full knobSize square: a point 9 px right and 9 px down from a centre
    // still hits, though it lies outside the drawn circle.
    for (auto band = knobStacking.rbegin(); band != knobStacking.rend(); ++band) {
        const QPointF offset = point - knobCentre(*band);
        if (std::abs(offset.x()) <= half && std::abs(offset.y()) <= half)
            return *band;
    }
    return -1;
}

QSize OrlunEqCanvas::sizeHint() const
{
    // Both hints keep the height at canvasHeight; only the width differs, 600 px preferred and 120
    // px at least.
    return {600, canvasHeight};
}

QSize OrlunEqCanvas::minimumSizeHint() const
{
    return {120, canvasHeight};
}

void OrlunEqCanvas::paintEvent(QPaintEvent*)
{
    QPainter canvas(this);
    const QRectF area = rect();
    QPainterPath box;
    box.addRoundedRect(area, cornerRadius, cornerRadius);
    canvas.setRenderHint(QPainter::Antialiasing);
    // The rounded clip keeps the scale, curve and knobs inside the corners; it is turned off
    // before the outline so the border's outer half is not cut away.
    canvas.setClipPath(box);
    canvas.drawImage(QPointF(0, 0), scaleLayer());
    m_graph.paintCurve(canvas, area.size());
    paintKnobs(canvas);
    canvas.setClipping(false);
    canvas.setPen(QPen(QColor(outlineColor), 1));
    canvas.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the one-pixel outline on pixel centres just inside the widget's
    // edge.
    canvas.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

// Blending the thin translucent grid lines costs more than the rest of a paint, so the scale is
// drawn once per size and screen resolution.
const QImage& OrlunEqCanvas::scaleLayer()
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // The image is rebuilt only when the size or the pixel ratio changes. It is sized in device
    // pixels and tagged with the ratio so the logical-size painting below fills it; 600 x 300 at
    // ratio 2 gives a 1200 x 600 image.
    if (m_scale.size() != pixels || m_scale.devicePixelRatio() != ratio) {
        m_scale = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_scale.setDevicePixelRatio(ratio);
        // A newly created QImage holds undefined pixels, so it is cleared to transparent before
        // the scale is drawn onto it.
        m_scale.fill(Qt::transparent);
        QPainter layer(&m_scale);
        m_graph.paintScale(layer, size());
    }
    return m_scale;
}

void OrlunEqCanvas::paintKnobs(QPainter& canvas) const
{
    // The pen runs inside the knob's square, so a bordered knob keeps its 18 px.
    constexpr qreal radius = (knobSize - knobBorderWidth) / 2;
    canvas.setRenderHint(QPainter::Antialiasing);
    // Painting follows knobStacking, the same order bandAt reads backwards, so the knob drawn on
    // top is the one that takes the press. With knobSize 18 and a 2 px border, the radius is 8 and
    // the selected knob's pen reaches 9 px from the centre.
    for (int band : knobStacking) {
        QColor fill = orlunBandColor(band, bandOn(m_eq, band));
        // The fill is 85% opaque, so the curve stays faintly visible under a knob.
        fill.setAlphaF(knobOpacity);
        canvas.setBrush(fill);
        canvas.setPen(band == m_selected ? QPen(QColor(selectedKnobBorder), knobBorderWidth) : QPen(Qt::NoPen));
        canvas.drawEllipse(knobCentre(band), radius, radius);
    }
}

void OrlunEqCanvas::mousePressEvent(QMouseEvent* event)
{
    // Only the left button starts a gesture; other buttons leave the gesture state untouched.
    if (event->button() != Qt::LeftButton)
        return;
    m_pressPoint = event->position();
    const int knob = bandAt(m_pressPoint);
    if (knob >= 0) {
        // A press on a knob selects it locally and reports it, but emits no move yet.
        m_gesture = Gesture::onKnob;
        setSelectedBand(knob);
        emit bandSelected(knob);
        return;
    }
    m_gesture = Gesture::moving;
    // A press away from the knobs moves the selected band to the press point at once, so a plain
    // tap is already a move and ends with a release.
    moveSelectedTo(m_pressPoint);
}

void OrlunEqCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    // A knob press becomes a drag only once the pointer has travelled the platform's drag
    // distance, measured as a Manhattan length, so a slightly shaky click does not move the knob;
    // with no gesture running, moves do nothing.
    if (m_gesture == Gesture::onKnob && (point - m_pressPoint).manhattanLength() >= QApplication::startDragDistance())
        m_gesture = Gesture::moving;
    if (m_gesture == Gesture::moving)
        moveSelectedTo(point);
}

void OrlunEqCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const bool moved = m_gesture == Gesture::moving;
    // The gesture is cleared before any return, so later moves do nothing until the next press.
    m_gesture = Gesture::none;
    if (!moved)
        return;
    // The final setting comes from the release point itself, converted the same way as each live
    // move, and it is emitted once per gesture that moved.
    const EqBandSetting setting = eqBandSettingAt(m_selected, event->position().x(), event->position().y(), width(), height());
    emit bandReleased(m_selected, setting.hz, setting.tenthsDb);
}

void OrlunEqCanvas::moveSelectedTo(QPointF point)
{
    // The point is converted for the selected band and the canvas's current size; per the header,
    // the result is already clamped to that band's ranges.
    const EqBandSetting setting = eqBandSettingAt(m_selected, point.x(), point.y(), width(), height());
    emit bandMoved(m_selected, setting.hz, setting.tenthsDb);
}

} // namespace quirrel
