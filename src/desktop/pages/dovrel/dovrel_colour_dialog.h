#pragma once

// The pad colour picker of the Dovrel page: a saturation-and-value square over a hue slider, no
// opacity, no value labels, no hex input, in a small in-window dialog with "Cancel" and "OK".

#include <QCoroTask>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <optional>

class QPushButton;

namespace quirrel {

// One painted widget: the 300 x 300 square (saturation left to right, value top to bottom) and
// under it the hue slider. A press or drag in either part moves its marker.
class DovrelColourPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int squareSize = 300;
    static constexpr int sliderGap = 16;
    static constexpr int sliderHeight = 18;
    // Room around both parts for the markers, which reach past their edges.
    static constexpr int inset = 8;

    explicit DovrelColourPicker(QWidget* parent = nullptr);

    // Shows an opaque colour (any alpha is dropped); reports nothing.
    void setColour(std::uint32_t argb);
    // The colour shown, always opaque, as 32-bit ARGB.
    std::uint32_t colour() const;

    QRect squareRect() const { return {inset, inset, squareSize, squareSize}; }
    QRect sliderRect() const { return {inset, inset + squareSize + sliderGap, squareSize, sliderHeight}; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // Every change made with the pointer.
    void colourChanged(std::uint32_t argb);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Drag { none, square, slider };

    void dragTo(QPointF point);
    const QImage& squareImage();

    // Kept apart so a grey or black colour keeps its hue while the markers move.
    double m_hue = 0, m_saturation = 0, m_value = 0;
    // The colour as given, until the pointer changes it: HSV would round it.
    std::optional<std::uint32_t> m_given;
    Drag m_drag = Drag::none;
    QImage m_square;
    double m_squareHue = -1;
};

// The dialog's content: the caption "PICK COLOR", the picker and the buttons.
class DovrelColourDialog : public QWidget {
    Q_OBJECT
public:
    explicit DovrelColourDialog(std::uint32_t startArgb, QWidget* parent = nullptr);

    DovrelColourPicker* picker() const { return m_picker; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* okButton() const { return m_ok; }

private:
    DovrelColourPicker* m_picker;
    QPushButton* m_cancel;
    QPushButton* m_ok;
};

// Opens the dialog over the window of owner, starting from the colour made opaque. The colour
// chosen with "OK" (ARGB, opaque); none for "Cancel", a click beside the dialog or Escape. The
// dialog closes with no result when owner is destroyed while it is open.
QCoro::Task<std::optional<std::uint32_t>> pickPadColour(QWidget* owner, std::uint32_t startArgb);

} // namespace quirrel
