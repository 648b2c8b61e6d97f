#include "desktop/widgets/row_column.h"

#include "desktop/widgets/paint_cache.h"

#include "desktop/widgets/page_kit.h"
#include "desktop/widgets/sysex_field.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace quirrel {

namespace {

// The marker types of rows that are plain Qt widgets, so a pass can tell them apart.
class SectionLabelRow : public QWidget {
public:
    explicit SectionLabelRow(QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        label = sectionLabel(QString(), this);
        layout->addWidget(label);
    }
    QLabel* label;
};

class DividerRow : public QFrame {
public:
    explicit DividerRow(QWidget* parent) : QFrame(parent)
    {
        setObjectName(QStringLiteral("editorDivider")); // drawn by the application's style sheet
        setFixedHeight(1);
    }
};

class GapRow : public QWidget {
public:
    using QWidget::QWidget;
};

class ButtonRow : public CachedPushButton {
public:
    explicit ButtonRow(QWidget* parent) : CachedPushButton(parent)
    {
        setObjectName(QStringLiteral("editorButton")); // drawn by the application's style sheet
        QObject::connect(this, &QPushButton::clicked, this, [this] {
            if (const auto tap = onTap) // a copy: the tap may rebuild the column
                tap();
        });
    }
    std::function<void()> onTap;
};

// What a row's first show would do, done while it is hidden: its style applied, its size
// measured and a first paint (into a scratch image), so the style's rules, the texts' measures and
// the glyphs are ready for the pass that shows it. A dropdown forgets its measure on its first
// show event, to take its items' widths then: given that event before the measure, it keeps the
// one taken here, and the visit does not shape every item's text again.
void warmUp(QWidget& row, int width)
{
    row.ensurePolished();
    for (QComboBox* box : row.findChildren<QComboBox*>()) {
        QShowEvent firstShow;
        QCoreApplication::sendEvent(box, &firstShow);
    }
    const QSize hint = row.sizeHint().expandedTo(QSize(1, 1));
    row.resize(std::max(width, hint.width()), hint.height());
    QImage scratch(row.size(), QImage::Format_ARGB32_Premultiplied);
    row.render(&scratch);
}

} // namespace

RowColumn::RowColumn(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    // Rows keep their place from the top: when the column grows or shrinks, only rows that
    // moved or changed are painted again, not all of it.
    setAttribute(Qt::WA_StaticContents);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    m_layout->addStretch(1);
}

RowColumn::Pass::Pass(RowColumn& column, Use use) : m_column(column), m_use(use)
{
    if (m_use == Use::Ahead)
        return;
    m_column.m_rows.clear();
    // Showing a row lays out its column at once; the column is laid out once, after the pass.
    m_column.m_layout->setEnabled(false);
}

RowColumn::Pass::~Pass()
{
    if (m_use == Use::Ahead) {
        // A bind may have shown its row (a hint with a text): hidden again, off the column.
        for (QWidget* spare : std::as_const(m_column.m_spares))
            spare->hide();
        // The texts a spare took are the ones its kept row shows on the visit: painted now, their
        // glyphs are ready then.
        for (QWidget* spare : std::as_const(m_boundSpares))
            warmUp(*spare, m_column.width());
        for (const QString& key : m_used) {
            QWidget* row = m_column.m_kept.value(key);
            if (!row || !m_column.m_madeAhead.contains(row))
                continue;
            row->hide();
            warmUp(*row, m_column.width());
        }
        return;
    }
    for (auto it = m_column.m_kept.cbegin(); it != m_column.m_kept.cend(); ++it) {
        QWidget* row = it.value();
        if (m_used.contains(it.key()) || m_column.m_layout->indexOf(row) < 0)
            continue;
        m_column.m_layout->removeWidget(row);
        row->hide();
    }
    m_column.m_layout->setEnabled(true);
    m_column.growToRows();
}

void RowColumn::setSpacing(int spacing)
{
    m_layout->setSpacing(spacing);
}

void RowColumn::setSurface(const QColor& color)
{
    m_surface = color;
    setAttribute(Qt::WA_OpaquePaintEvent, color.isValid() && color.alpha() == 255);
    update();
}

void RowColumn::paintEvent(QPaintEvent* event)
{
    if (m_surface.isValid())
        QPainter(this).fillRect(event->rect(), m_surface);
}

