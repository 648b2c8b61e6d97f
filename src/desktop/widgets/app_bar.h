#pragma once

#include <QString>
#include <QWidget>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QToolButton;

namespace quirrel {

// The bar at the top of a page: a back control (can be hidden), the title and an optional
// subtitle (both plain text), and a trailing area at the right for the page's actions.
class AppBar : public QWidget {
    Q_OBJECT
public:
    explicit AppBar(const QString& title = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    // A muted text after the title (e.g. the firmware version); hidden while empty.
    void setSubtitle(const QString& subtitle);
    QString subtitle() const;

    void setBackVisible(bool visible);
    // A centred title keeps the middle of the bar whatever stands left and right of it.
    void setTitleCentred(bool centred);

    // Adds a widget at the right end, after those added before.
    void addTrailing(QWidget* widget);

    QToolButton* backButton() const { return m_back; }

signals:
    void backRequested();

private:
    QGridLayout* m_grid;
    QToolButton* m_back;
    QLabel* m_title;
    QLabel* m_subtitle;
    QWidget* m_titleBox;
    QHBoxLayout* m_trailing;
    bool m_centred = false;
    void placeTitle();
};

} // namespace quirrel
