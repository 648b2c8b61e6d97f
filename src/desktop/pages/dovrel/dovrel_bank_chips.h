#pragma once

// The chips of one bank of knobs, pads or faders, painted as one widget: selected chips in amber,
// the primary one in the accent colour. A tap reports the chip and the modifier keys held, so the
// page can apply its selection rule.

#include "core/devices/dovrel/dovrel_selection.h"

#include <QWidget>
#include <functional>

namespace quirrel {

class DovrelBankChips : public QWidget {
    Q_OBJECT
public:
    static constexpr int gap = 6;

    explicit DovrelBankChips(QWidget* parent = nullptr);

    // count chips labelled first, first + 1, ... for the controls firstControl.. ; columns 0: as
    // many as fit, wrapping. onTap(control, modifiers) for a press on a chip.
    void bind(int firstControl, int count, int columns, QSize chipSize, const DovrelSelection& selection,
              std::function<void(int, Qt::KeyboardModifiers)> onTap);

    // The chip under a point, or -1.
    int chipAt(QPoint point) const;
    QRect chipRect(int chip) const;
    int count() const { return m_count; }
    QString label(int chip) const { return QString::number(m_first + chip + 1); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int columnsFor(int width) const;

    int m_first = 0;
    int m_count = 0;
    int m_columns = 0;
    QSize m_chip{34, 30};
    DovrelSelection m_selection;
    std::function<void(int, Qt::KeyboardModifiers)> m_onTap;
};

} // namespace quirrel
