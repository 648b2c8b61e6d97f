/*
 * Supplies the building blocks of the foot controller screens: factory functions that make styled
 * panels, scroll areas, columns, labels, drop-downs and message row cards, plus a few small
 * stateful classes. The factories return parentless widgets that the caller places in a layout.
 * FootDashboard places its single content by hand and hides it when too short. FootModeBodies
 * keeps one RowColumn per mode body and shows and describes only the current mode's. FootSlotCard
 * and FootModeList bind option models and callbacks on each redraw without reporting the redraw as
 * a user choice.
 */
#include "desktop/pages/foot/foot_page_kit.h"

#include "desktop/theme.h"
#include "desktop/widgets/icons.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace quirrel {

namespace {

// The gap between rows inside a RowColumn; footGap subtracts it so a group gap totals
// footGroupSpacing.
constexpr int footRowSpacing = 8;
constexpr int footGroupSpacing = 20; // between the last row of one group and the first of the next

} // namespace

FootDashboard::FootDashboard(QWidget* content) : m_content(content)
{
    // Parented without a layout; resizeEvent sets the content's geometry on every resize.
    content->setParent(this);
}

void FootDashboard::resizeEvent(QResizeEvent* event)
{
    constexpr int margin = 12;
    // At a height of 399 the content is hidden; at 400 it is shown.
    m_content->setVisible(event->size().height() >= minFootDashboardHeight);
    // Inset by 12 on every side, so a 1000×600 dashboard gives the content 976×576.
    m_content->setGeometry(rect().adjusted(margin, margin, -margin, -margin));
    QWidget::resizeEvent(event);
}

Panel* footPanel(const QString& title, QWidget* body)
{
    auto* p = new Panel;
    p->setTitle(title);
    p->setBody(body);
    return p;
}

QScrollArea* footScrolling(QWidget* content)
{
    auto* area = new QScrollArea;
    // The content follows the viewport's width; with the horizontal bar off, it is squeezed to fit
    // instead of scrolled.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    return area;
}

QWidget* footColumn(std::initializer_list<QWidget*> widgets, int spacing)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* w : widgets)
        layout->addWidget(w);
    return box;
}

QLabel* footDimLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("dimText"));
    label->setWordWrap(true);
    return label;
}

QLabel* footCaption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("miniLabel"));
    return label;
}

QComboBox* footCombo(const Options& options)
{
    auto* box = new QComboBox;
    box->setModel(options->model());
    ignoreWheel(box);
    return box;
}

void footShowIndex(QComboBox* box, int index)
{
    // The blocker silences the box's signals until the function returns, so the index change
    // reaches no slot.
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(index);
}

