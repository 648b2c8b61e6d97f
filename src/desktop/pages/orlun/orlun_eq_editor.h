#pragma once

// The content of the cabinet box's "EQUALISER" panel: the master switch and the reset, the
// response canvas with the band knobs, and the band grid with one row of fields per band. Every
// edit goes to the page's controller, which stores it, redraws and writes it.

#include <QScrollArea>
#include <QWidget>
#include <array>

class QLabel;
class QPushButton;

namespace quirrel {

class NumField;
class OrlunEqCanvas;
class OrlunPageController;
class Switch;
class SwitchRow;

// A band's name in black bold on its colour, bright when the band is on.
class BandChip : public QWidget {
    Q_OBJECT
public:
    BandChip(int band, QWidget* parent = nullptr);
    void bind(bool on);
    bool isOn() const { return m_on; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_band;
    bool m_on = false;
};

// One band's row of the grid: chip, switch, frequency, gain (or "—") and Q (or "—").
class BandRow : public QWidget {
    Q_OBJECT
public:
    BandRow(int band, QWidget* parent = nullptr);
    void bind(OrlunPageController& page);

    int band() const { return m_band; }
    BandChip* chip() const { return m_chip; }
    Switch* enableSwitch() const { return m_switch; }
    NumField* hzField() const { return m_hz; }
    NumField* gainField() const { return m_gain; } // null for LC and LP
    NumField* qField() const { return m_q; }       // null but for the peaks

private:
    int m_band;
    OrlunPageController* m_page = nullptr;
    BandChip* m_chip;
    Switch* m_switch;
    NumField* m_hz;
    NumField* m_gain = nullptr;
    NumField* m_q = nullptr;
};

// The nine rows under their column titles: one column below 644 px of width, else LC..P3 on the
// left and P4..LP on the right.
class BandGrid : public QWidget {
    Q_OBJECT
public:
    explicit BandGrid(QWidget* parent = nullptr);
    void bind(OrlunPageController& page);

    int columnCount() const { return m_columnCount; }
    BandRow* row(int band) const { return m_rows.at(static_cast<std::size_t>(band)); }
    // The column that holds the band's row: 0 or 1.
    int columnOf(int band) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(int width);

    std::array<QWidget*, 2> m_columns{};
    std::array<BandRow*, 9> m_rows{};
    int m_columnCount = 0;
};

class OrlunEqEditor : public QScrollArea {
    Q_OBJECT
public:
    explicit OrlunEqEditor(OrlunPageController& page, QWidget* parent = nullptr);
    void apply();

    SwitchRow* eqSwitch() const { return m_eqSwitch; }
    QPushButton* resetButton() const { return m_reset; }
    OrlunEqCanvas* canvas() const { return m_canvas; }
    BandGrid* grid() const { return m_grid; }

private:
    OrlunPageController& m_page;
    SwitchRow* m_eqSwitch;
    QPushButton* m_reset;
    OrlunEqCanvas* m_canvas;
    BandGrid* m_grid;
};

} // namespace quirrel
