/*
 * Implements the Dovrel pad colour picker and the dialog around it. The picker keeps hue,
 * saturation and value apart, plus the exact colour it was given until the pointer changes it.
 * Painting draws a cached saturation-and-value square, rebuilt only when the hue or the device
 * pixel ratio changes, then the hue slider and one marker on each. A left press picks which part
 * is dragged, and each press or move maps the point into 0..1 and emits colourChanged only if the
 * ARGB result differs. pickPadColour puts the dialog body in a modal dialog, stores the colour
 * when OK is clicked and then awaits the close answer.
 */
#include "desktop/pages/dovrel/dovrel_colour_dialog.h"

#include "desktop/theme.h"
#include "desktop/widgets/modal_dialog.h"
#include "desktop/widgets/page_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace quirrel {

namespace {

// ORed into every colour so its alpha is always 0xFF.
constexpr std::uint32_t opaque = 0xFF000000u;
constexpr int markerRadius = 7;
// The answer closeWith gives for OK; any other answer, or none at all, means no colour was chosen.
constexpr int okAnswer = 1;
// The last pixel of the square and the slider is the end of the range, so both ends are reachable.
constexpr double lastPixel = DovrelColourPicker::squareSize - 1;

void paintMarker(QPainter& painter, QPointF centre, QColor fill)
{
    painter.setBrush(fill);
    painter.setPen(QPen(QColor(0, 0, 0, 120), 4));
    painter.drawEllipse(centre, markerRadius, markerRadius);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawEllipse(centre, markerRadius, markerRadius);
}

QLinearGradient hueGradient(QRectF rect)
{
    QLinearGradient gradient(rect.topLeft(), rect.topRight());
    // Seven stops at 0, 1/6, … 1; the last one uses hue 0 so the bar ends on the same red it
    // starts with.
    for (int i = 0; i <= 6; ++i)
        gradient.setColorAt(i / 6.0, QColor::fromHsvF(i == 6 ? 0 : i / 6.0, 1, 1));
    return gradient;
}

} // namespace

DovrelColourPicker::DovrelColourPicker(QWidget* parent) : QWidget(parent)
{
    // Worked size: width 300 + 2 × 8 = 316; the slider's bottom is 8 + 300 + 16 + 18 − 1 = 341, so
    // the height is 341 + 1 + 8 = 350.
    setFixedSize(sizeHint());
    setCursor(Qt::CrossCursor);
    // Starts at opaque black. Black has no hue, so m_hue keeps its initial 0.
    setColour(opaque);
}

QSize DovrelColourPicker::sizeHint() const
{
    return {squareSize + 2 * inset, sliderRect().bottom() + 1 + inset};
}

void DovrelColourPicker::setColour(std::uint32_t argb)
{
    const QColor colour = QColor::fromRgb(argb | opaque);
    // Greys have no hue: they keep the one shown.
    if (colour.hsvHueF() >= 0)
        m_hue = colour.hsvHueF();
    m_saturation = colour.hsvSaturationF();
    m_value = colour.valueF();
    // Stored so colour() returns exactly what was given, not an HSV round trip.
    m_given = argb | opaque;
    update();
}

std::uint32_t DovrelColourPicker::colour() const
{
    if (m_given)
        return *m_given;
    return QColor::fromHsvF(m_hue, m_saturation, m_value).rgba() | opaque;
}

const QImage& DovrelColourPicker::squareImage()
{
    const qreal ratio = devicePixelRatioF();
    // The cache is reused while the hue and the pixel ratio both match what it was built with.
    if (m_squareHue == m_hue && m_square.devicePixelRatio() == ratio)
        return m_square;
    // Sized in device pixels and tagged with the ratio, so it draws sharp at logical size 300 ×
    // 300.
    m_square = QImage(QSize(squareSize, squareSize) * ratio, QImage::Format_ARGB32_Premultiplied);
    m_square.setDevicePixelRatio(ratio);
    QPainter painter(&m_square);
    const QRectF area(0, 0, squareSize, squareSize);
    QLinearGradient saturation(area.topLeft(), area.topRight());
    saturation.setColorAt(0, Qt::white);
    saturation.setColorAt(1, QColor::fromHsvF(m_hue, 1, 1));
    painter.fillRect(area, saturation);
    // A transparent-to-black overlay darkens the white-to-hue fill downwards, so the top row has
    // full value.
    QLinearGradient value(area.topLeft(), area.bottomLeft());
    value.setColorAt(0, Qt::transparent);
    value.setColorAt(1, Qt::black);
    painter.fillRect(area, value);
    m_squareHue = m_hue;
    return m_square;
}

void DovrelColourPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(squareRect().topLeft(), squareImage());

    const QRectF slider = sliderRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(hueGradient(slider));
    painter.drawRoundedRect(slider, slider.height() / 2, slider.height() / 2);

    const QColor shown = QColor::fromRgb(colour());
    const QPointF square = squareRect().topLeft();
    // Worked position: saturation 0.5 and value 0.25 put the marker at (149.5, 224.25) from the
    // square's top-left.
    paintMarker(painter, square + QPointF(m_saturation * lastPixel, (1 - m_value) * lastPixel), shown);
    paintMarker(painter, {slider.left() + m_hue * lastPixel, slider.center().y()}, QColor::fromHsvF(m_hue, 1, 1));
}

void DovrelColourPicker::mousePressEvent(QMouseEvent* event)
{
    // Accepted for every button, so the press is not passed on to parent widgets.
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // The slider takes presses a little above and below its bar, where its marker reaches.
    if (squareRect().contains(at))
        m_drag = Drag::square;
    else if (sliderRect().adjusted(0, -markerRadius, 0, markerRadius).contains(at))
        m_drag = Drag::slider;
    else
        return;
    // The press itself moves the marker, so a click alone sets the colour.
    dragTo(event->position());
}

void DovrelColourPicker::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (m_drag != Drag::none)
        dragTo(event->position());
}

void DovrelColourPicker::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        m_drag = Drag::none;
}

void DovrelColourPicker::dragTo(QPointF point)
{
    const std::uint32_t before = colour();
    // The slider shares the square's left edge and width, so the same x serves both parts.
    const QPointF at = point - QPointF(squareRect().topLeft());
    // Worked: at.x 149.5 / 299 = 0.5. Points beyond either edge clamp to 0 or 1.
    const double x = std::clamp(at.x() / lastPixel, 0.0, 1.0);
    if (m_drag == Drag::square) {
        m_saturation = x;
        // Inverted because value falls from the top row to the bottom row.
        m_value = 1 - std::clamp(at.y() / lastPixel, 0.0, 1.0);
    } else {
        m_hue = std::min(x, 359.0 / 360); // the right end is red again; keep the hue below one turn
    }
    // From now on colour() is derived from HSV.
    m_given.reset();
    update();
    // Compares the ARGB before and after, so a move that lands on the same colour emits nothing.
    if (colour() != before)
        emit colourChanged(colour());
}

DovrelColourDialog::DovrelColourDialog(std::uint32_t startArgb, QWidget* parent)
    : QWidget(parent), m_picker(new DovrelColourPicker), m_cancel(makeTextButton(QStringLiteral("Cancel"))),
      m_ok(makeTextButton(QStringLiteral("OK")))
{
    m_picker->setColour(startArgb);
    m_cancel->setObjectName(QStringLiteral("mutedTextButton"));

    auto* caption = new QLabel(QStringLiteral("PICK COLOR"));
    caption->setObjectName(QStringLiteral("dialogTitle"));
    // The caption and the buttons are inset like the picker's square, so their edges line up with
    // it.
    caption->setContentsMargins(DovrelColourPicker::inset, 0, 0, 0);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, DovrelColourPicker::inset, 0);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 18, 12, 12);
    layout->setSpacing(14);
    layout->addWidget(caption);
    layout->addWidget(m_picker);
    layout->addLayout(buttons);
    // 316 for the picker plus the layout's 12-pixel left and right margins gives 340.
    setFixedWidth(DovrelColourPicker::squareSize + 2 * DovrelColourPicker::inset + 24);
}

QCoro::Task<std::optional<std::uint32_t>> pickPadColour(QWidget* owner, std::uint32_t startArgb)
{
    // Without an owner no dialog is shown.
    if (!owner)
        co_return std::nullopt;
    auto* body = new DovrelColourDialog(startArgb);
    ModalDialog* dialog = ModalDialog::open(owner, body, ModalDialog::Dismiss::ClickOutside);
    if (!dialog) {
        // open failed, so the body was not placed in a dialog and is freed here.
        delete body;
        co_return std::nullopt;
    }
    // Taken when "OK" is pressed: the dialog and its picker are deleted once closed.
    auto chosen = std::make_shared<std::optional<std::uint32_t>>();
    DovrelColourPicker* picker = body->picker();
    // Cancel closes the dialog without an answer.
    QObject::connect(body->cancelButton(), &QPushButton::clicked, dialog, &ModalDialog::close);
    QObject::connect(body->okButton(), &QPushButton::clicked, dialog, [dialog, picker, chosen] {
        *chosen = picker->colour();
        dialog->closeWith(okAnswer);
    });
    // Closes the dialog if the owner goes away while it is open.
    QObject::connect(owner, &QObject::destroyed, dialog, &ModalDialog::close);

    const std::optional<int> answer = co_await untilClosed(dialog);
    // Cancel, Escape, a click outside the dialog and the owner's destruction all end here with no
    // colour.
    if (answer != okAnswer)
        co_return std::nullopt;
    co_return *chosen;
}

} // namespace quirrel
