#pragma once

#include <QStaticText>
#include <QWidget>

namespace quirrel {

// One line of plain text that is cut with an ellipsis at the right when the space is too narrow.
// Its minimum width is small, so a layout's stretch factors decide its share of a row.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    // The text as it is drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Measured once per text and font: layouts ask for the size hint at every pass.
    int textWidth() const;

    QString m_text;
    mutable int m_textWidth = -1;
    QStaticText m_drawn; // the shown text, laid out
};

} // namespace quirrel
