#pragma once

#include <QWidget>

class QLabel;

namespace quirrel {

// A half-transparent black layer over a widget with a spinner and a text under it, both centred.
// While it shows, what it covers takes no pointer input and no keyboard focus (it is disabled),
// and the layer follows the covered widget's geometry.
class BusyOverlay : public QWidget {
    Q_OBJECT
public:
    // The overlay is a sibling of the covered widget, so covered must have a parent.
    explicit BusyOverlay(QWidget* covered);

    void showText(const QString& text);
    void dismiss();
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_covered;
    QLabel* m_text;
};

} // namespace quirrel
