#include "desktop/widgets/row_column.h"

#include "desktop/widgets/page_kit.h"
#include "desktop/widgets/sysex_field.h"

#include <QComboBox>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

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

class ButtonRow : public QPushButton {
public:
    explicit ButtonRow(QWidget* parent) : QPushButton(parent)
    {
        setObjectName(QStringLiteral("editorButton")); // drawn by the application's style sheet
        QObject::connect(this, &QPushButton::clicked, this, [this] {
            if (const auto tap = onTap) // a copy: the tap may rebuild the column
                tap();
        });
    }
    std::function<void()> onTap;
};

} // namespace

RowColumn::RowColumn(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    m_layout->addStretch(1);
}

RowColumn::Pass::Pass(RowColumn& column) : m_column(column)
{
    for (const Entry& entry : m_column.m_rows)
        m_previous.insert(entry.key, entry.widget);
    m_column.m_rows.clear();
}

RowColumn::Pass::~Pass()
{
    for (QWidget* gone : std::as_const(m_previous)) {
        m_column.m_layout->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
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
    QWidget* kept = m_previous.take(key);
    if (kept)
        place(kept);
    return kept;
}

void RowColumn::Pass::adopt(QWidget* made)
{
    ++m_column.m_made;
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
