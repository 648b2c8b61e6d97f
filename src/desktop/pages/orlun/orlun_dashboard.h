#pragma once

#include "desktop/pages/orlun/orlun_page_controller.h"
#include "desktop/widgets/num_field.h"

#include <QFrame>
#include <QSlider>

namespace quirrel {

class ElidedLabel;
class OrlunEqEditor;
class Panel;
class RowColumn;

// "Volume", a slider over 0..127 and a narrow number field. A drag stores each position and
// writes once when released; any other slider change (keys, wheel, a click on the groove) and a
// committed field store and write at once.
class VolumeRow : public QFrame {
    Q_OBJECT
public:
    explicit VolumeRow(QWidget* parent = nullptr);
    void bind(OrlunPageController& page);

    QSlider* slider() const { return m_slider; }
    NumField* field() const { return m_field; }

private:
    OrlunPageController* m_page = nullptr;
    QSlider* m_slider;
    NumField* m_field;
};

// One picked WAV file: its icon and name, and "TAP TO LOAD"; a tap loads it.
class WavFileRow : public QFrame {
    Q_OBJECT
public:
    explicit WavFileRow(QWidget* parent = nullptr);
    void bind(const PickedFile& file, std::function<void()> onTap);
    QString name() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ElidedLabel* m_name;
    std::function<void()> m_onTap;
};

// The two panels: "PRESET / IR" at 360 px and "EQUALISER" taking the rest of the width. Below
// 400 px of height it shows nothing.
class OrlunDashboard : public QWidget {
    Q_OBJECT
public:
    static constexpr int minHeight = 400;

    explicit OrlunDashboard(OrlunPageController& page, QWidget* parent = nullptr);
    void apply();

    RowColumn* rows() const { return m_rows; }
    Panel* equaliserPanel() const { return m_eqPanel; }
    OrlunEqEditor* equaliser() const { return m_eq; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void describeDevice();

    OrlunPageController& m_page;
    Panel* m_devicePanel;
    Panel* m_eqPanel;
    OrlunEqEditor* m_eq;
    RowColumn* m_rows;
};

} // namespace quirrel
