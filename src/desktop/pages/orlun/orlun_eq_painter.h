#pragma once

// The cabinet box's equaliser response canvas: a logarithmic frequency grid, a +-15 dB gain grid,
// their labels, the summed response of the enabled bands and the nine band knobs, all painted in
// one widget that also hit-tests the knobs. The widget never touches the device: it reports what
// the pointer does and shows the equaliser set it is given.

#include "core/devices/orlun/orlun_data.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QWidget>

class QPainter;

namespace quirrel {

// A band's colour: bright when its enable value is exactly 1, dark otherwise.
QColor orlunBandColor(int band, bool on);

// Paints the graph (grid, labels and curve, no knobs) of an equaliser set onto a canvas.
class EQResponsePainter {
public:
    explicit EQResponsePainter(const OrlunEqSet& eq);

    void paint(QPainter& canvas, QSizeF size) const;
    // The two layers of paint: the scale (grid and labels) depends on the size alone, so a
    // widget can keep it between paints; the curve follows the equaliser set.
    void paintScale(QPainter& canvas, QSizeF size) const;
    void paintCurve(QPainter& canvas, QSizeF size) const;

private:
    void paintGrid(QPainter& canvas, QSizeF size) const;
    void paintLabels(QPainter& canvas, QSizeF size) const;
    // Paints text left to right with its top-left corner at the point.
    void _drawLabel(QPainter& canvas, const QString& text, QPointF topLeft, const QFont& style) const;
    qreal _textWidth(const QString& text, const QFont& style) const;

    const OrlunEqSet& m_eq;
    QFont m_labelFont, m_titleFont;
};

// The canvas with its knobs. The page owns the equaliser set and the selection; it pushes them in
// through the setters and stores what the signals report.
//
// Pointer gestures (left button):
//  - a press on a knob selects that knob's band (bandSelected) and moves nothing; dragging on from
//    there moves the band;
//  - a press elsewhere moves the selected band to the point;
//  - every move is reported live (bandMoved: store it, write nothing), and a gesture that moved a
//    band ends with exactly one bandReleased with the band's final values, whether it was a tap or
//    a drag: store them, switch the band on, and write the band once.
class OrlunEqCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr int knobSize = 18;

    explicit OrlunEqCanvas(QWidget* parent = nullptr);

    // Each setter repaints only when the value differs from the one shown; a band outside 0..8 is
    // ignored.
    void setEqSet(const OrlunEqSet& eq);
    void setSelectedBand(int band);

    const OrlunEqSet& eqSet() const { return m_eq; }
    int selectedBand() const { return m_selected; }

    // The centre of a band's knob on the canvas as it is now sized.
    QPointF knobCentre(int band) const;
    // The band whose knob lies under the point, the top-most where knobs overlap; -1 for none.
    int bandAt(QPointF point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void bandSelected(int band);
    // hz and tenthsDb are already clamped into the band's ranges; tenthsDb is 0 for LC and LP.
    void bandMoved(int band, int hz, int tenthsDb);
    void bandReleased(int band, int hz, int tenthsDb);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Gesture { none, onKnob, moving };

    const QImage& scaleLayer();
    void paintKnobs(QPainter& canvas) const;
    void moveSelectedTo(QPointF point);

    OrlunEqSet m_eq;
    EQResponsePainter m_graph{m_eq};
    QImage m_scale; // the grid and labels at the current size
    int m_selected = orlun::LC;
    Gesture m_gesture = Gesture::none;
    QPointF m_pressPoint;
};

} // namespace quirrel
