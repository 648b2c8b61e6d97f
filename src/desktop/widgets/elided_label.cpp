/*
 * Draws one line of text at the left, cut with an ellipsis at the right when the widget is
 * narrower than the text. It keeps two caches: the measured full width, and the laid-out static
 * text of what was last drawn. setText and font changes reset them, so layout passes and repaints
 * reuse the work.
 */
#include "desktop/widgets/elided_label.h"

#include "desktop/widgets/paint_cache.h"

#include <QEvent>
#include <QPainter>

namespace quirrel {

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent)
{
    // Ignored width lets the layout give any width regardless of the size hint, so stretch factors
    // decide the share.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // -1 marks the width as unmeasured; the next textWidth call measures it again.
    m_textWidth = -1;
    updateGeometry();
    update();
}

int ElidedLabel::textWidth() const
{
    if (m_textWidth < 0)
        m_textWidth = fontMetrics().horizontalAdvance(m_text);
    return m_textWidth;
}

QString ElidedLabel::shownText() const
{
    const int room = contentsRect().width();
    return textWidth() <= room ? m_text : fontMetrics().elidedText(m_text, Qt::ElideRight, room);
}

QSize ElidedLabel::sizeHint() const
{
    return {textWidth(), fontMetrics().height()};
}

void ElidedLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        m_textWidth = -1;
        // A laid-out text depends on the font, so it is dropped and redone at the next paint.
        m_drawn = {};
    }
    QWidget::changeEvent(event);
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    const QString shown = shownText();
    if (shown.isEmpty())
        return;
    // Laid out again only when the shown text changed, such as after a resize moved the ellipsis.
    if (m_drawn.text() != shown)
        m_drawn = laidOutText(shown, font());
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    drawLaidOutText(painter, contentsRect(), Qt::AlignLeft, m_drawn);
}

} // namespace quirrel