FootSlotCard::FootSlotCard(QWidget* parent) : QFrame(parent), m_caption(footCaption({})), m_box(new QComboBox)
{
    setObjectName(QStringLiteral("editorPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->addWidget(m_caption);
    layout->addWidget(m_box);
    ignoreWheel(m_box);
    // activated is connected rather than currentIndexChanged, so footShowIndex and model changes
    // never call onChoose.
    connect(m_box, &QComboBox::activated, this, [this](int index) {
        // Copying keeps the callable alive if choose calls bind and replaces m_onChoose while it
        // runs. An index of -1 is ignored.
        if (const auto choose = m_onChoose; index >= 0 && choose) // a copy: the choice may rebuild the page
            choose(index);
    });
}

void FootSlotCard::bind(const QString& caption, const Options& options, int shown, std::function<void(int)> onChoose)
{
    m_caption->setText(caption);
    // The model is set only when it differs, so rebinding the same options on each redraw does not
    // reset the box.
    if (m_box->model() != options->model())
        m_box->setModel(options->model());
    // The index is set silently after the model, then the new callback replaces the old one.
    footShowIndex(m_box, shown);
    m_onChoose = std::move(onChoose);
}

SwitchRow& FootSlotCard::visual()
{
    // Made once and added under the combo box; later calls return the same switch.
    if (!m_visual) {
        m_visual = new SwitchRow;
        layout()->addWidget(m_visual);
    }
    return *m_visual;
}

namespace {

struct FieldLook {
    const char* label;
    int width;
};

// The caption and fixed pixel width for each message field: CH is narrowest at 70, TYPE widest at
// 112, and all others 84.
FieldLook lookOf(message_bank::RowField field)
{
    using F = message_bank::RowField;
    switch (field) {
    case F::Channel:
        return {"CH", 70};
    case F::Type:
        return {"TYPE", 112};
    case F::ControllerNumber:
        return {"CC#", 84};
    case F::Data1:
        return {"DATA1", 84};
    case F::Loose:
        return {"LOOSE", 84};
    case F::Data2:
        return {"DATA2", 84};
    case F::StepOn:
        return {"STEP ON", 84};
    }
    // Reached only for a value outside the listed enumerators: no caption, width 84.
    return {"", 84};
}

} // namespace

QFrame* footRowCard(int row, QWidget* fields, QToolButton* remove)
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("bankRowCard"));
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(8, 6, 6, 6);
    // Rows are numbered from 1 on screen, so row 0 shows "1".
    auto* badge = new QLabel(QString::number(row + 1));
    badge->setObjectName(QStringLiteral("rowBadge"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(22, 22);
    layout->addWidget(badge, 0, Qt::AlignTop);
    // The fields take the spare width; the badge and delete button keep their size and stay at the
    // top.
    layout->addWidget(fields, 1);
    layout->addWidget(remove, 0, Qt::AlignTop);
    return card;
}

QLabel* footNoEntriesText()
{
    auto* label = new QLabel(QStringLiteral("\u2014 no entries \u2014"));
    label->setObjectName(QStringLiteral("dimText"));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

FootRowField footRowField(message_bank::RowField field, const Options& options)
{
    const FieldLook look = lookOf(field);
    const QString label = QString::fromUtf8(look.label);
    auto* widget = new QWidget;
    // A Channel field, for example, yields a widget named "field_CH" around a box named "CH".
    widget->setObjectName(QStringLiteral("field_") + label);
    widget->setFixedWidth(look.width);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(footCaption(label));
    QComboBox* box = footCombo(options);
    box->setObjectName(label);
    layout->addWidget(box);
    return {widget, box};
}

QWidget* footScreenRow(QWidget* deviceBody, QWidget* modeBody, QWidget* settingsBody)
{
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* left = new QWidget;
    // The left column is fixed at 300 wide. MODE takes the height left under DEVICE, and MODE
    // SETTINGS takes the width left beside the column.
    left->setFixedWidth(300);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(12);
    leftLayout->addWidget(footPanel(QStringLiteral("DEVICE"), deviceBody));
    leftLayout->addWidget(footPanel(QStringLiteral("MODE"), modeBody), 1);
    row->addWidget(left);
    row->addWidget(footPanel(QStringLiteral("MODE SETTINGS"), settingsBody), 1);
    return content;
}

RowColumn* footRows()
{
    auto* rows = new RowColumn;
    rows->setSpacing(footRowSpacing);
    return rows;
}

void footGap(RowColumn::Pass& rows)
{
    // 20 − 2 × 8 = 4, so the 4-high gap row plus 8 spacing on each side totals 20.
    rows.gap(footGroupSpacing - 2 * footRowSpacing); // the gap row has the row spacing on each side
}

void footDevicePicture(RowColumn::Pass& rows, const QString& path, int height)
{
    rows.custom<QLabel>([&](QWidget*) {
        auto* picture = new QLabel;
        picture->setAlignment(Qt::AlignCenter);
        picture->setFixedHeight(height);
        const QPixmap image(path);
        // A missing or unreadable image leaves the label blank but still at its fixed height, so
        // rows below do not move.
        if (!image.isNull())
            picture->setPixmap(image.scaled(268, height, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        return picture;
    });
}

QPushButton& footDialogButton(RowColumn::Pass& rows, const QString& text, std::function<void()> onTap)
{
    QPushButton& button = rows.button(text, makeIcon(IconKind::Cable, QColor(accentColor)), std::move(onTap));
    button.setCursor(Qt::PointingHandCursor);
    return button;
}

const QStringList& footKeyNames()
{
    static const QStringList names{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
    return names;
}

ChipSet& footKeyChips(RowColumn::Pass& rows, int& selected, EditorPageController& page)
{
    ChipSet& chips = rows.chips();
    // selected and page are captured by reference, so both must outlive the chips' binding.
    chips.bind(footKeyNames(), selected, [&selected, &page](int key) {
        selected = key;
        page.changed();
    }, SelChip::Shape::Equal, 4);
    return chips;
}

QWidget* FootModeBodies::create(std::vector<Body> bodies)
{
    // The columns are added in the order of m_bodies, so m_columns[b] belongs to m_bodies[b].
    // apply and body need create to have run first, since m_empty starts null.
    m_bodies = std::move(bodies);
    m_empty = footDimLabel(QStringLiteral("No editable parameters for this mode."));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setContentsMargins(0, 32, 0, 32);
    auto* column = footColumn({m_empty}, 0);
    for (std::size_t b = 0; b < m_bodies.size(); ++b) {
        m_columns.push_back(footRows());
        column->layout()->addWidget(m_columns.back());
    }
    // The trailing stretch keeps the shown body at the top of the scroll area.
    static_cast<QVBoxLayout*>(column->layout())->addStretch();
    return footScrolling(column);
}

const FootModeBodies::Body* FootModeBodies::bodyOf(int mode) const
{
    // The first body listing the mode wins if two list it. The pointer stays valid only while
    // m_bodies is unchanged.
    for (const Body& b : m_bodies)
        if (std::find(b.modes.begin(), b.modes.end(), mode) != b.modes.end())
            return &b;
    return nullptr;
}

QWidget* FootModeBodies::body(int mode) const
{
    const Body* shown = bodyOf(mode);
    // The pointer's offset in m_bodies picks the column: the second body gives index 1, and so
    // m_columns[1].
    return shown ? m_columns[static_cast<std::size_t>(shown - m_bodies.data())] : static_cast<QWidget*>(m_empty);
}

void FootModeBodies::apply(int mode)
{
    QWidget* shown = body(mode);
    // Exactly one of the empty text and the columns is visible afterwards.
    m_empty->setVisible(shown == m_empty);
    for (std::size_t b = 0; b < m_bodies.size(); ++b) {
        m_columns[b]->setVisible(m_columns[b] == shown);
        if (m_columns[b] == shown) {
            // Only the shown body's rows are described, through a fresh Pass for each apply; the
            // hidden columns are left as they were.
            RowColumn::Pass rows(*m_columns[b]);
            m_bodies[b].describe(rows);
        }
    }
}

ModalDialog* openFootDialog(QWidget* owner, const QString& title, QWidget* editor)
{
    auto* content = new QFrame;
    content->setObjectName(QStringLiteral("editorPanel"));
    content->setFixedSize(600, 560);
    auto* layout = new QVBoxLayout(content);
    auto* header = new QHBoxLayout;
    auto* heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("dialogClose"));
    close->setText(QStringLiteral("\u2715"));
    close->setToolTip(QStringLiteral("Close"));
    header->addWidget(heading, 1);
    header->addWidget(close);
    layout->addLayout(header);
    // The stretch keeps the editor at the top of its scroll area.
    auto* editorBox = footColumn({editor});
    static_cast<QVBoxLayout*>(editorBox->layout())->addStretch();
    layout->addWidget(footScrolling(editorBox), 1);

    // A click outside the dialog dismisses it, and the close button is wired to close it too.
    ModalDialog* dialog = ModalDialog::open(owner, content, ModalDialog::Dismiss::ClickOutside);
    QObject::connect(close, &QToolButton::clicked, dialog, &ModalDialog::close);
    return dialog;
}

QWidget* FootModeList::create(std::span<const FootModeTile> tiles, int descriptionHeight)
{
    for (const FootModeTile& tile : tiles) {
        // Labels and descriptions stay index-aligned with the tiles, so tile i's description is
        // m_descriptions[i].
        m_labels << QString::fromUtf8(tile.label);
        m_descriptions << QString::fromUtf8(tile.description);
    }
    m_tiles = new ChipSet;
    m_scroll = footScrolling(m_tiles);
    auto* divider = new QFrame;
    divider->setObjectName(QStringLiteral("editorDivider"));
    divider->setFixedHeight(1);
    m_description = footDimLabel({});
    auto* description = footScrolling(m_description);
    description->setMaximumHeight(descriptionHeight);
    auto* body = footColumn({m_scroll, divider, description});
    // Index 0 is the tile scroll area, which takes the spare height; the description stays capped
    // at descriptionHeight.
    static_cast<QVBoxLayout*>(body->layout())->setStretch(0, 1);
    return body;
}

void FootModeList::apply(int current, std::function<void(int)> onPick)
{
    // Rebound on every apply, so the highlight and the pick callback always follow the latest
    // call.
    m_tiles->bind(m_labels, current, std::move(onPick), SelChip::Shape::RailEntry, 1);
    // value() gives an empty text when current is out of range, for example -1.
    m_description->setText(m_descriptions.value(current));
    if (m_shownTile == current)
        return;
    // Scrolled to only when the highlight moves, so a poll leaves the list where the user put it.
    m_shownTile = current;
    // Deferred to after the pending layout so the chip has its geometry. The QPointers skip the
    // scroll if the area or the chip is deleted first.
    QTimer::singleShot(0, m_scroll, [scroll = QPointer<QScrollArea>(m_scroll),
                                     chip = QPointer<QWidget>(m_tiles->chip(current))] {
        if (scroll && chip)
            scroll->ensureWidgetVisible(chip);
    });
}

} // namespace quirrel
