/*
 * A fixed-height application bar laid out on a three-column grid: back button, title box, and
 * trailing widgets. The title box holds the title and a subtitle that appears only when it has
 * text. A centred title spans all three columns instead of sitting in the middle one, and
 * setTitleCentred moves it between the two placements. A click on the back button is passed on as
 * backRequested.
 */
#include "desktop/widgets/app_bar.h"

#include "desktop/theme.h"
#include "desktop/widgets/icons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace quirrel {

// Every child is created in the initializer list. Only the grid gets this widget as its parent
// directly; the rest take a parent when they are added to a layout.
AppBar::AppBar(const QString& title, QWidget* parent)
    : QWidget(parent),
      m_grid(new QGridLayout(this)),
      m_back(new QToolButton),
      m_title(new QLabel(title)),
      m_subtitle(new QLabel),
      m_titleBox(new QWidget),
      m_trailing(new QHBoxLayout)
{
    // The bar is always 56 px tall, whatever it contains.
    setFixedHeight(56);
    m_grid->setContentsMargins(8, 4, 12, 4);
    m_grid->setHorizontalSpacing(8);

    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setToolTip(QStringLiteral("Back"));
    // Drawn like the bar's other flat icons, not the style's own arrow.
    m_back->setIcon(makeIcon(IconKind::Back, QColor(textColor)));
    m_back->setAutoRaise(true);
    m_back->setCursor(Qt::PointingHandCursor);
    connect(m_back, &QToolButton::clicked, this, &AppBar::backRequested);

    m_title->setObjectName(QStringLiteral("appBarTitle"));
    // Plain text format makes titles that look like markup show literally.
    m_title->setTextFormat(Qt::PlainText);
    QFont font = m_title->font();
    // The title font is 1.3 times the label's default point size.
    font.setPointSizeF(font.pointSizeF() * 1.3);
    m_title->setFont(font);

    m_subtitle->setObjectName(QStringLiteral("appBarSubtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    // The subtitle is muted through its own palette rather than the style sheet. It starts hidden
    // until setSubtitle gives it text.
    QPalette muted = m_subtitle->palette();
    muted.setColor(QPalette::WindowText, QColor(mutedTextColor));
    m_subtitle->setPalette(muted);
    m_subtitle->hide();

    m_titleBox->setObjectName(QStringLiteral("appBarTitleBox"));
    auto* titleRow = new QHBoxLayout(m_titleBox);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(10);
    titleRow->addWidget(m_title);
    titleRow->addWidget(m_subtitle);

    m_trailing->setSpacing(6);
    m_trailing->setContentsMargins(0, 0, 0, 0);
    m_grid->addWidget(m_back, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_grid->addLayout(m_trailing, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    // Column 1 takes all spare width, which pushes the trailing widgets to the right edge.
    m_grid->setColumnStretch(1, 1);
    placeTitle();
}

void AppBar::placeTitle()
{
    // Columns: back | title | trailing. A centred title spans the whole row, centred, so it keeps
    // the middle of the bar whatever stands left and right of it.
    m_grid->removeWidget(m_titleBox);
    // The box is removed first so it never sits in two cells. On the first call it is not yet in
    // the grid, and removing it does nothing.
    if (m_centred)
        m_grid->addWidget(m_titleBox, 0, 0, 1, 3, Qt::AlignCenter);
    else
        m_grid->addWidget(m_titleBox, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
}

void AppBar::setTitle(const QString& title)
{
    m_title->setText(title);
}

QString AppBar::title() const
{
    return m_title->text();
}

void AppBar::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    // An empty subtitle hides the label, so it leaves no gap beside the title.
    m_subtitle->setVisible(!subtitle.isEmpty());
}

QString AppBar::subtitle() const
{
    return m_subtitle->text();
}

void AppBar::setBackVisible(bool visible)
{
    m_back->setVisible(visible);
}

void AppBar::setTitleCentred(bool centred)
{
    // Re-placing is skipped when the placement would not change.
    if (centred == m_centred)
        return;
    m_centred = centred;
    placeTitle();
}

void AppBar::addTrailing(QWidget* widget)
{
    // Trailing widgets appear left to right in the order they are added.
    m_trailing->addWidget(widget);
}

} // namespace quirrel
