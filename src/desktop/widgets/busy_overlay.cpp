/*
 * Dims a widget by laying this layer over it as a sibling in the same parent, so both geometries
 * share one coordinate system. showText sizes the layer to the covered widget, disables that
 * widget and raises the layer; dismiss hides the layer and re-enables the widget. An event filter
 * on the covered widget keeps the layer's geometry matched while it moves or resizes.
 */
#include "desktop/widgets/busy_overlay.h"

#include "desktop/theme.h"
#include "desktop/widgets/busy_spinner.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quirrel {

// The overlay's parent is covered's parent, so covered->parentWidget() must be non-null for the
// layer to sit beside it and take its geometry.
BusyOverlay::BusyOverlay(QWidget* covered) : QWidget(covered->parentWidget()), m_covered(covered)
{
    setObjectName(QStringLiteral("busyOverlay"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(new BusySpinner(this, QColor(accentColor), 36), 0, Qt::AlignHCenter);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("busyText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    layout->addWidget(m_text);
    layout->addStretch();
    m_covered->installEventFilter(this);
    hide();
}

void BusyOverlay::showText(const QString& text)
{
    m_text->setText(text);
    // The geometry is copied here because the event filter only reacts to later Resize and Move
    // events.
    setGeometry(m_covered->geometry());
    m_covered->setEnabled(false); // no focus, keys or clicks reach what lies beneath
    show();
    raise();
}

void BusyOverlay::dismiss()
{
    hide();
    m_covered->setEnabled(true);
}

QString BusyOverlay::text() const
{
    return m_text->text();
}

void BusyOverlay::paintEvent(QPaintEvent*)
{
    // Black at alpha 138 of 255, drawn over the whole layer before the spinner and label paint on
    // top.
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 138));
}

bool BusyOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_covered && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        setGeometry(m_covered->geometry());
    return QWidget::eventFilter(watched, event);
}

} // namespace quirrel
