#pragma once

#include "desktop/theme.h"

#include <QColor>
#include <QWidget>

namespace quirrel {

// A small animated progress arc; it animates only while visible. Colour defaults to the accent.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(QWidget* parent = nullptr, QColor color = QColor(accentColor), int diameter = 18);

    void setColor(const QColor& color);
    QColor color() const { return m_color; }

    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QColor m_color;
    int m_diameter;
    int m_angle = 0;
    int m_timerId = 0;
};

} // namespace quirrel