void RowColumn::growToRows()
{
    // Laid out at its old height, a column that grows would first squeeze its rows and lay them
    // out again once the scroll area around it caught up: every row would move twice and be
    // painted again. Grown at once, the rows are laid out once, and only those that moved paint.
    QWidget* viewport = parentWidget();
    auto* scroll = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
    if (!scroll || scroll->widget() != this)
        return; // elsewhere the column's height is its parent layout's to give
    const int needed = m_layout->hasHeightForWidth() ? m_layout->totalHeightForWidth(width())
                                                     : m_layout->totalSizeHint().height();
    if (height() < needed)
        resize(width(), needed);
}

RowColumn::Pass& RowColumn::Pass::keyed(const QString& key)
{
    m_nextKey = key;
    return *this;
}

QWidget* RowColumn::Pass::reuse(const char* kind)
{
    const QByteArray kindName(kind);
    QString key = QString::fromLatin1(kindName) + QLatin1Char('/');
    key += m_nextKey.isEmpty() ? QStringLiteral("#%1").arg(m_unkeyed[kindName]++) : m_nextKey;
    m_nextKey.clear();
    while (m_used.contains(key)) // a key given twice in one pass: the second row is its own
        key += QLatin1Char('+');
    m_used.insert(key);
    m_key = key;
    QWidget* kept = m_column.m_kept.value(key);
    if (m_use == Use::Ahead) {
        QWidget* spare = kept ? m_column.m_spares.value(kindName) : nullptr;
        if (spare && m_boundSpares.contains(spare)) {
            // Painted with what it was bound to for the row before, before it is bound again.
            spare->hide();
            warmUp(*spare, m_column.width());
        }
        if (spare)
            m_boundSpares.insert(spare);
        return spare;
    }
    if (kept) {
        if (m_column.m_madeAhead.remove(kept))
            ++m_column.m_made;
        const bool takenOut = m_column.m_layout->indexOf(kept) < 0; // by an earlier pass, not by its own bind
        place(kept);
        if (takenOut)
            kept->show();
    }
    return kept;
}

void RowColumn::Pass::adopt(QWidget* made, const char* kind)
{
    if (m_use == Use::Ahead) {
        made->hide(); // until a pass shows it, even when the column is shown later
        if (m_column.m_kept.contains(m_key)) {
            m_column.m_spares.insert(QByteArray(kind), made);
            m_boundSpares.insert(made);
            return;
        }
        m_column.m_kept.insert(m_key, made);
        m_column.m_madeAhead.insert(made); // warmed up once bound, when the pass ends
        return;
    }
    ++m_column.m_made;
    m_column.m_kept.insert(m_key, made);
    place(made);
    made->show(); // at once, not on a later turn: the pass may hide it again (an empty hint)
}

void RowColumn::Pass::place(QWidget* row)
{
    const int at = static_cast<int>(m_column.m_rows.size());
    m_column.m_rows.push_back({row, m_key});
    if (m_column.m_layout->indexOf(row) != at) {
        m_column.m_layout->removeWidget(row);
        m_column.m_layout->insertWidget(at, row);
    }
}

DropdownRow& RowColumn::Pass::dropdown(RowSplit split)
{
    return custom<DropdownRow>([&](QWidget* parent) { return new DropdownRow(split, parent); });
}

SwitchRow& RowColumn::Pass::switchRow()
{
    return custom<SwitchRow>();
}

NameHint& RowColumn::Pass::hint(EmptyHint empty)
{
    return custom<NameHint>([&](QWidget* parent) { return new NameHint(empty, parent); });
}

ChipSet& RowColumn::Pass::chips()
{
    return custom<ChipSet>();
}

ColorSwatch& RowColumn::Pass::swatch()
{
    return custom<ColorSwatch>();
}

SysexField& RowColumn::Pass::sysex()
{
    return custom<SysexField>();
}

void RowColumn::Pass::sectionLabel(const QString& text)
{
    custom<SectionLabelRow>().label->setText(text);
}

void RowColumn::Pass::divider()
{
    custom<DividerRow>();
}

QPushButton& RowColumn::Pass::button(const QString& text, const QIcon& icon, std::function<void()> onTap)
{
    auto& row = custom<ButtonRow>();
    row.setText(text);
    row.setIcon(icon);
    row.onTap = std::move(onTap);
    return row;
}

void RowColumn::Pass::gap(int height)
{
    GapRow& row = custom<GapRow>();
    if (row.minimumHeight() != height || row.maximumHeight() != height)
        row.setFixedHeight(height);
}

} // namespace quirrel
