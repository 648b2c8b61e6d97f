/*
 * Builds the layout pieces of the foot controller pages: a dashboard that places and hides its
 * content itself, titled panels, vertical-only scroll areas, margin-free columns and dim wrapping
 * labels. Each helper returns a new widget with no parent, for the caller to place into a layout.
 */
#include "desktop/pages/trevan/foot_page_kit.h"

#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quirrel {

FootDashboard::FootDashboard(QWidget* content) : m_content(content)
{
    // Reparented but never put in a layout, so the content's minimum size does not limit the
    // dashboard.
    content->setParent(this);
}

void FootDashboard::resizeEvent(QResizeEvent* event)
{
    constexpr int margin = 12;
    // At 399 px high the content is hidden, yet it is still given its geometry inside the 12 px
    // margin.
    m_content->setVisible(event->size().height() >= minFootDashboardHeight);
    m_content->setGeometry(rect().adjusted(margin, margin, -margin, -margin));
    QWidget::resizeEvent(event);
}

Panel* footPanel(const QString& title, QWidget* body)
{
    auto* p = new Panel;
    p->setTitle(title);
    p->setBody(body);
    return p;
}

QScrollArea* footScrolling(QWidget* content)
{
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    return area;
}

QWidget* footColumn(std::initializer_list<QWidget*> widgets, int spacing)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* w : widgets)
        layout->addWidget(w);
    return box;
}

QLabel* footDimLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("dimText"));
    label->setWordWrap(true);
    return label;
}

} // namespace quirrel
