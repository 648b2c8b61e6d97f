/*
 * Builds the row widgets of the Dovrel sections. Most are constructors that lay out a label,
 * spinner or buttons with fixed margins. LeftButtonRow creates buttons the first time an index is
 * bound and reconnects the click on every bind. SeqLine records which of its parts a pass asked
 * for, and finish then hides the rest and starts the next pass afresh.
 */
#include "desktop/pages/dovrel/dovrel_rows.h"

#include "desktop/pages/dovrel/dovrel_seq_grids.h"
#include "desktop/theme.h"
#include "desktop/widgets/busy_spinner.h"
#include "desktop/widgets/paint_cache.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace quirrel::dovrel_rows {

NoteRow::NoteRow(QWidget* parent) : QWidget(parent), m_text(new QLabel(this))
{
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignCenter);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 24, 0, 8);
    layout->addWidget(m_text);
}

// The colour is applied as the label's text colour through its palette.
void NoteRow::bind(const QString& text, QRgb color)
{
    m_text->setText(text);
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, QColor(color));
    m_text->setPalette(palette);
}

SpinnerRow::SpinnerRow(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 32, 0, 32);
    layout->addStretch();
    layout->addWidget(new BusySpinner(this, QColor(accentColor), 28));
    layout->addStretch();
}

void TappableSwatch::mousePressEvent(QMouseEvent* event)
{
    // Other buttons, or a swatch with no handler, keep the base swatch's behaviour.
    if (event->button() != Qt::LeftButton || !onTap)
        return ColorSwatch::mousePressEvent(event);
    // Accepting the event stops it from reaching the parent widget.
    event->accept();
    auto tap = onTap; // the tap may rebuild the page
    tap();
}

LeftButtonRow::LeftButtonRow(QWidget* parent) : QWidget(parent), m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The stretch goes in first, and buttons are inserted before it, so they stay packed at the
    // left.
    m_layout->addStretch();
}

LeftButtonRow& LeftButtonRow::bind(int index, IconKind icon, const QString& text, bool enabled, QObject* context,
                                   std::function<void()> onTap)
{
    // Every missing button up to the index is made, so bind(2) on an empty row creates buttons 0,
    // 1 and 2.
    while (static_cast<int>(m_buttons.size()) <= index) {
        m_buttons.push_back(new CachedPushButton(this));
        m_layout->insertWidget(m_layout->count() - 1, m_buttons.back());
        m_buttons.back()->setFixedHeight(rowHeight); // as high as the sequencer's dropdowns
        m_buttons.back()->show(); // the row may be shown already
    }
    QPushButton* button = m_buttons[static_cast<std::size_t>(index)];
    // The icon is made again only when the text changes, not on every pass.
    if (button->text() != text) {
        button->setIcon(makeIcon(icon, QColor(accentColor)));
        button->setText(text);
    }
    button->setEnabled(enabled);
    // Earlier click handlers are removed first so that repeated binds do not stack; tying the
    // connection to context lets Qt drop it when context is destroyed.
    QObject::disconnect(button, &QPushButton::clicked, nullptr, nullptr);
    QObject::connect(button, &QPushButton::clicked, context, std::move(onTap));
    return *this;
}

SeqLine::SeqLine(QWidget* parent) : QWidget(parent), m_name(new QLabel(this)), m_chips(new DovrelDottedChips(this))
{
    for (DropdownRow*& cell : m_cells)
        cell = new DropdownRow(RowSplit::Compact, this);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setObjectName(QStringLiteral("dimText"));
    QFont small = m_name->font();
    small.setPixelSize(11);
    m_name->setFont(small);
    // The name label is at least as wide as "C# (-1)" in the small font, so the cells after it
    // keep their place as note names change.
    m_name->setMinimumWidth(QFontMetrics(small).horizontalAdvance(QStringLiteral("C# (-1)")));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(m_cells[0]);
    layout->addWidget(m_name);
    layout->addWidget(m_cells[1]);
    layout->addWidget(m_cells[2]);
    layout->addWidget(m_chips);
    layout->addStretch(1);
}

DropdownRow& SeqLine::cell(int index)
{
    // Each accessor marks its part as used in this pass.
    m_used.set(static_cast<std::size_t>(index));
    return *m_cells[static_cast<std::size_t>(index)];
}

void SeqLine::name(const QString& text)
{
    m_used.set(nameBit);
    m_name->setText(text);
}

DovrelDottedChips& SeqLine::chips()
{
    m_used.set(chipsBit);
    return *m_chips;
}

void SeqLine::finish()
{
    // Only parts reached through cell, name or chips since the last finish stay visible; the bits
    // are then cleared, so each pass must call those accessors before finish.
    for (std::size_t i = 0; i < cellCount; ++i)
        m_cells[i]->setVisible(m_used.test(i));
    m_name->setVisible(m_used.test(nameBit));
    m_chips->setVisible(m_used.test(chipsBit));
    m_used.reset();
}

DimNote::DimNote(QWidget* parent) : QWidget(parent), m_text(new QLabel(this))
{
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    QFont small = m_text->font();
    // The text is 85 percent of the default point size.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_text->setFont(small);
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, QColor(mutedTextColor));
    m_text->setPalette(palette);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->addWidget(m_text);
}

void DimNote::setText(const QString& text)
{
    m_text->setText(text);
}

LiveFooter::LiveFooter(QWidget* parent) : QWidget(parent), count(new QLabel(this)), clear(new CachedPushButton(this))
{
    count->setTextFormat(Qt::PlainText);
    clear->setText(QStringLiteral("Clear"));
    QPalette palette = clear->palette();
    palette.setColor(QPalette::ButtonText, QColor(errorColor));
    clear->setPalette(palette);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(count);
    layout->addStretch();
    layout->addWidget(clear);
}

LiveGridRow::LiveGridRow(QWidget* parent) : QScrollArea(parent), grid(new DovrelLiveGrid)
{
    setFrameShape(QFrame::NoFrame);
    setWidget(grid);
    // The grid keeps its own size instead of shrinking to the viewport, so a narrow panel scrolls
    // it sideways.
    setWidgetResizable(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedHeight(grid->sizeHint().height() + 16);
}

SeqControls::SeqControls(QWidget* parent)
    : QWidget(parent), files(new LeftButtonRow(this)), choice(new SeqLine(this)), feel(new SeqLine(this)),
      time(new SeqLine(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // The stacking order is the file buttons, then the choice, feel and time lines.
    for (QWidget* line : {static_cast<QWidget*>(files), static_cast<QWidget*>(choice),
                          static_cast<QWidget*>(feel), static_cast<QWidget*>(time)})
        layout->addWidget(line);
}

} // namespace quirrel::dovrel_rows
