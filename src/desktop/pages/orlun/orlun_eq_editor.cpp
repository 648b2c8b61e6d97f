/*
 * Builds the equaliser panel's widgets and hands every edit to OrlunPageController. OrlunEqEditor
 * stacks the master switch row and reset button, the response canvas and a BandGrid; the button
 * and the canvas signals call controller methods directly. apply() pulls the controller's entry
 * back into the widgets: it hides the canvas and grid while the EQ is off, and otherwise pushes
 * the set and the selection into the canvas and binds every BandRow, whose fields commit typed
 * text back through the controller. BandGrid moves its nine rows between two column widgets as its
 * width changes, following the band lists that orlun_eq::gridColumns returns.
 */
#include "desktop/pages/orlun/orlun_eq_editor.h"

#include "core/devices/orlun/eq_edits.h"
#include "core/devices/orlun/eq_response.h"
#include "desktop/pages/orlun/orlun_eq_painter.h"
#include "desktop/pages/orlun/orlun_page_controller.h"
#include "desktop/theme.h"
#include "desktop/widgets/icons.h"
#include "desktop/widgets/num_field.h"
#include "desktop/widgets/page_kit.h"
#include "desktop/widgets/switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace quirrel {

namespace {

using namespace orlun;

// The grid's column widths and gaps.
constexpr int bandWidth = 38, onWidth = 48, hzWidth = 72, dbWidth = 60, qWidth = 60;
constexpr int cellGap = 8, columnGap = 20, rowGap = 4;
constexpr int chipHeight = 24;
constexpr int editorGap = 12;
// The dash shown in the cell of a band that has no gain or no Q field, so the row keeps the
// column's width.
const QString noField = QStringLiteral("\u2014");

// The header and every row use this same zero-margin, cellGap-spaced line, so a title lines up
// over its field as long as both get the same fixed width.
QHBoxLayout* gridLine(QWidget* owner)
{
    auto* line = new QHBoxLayout(owner);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(cellGap);
    return line;
}

// The fixed width keeps a title or dash cell exactly as wide as the field it stands for; vertical
// centring is always added to the given horizontal alignment.
QLabel* fixedLabel(const QString& text, int width, Qt::Alignment align, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFixedWidth(width);
    label->setAlignment(align | Qt::AlignVCenter);
    return label;
}

// "BAND", "ON", "Hz", "dB", "Q"; the last three right-aligned over their fields.
QWidget* gridHeader(QWidget* parent)
{
    auto* header = new QWidget(parent);
    QHBoxLayout* line = gridLine(header);
    line->addWidget(fixedLabel(QStringLiteral("BAND"), bandWidth, Qt::AlignLeft, header));
    line->addWidget(fixedLabel(QStringLiteral("ON"), onWidth, Qt::AlignLeft, header));
    line->addWidget(fixedLabel(QStringLiteral("Hz"), hzWidth, Qt::AlignRight, header));
    line->addWidget(fixedLabel(QStringLiteral("dB"), dbWidth, Qt::AlignRight, header));
    line->addWidget(fixedLabel(QStringLiteral("Q"), qWidth, Qt::AlignRight, header));
    line->addStretch(1);
    // The object name is set afterwards on every label child rather than inside fixedLabel,
    // because the dash cells in the rows also use fixedLabel and do not get it.
    for (auto* label : header->findChildren<QLabel*>())
        label->setObjectName(QStringLiteral("miniLabel"));
    return header;
}

NumField* bandField(int width, QWidget* parent)
{
    auto* field = new NumField(parent);
    field->setFixedWidth(width);
    return field;
}

} // namespace

BandChip::BandChip(int band, QWidget* parent) : QWidget(parent), m_band(band)
{
    setFixedSize(bandWidth, chipHeight);
}

void BandChip::bind(bool on)
{
    // An unchanged state returns early, so rebinding on every redraw repaints the chip only when
    // the band was switched.
    if (on == m_on)
        return;
    m_on = on;
    update();
}

void BandChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(orlunBandColor(m_band, m_on));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(Qt::black);
    p.drawText(rect(), Qt::AlignCenter, orlun_eq::bandName(m_band));
}

