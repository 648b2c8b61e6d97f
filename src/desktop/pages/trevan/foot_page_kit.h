#pragma once

// The layout pieces both foot controller pages build their screens from.

#include "desktop/widgets/editor_controls.h"

#include <QWidget>
#include <initializer_list>

class QLabel;
class QScrollArea;

namespace quirrel {

// Below this height the dashboard has no room and shows nothing.
inline constexpr int minFootDashboardHeight = 400;

// Hides its content when it is too low to hold the panels. It places the content itself, so the
// content's minimum size does not hold the window taller.
class FootDashboard : public QWidget {
public:
    explicit FootDashboard(QWidget* content);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_content;
};

Panel* footPanel(const QString& title, QWidget* body);
// Scrolls its content vertically, never sideways.
QScrollArea* footScrolling(QWidget* content);
// The widgets one under the other, without margins.
QWidget* footColumn(std::initializer_list<QWidget*> widgets, int spacing = 8);
// A wrapping line in the dim text style.
QLabel* footDimLabel(const QString& text);

} // namespace quirrel
