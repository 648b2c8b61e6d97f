#include "desktop/widgets/row_column.h"

#include "desktop/widgets/flow_layout.h"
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
        setFrameShape(QFrame::HLine);
        setFrameShadow(QFrame::Plain);
        setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 30);"));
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
        setStyleSheet(QStringLiteral("QPushButton { color: #33EAB8; border: 1px solid #33EAB8; border-radius: 8px;"
                                     " padding: 8px; background: transparent; }"
                                     "QPushButton:hover { background: rgba(51, 234, 184, 30); }"));
        QObject::connect(this, &QPushButton::clicked, this, [this] {
            if (const auto tap = onTap) // a copy: the tap may rebuild the column
                tap();
        });
    }
    std::function<void()> onTap;
};

} // namespace

ChipRow::ChipRow(QWidget* parent) : QWidget(parent), m_layout(new FlowLayout(this, 6, 6))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void ChipRow::bind(const QStringList& labels, int selected, std::function<void(int)> onSelect, bool wide)
{
    while (m_chips.size() < static_cast<std::size_t>(labels.size())) {
        auto* chip = new SelChip(this);
        m_layout->addWidget(chip);
        m_chips.push_back(chip);
    }
    while (m_chips.size() > static_cast<std::size_t>(labels.size())) {
        delete m_chips.back();
        m_chips.pop_back();
    }
    for (int i = 0; i < labels.size(); ++i)
        m_chips[static_cast<std::size_t>(i)]->bind(labels[i], i == selected, [onSelect, i] { onSelect(i); }, wide);
}

RowColumn::RowColumn(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    m_layout->addStretch(1);
}

template <typename Row>
Row& RowColumn::Pass::take(const std::function<Row*()>& make)
{
    auto& rows = m_column.m_rows;
    const auto at = static_cast<std::size_t>(m_index++);
    if (at < rows.size()) {
        if (auto* kept = dynamic_cast<Row*>(rows[at]))
            return *kept;
        m_column.m_layout->removeWidget(rows[at]);
        rows[at]->hide();
        rows[at]->deleteLater();
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(at));
    }
    Row* made = make();
    ++m_column.m_made;
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), made);
    m_column.m_layout->insertWidget(static_cast<int>(at), made);
    made->show(); // at once, not on a later turn: the pass may hide it again (an empty hint)
    return *made;
}

RowColumn::Pass::~Pass()
{
    auto& rows = m_column.m_rows;
    while (rows.size() > static_cast<std::size_t>(m_index)) {
        m_column.m_layout->removeWidget(rows.back());
        rows.back()->hide();
        rows.back()->deleteLater();
        rows.pop_back();
    }
}

DropdownRow& RowColumn::Pass::dropdown(RowSplit split)
{
    return take<DropdownRow>([&] {
        auto* row = new DropdownRow(split, &m_column);
        ignoreWheel(row->comboBox());
        return row;
    });
}

SwitchRow& RowColumn::Pass::switchRow()
{
    return take<SwitchRow>([&] { return new SwitchRow(&m_column); });
}

NameHint& RowColumn::Pass::hint(EmptyHint empty)
{
    return take<NameHint>([&] { return new NameHint(empty, &m_column); });
}

ChipGrid& RowColumn::Pass::chips()
{
    return take<ChipGrid>([&] { return new ChipGrid(&m_column); });
}

ChipRow& RowColumn::Pass::chipRow()
{
    return take<ChipRow>([&] { return new ChipRow(&m_column); });
}

ColorSwatch& RowColumn::Pass::swatch()
{
    return take<ColorSwatch>([&] { return new ColorSwatch(&m_column); });
}

SysexField& RowColumn::Pass::sysex()
{
    return take<SysexField>([&] { return new SysexField(&m_column); });
}

void RowColumn::Pass::sectionLabel(const QString& text)
{
    take<SectionLabelRow>([&] { return new SectionLabelRow(&m_column); }).label->setText(text);
}

void RowColumn::Pass::divider()
{
    take<DividerRow>([&] { return new DividerRow(&m_column); });
}

QPushButton& RowColumn::Pass::button(const QString& text, const QIcon& icon, std::function<void()> onTap)
{
    auto& row = take<ButtonRow>([&] { return new ButtonRow(&m_column); });
    row.setText(text);
    row.setIcon(icon);
    row.onTap = std::move(onTap);
    return row;
}

void RowColumn::Pass::gap(int height)
{
    take<GapRow>([&] { return new GapRow(&m_column); }).setFixedHeight(height);
}

} // namespace quirrel