BandRow::BandRow(int band, QWidget* parent) : QWidget(parent), m_band(band)
{
    setObjectName(QStringLiteral("bandRow"));
    QHBoxLayout* line = gridLine(this);
    m_chip = new BandChip(band, this);
    line->addWidget(m_chip);
    // The switch gets its own fixed-width cell so it can sit left-aligned inside the onWidth
    // column instead of being stretched to fill it.
    auto* onCell = new QWidget(this);
    onCell->setFixedWidth(onWidth);
    auto* onLayout = new QHBoxLayout(onCell);
    onLayout->setContentsMargins(0, 0, 0, 0);
    m_switch = new Switch(onCell);
    onLayout->addWidget(m_switch, 0, Qt::AlignLeft | Qt::AlignVCenter);
    line->addWidget(onCell);
    m_hz = bandField(hzWidth, this);
    line->addWidget(m_hz);
    // Only bands with a gain get a field; the others get a dash and m_gain stays null, which is
    // what bind() tests before touching it.
    if (eqBandHasGain(band))
        line->addWidget(m_gain = bandField(dbWidth, this));
    else
        line->addWidget(fixedLabel(noField, dbWidth, Qt::AlignRight, this));
    if (orlun_eq::bandHasQ(band))
        line->addWidget(m_q = bandField(qWidth, this));
    else
        line->addWidget(fixedLabel(noField, qWidth, Qt::AlignRight, this));
    line->addStretch(1);

    // clicked, not toggled: only the user's switch writes.
    connect(m_switch, &Switch::clicked, this, [this](bool on) {
        if (m_page)
            m_page->enableBand(m_band, on);
    });
}

void BandRow::bind(OrlunPageController& page)
{
    m_page = &page;
    // The commit callbacks capture the controller pointer and the band by value, not the row.
    OrlunPageController* target = &page;
    const int band = m_band;
    const OrlunEqSet& eq = page.entry.eqSet;
    const bool on = orlun_eq::isOn(eq.bandEnables.at(static_cast<std::size_t>(band)));
    m_chip->bind(on);
    // The state is set only when it differs, and under a signal blocker, so syncing from the model
    // does not send an edit back to the controller.
    if (m_switch->isChecked() != on) {
        const QSignalBlocker block(m_switch);
        m_switch->setChecked(on);
    }
    m_hz->bind(orlun_eq::hzText(orlun_eq::bandFreq(eq, band).value),
               [target, band](const QString& text) { target->commitHz(band, text); });
    // bandGain and bandQ are dereferenced only when the row built that field, that is, only for
    // bands that have a gain or a Q.
    if (m_gain)
        m_gain->bind(orlun_eq::tenthsText(orlun_eq::bandGain(eq, band)->value),
                     [target, band](const QString& text) { target->commitGain(band, text); });
    if (m_q)
        m_q->bind(orlun_eq::tenthsText(orlun_eq::bandQ(eq, band)->value),
                  [target, band](const QString& text) { target->commitQ(band, text); });
}

BandGrid::BandGrid(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bandGrid"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(columnGap);
    // Both columns are built the same way: a header on top and a trailing stretch, which rows are
    // later inserted in front of.
    for (QWidget*& column : m_columns) {
        column = new QWidget(this);
        auto* rows = new QVBoxLayout(column);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(rowGap);
        rows->addWidget(gridHeader(column));
        rows->addStretch(1); // the rows stay together at the top of a taller column
        line->addWidget(column, 0, Qt::AlignTop);
    }
    line->addStretch(1);
    for (int band = 0; band < eq::bandCount; ++band)
        m_rows[static_cast<std::size_t>(band)] = new BandRow(band, m_columns[0]);
    arrange(width());
}

void BandGrid::bind(OrlunPageController& page)
{
    for (BandRow* row : m_rows)
        row->bind(page);
}

int BandGrid::columnOf(int band) const
{
    // The answer comes from the row's parent widget, so it reflects the last arrange().
    return row(band)->parentWidget() == m_columns[1] ? 1 : 0;
}

void BandGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange(width());
}

// Rows move between the two columns only when the number of columns changes.
void BandGrid::arrange(int width)
{
    const auto columns = orlun_eq::gridColumns(width);
    // Placement depends only on how many columns there are, so a resize that keeps the count
    // leaves the rows alone; with the 644 px limit, going from 700 to 900 px changes nothing.
    if (static_cast<int>(columns.size()) == m_columnCount)
        return;
    m_columnCount = static_cast<int>(columns.size());
    // Each row is first taken out of its current column's layout, so no layout keeps an entry for
    // a widget that is re-parented below.
    for (BandRow* row : m_rows)
        if (QLayout* old = row->parentWidget()->layout())
            old->removeWidget(row);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        auto* rows = static_cast<QVBoxLayout*>(m_columns[c]->layout());
        for (const int band : columns[c]) {
            BandRow* row = m_rows[static_cast<std::size_t>(band)];
            row->setParent(m_columns[c]);
            // count() - 1 inserts just before the trailing stretch, so the rows keep the order of
            // the band list and stay packed at the top.
            rows->insertWidget(rows->count() - 1, row);
            // setParent hides a widget, so every moved row must be shown again.
            row->show();
        }
    }
    // In single-column mode the second column is hidden, so its header does not show above an
    // empty column.
    m_columns[1]->setVisible(m_columnCount > 1);
}

OrlunEqEditor::OrlunEqEditor(OrlunPageController& page, QWidget* parent) : QScrollArea(parent), m_page(page)
{
    setObjectName(QStringLiteral("orlunEqEditor"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The column is created without a parent; setWidget re-parents it into the scroll area's
    // viewport.
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(editorGap);

    auto* top = new QWidget(column);
    auto* topLine = new QHBoxLayout(top);
    topLine->setContentsMargins(0, 0, 0, 0);
    topLine->setSpacing(cellGap);
    m_eqSwitch = new SwitchRow(top);
    topLine->addWidget(m_eqSwitch, 1);
    m_reset = new QPushButton(makeIcon(IconKind::Restart, QColor(warningColor)), QStringLiteral("Reset EQ"), top);
    m_reset->setObjectName(QStringLiteral("warningButton"));
    topLine->addWidget(m_reset);
    layout->addWidget(top);

    m_canvas = new OrlunEqCanvas(column);
    layout->addWidget(m_canvas);
    m_grid = new BandGrid(column);
    layout->addWidget(m_grid);
    layout->addStretch(1);
    setWidget(column);
    // On the panel's surface (setWidget made the column opaque).
    column->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);

    // Every connection forwards to the controller; the canvas only reports gestures, and the
    // controller stores, redraws and writes.
    OrlunPageController* target = &page;
    connect(m_reset, &QPushButton::clicked, this, [target] { target->resetEq(); });
    connect(m_canvas, &OrlunEqCanvas::bandSelected, this, [target](int band) { target->selectBand(band); });
    connect(m_canvas, &OrlunEqCanvas::bandMoved, this,
            [target](int band, int hz, int tenthsDb) { target->moveBand(band, hz, tenthsDb); });
    connect(m_canvas, &OrlunEqCanvas::bandReleased, this,
            [target](int band, int hz, int tenthsDb) { target->releaseBand(band, hz, tenthsDb); });
}

void OrlunEqEditor::apply()
{
    OrlunPageController* page = &m_page;
    // The master enable comes from the patch head, not from the equaliser set.
    const bool on = orlun_eq::isOn(page->entry.patchHead.eqEnable);
    m_eqSwitch->bind(QStringLiteral("Enable EQ"), on, [page](bool enable) { page->setEqOn(enable); });
    m_canvas->setVisible(on);
    m_grid->setVisible(on);
    // While the EQ is off, the canvas and grid are neither refreshed nor bound; the next apply()
    // with the EQ on brings them up to date.
    if (!on)
        return;
    m_canvas->setEqSet(page->entry.eqSet);
    m_canvas->setSelectedBand(page->selectedBand());
    m_grid->bind(*page);
}

} // namespace quirrel
