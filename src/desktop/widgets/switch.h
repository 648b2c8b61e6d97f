#pragma once

#include "desktop/theme.h"

#include <QAbstractButton>

namespace quirrel {

// A checkable on/off switch: a rounded track with a round thumb that sits right when on. When on,
// the track is tinted with the accent and the thumb is the accent colour (or white with
// setAccentThumb(false)). toggled(bool) reports a change made by the user or by setChecked.
class Switch : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(QWidget* parent = nullptr);

    void setAccentThumb(bool accent);
    bool accentThumb() const { return m_accentThumb; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    bool m_accentThumb = true;
};

} // namespace quirrel
