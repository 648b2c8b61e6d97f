/*
 * Paints the sequencer's step grids and the chip row that picks their pages. DovrelStepGrid draws
 * step numbers, a label column and one cell per row and column, blitting each cell from a pixmap
 * cached per fill colour; its drum and key subclasses turn a pattern record into rows through
 * showRows and map taps back to a track or key row and an absolute step. Drum cells are lit or
 * empty, key cells bright, dim or empty, and empty cells alternate shading by beat. DovrelLiveGrid
 * marks which live steps hold notes, and DovrelDottedChips shows selectable chips with a dot under
 * those whose page has data. Callers set the pattern on every rebuild; unchanged rows or bits skip
 * the repaint.
 */
#include "desktop/pages/dovrel/dovrel_seq_grids.h"

#include "core/devices/dovrel/dovrel_pattern.h"
#include "desktop/theme.h"
#include "desktop/widgets/paint_cache.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace quirrel {

namespace {

using namespace dovrel_pattern;

constexpr QRgb dimKeyColor = 0xFF1E7A66;
constexpr QRgb lightBeatColor = 0xFF26262C;
constexpr QRgb darkBeatColor = 0xFF141416;
constexpr QRgb emptyLiveColor = 0xFF141416;
constexpr QRgb stepBorderColor = 0xFF2A2A30;
constexpr QRgb liveBorderColor = 0xFF202024;
constexpr QRgb labelColor = 0xFFB5B5BC;
constexpr QRgb headerColor = 0x8AFFFFFF; // 54 % white
constexpr qreal cornerRadius = 2;
// Drum rows are taller than key rows, which are more numerous per grid.
constexpr int drumCellHeight = 24, keyCellHeight = 17;
constexpr int minimumCellWidth = 16, preferredCellWidth = 40;

// Sizes are in pixels, not points, so text matches the fixed cell geometry.
QFont pixelFont(int size, bool bold = false)
{
    QFont font;
    font.setPixelSize(size);
    font.setBold(bold);
    return font;
}

// A rounded cell with a 1-px border inside its rectangle.
void paintCell(QPainter& painter, QRectF rect, QColor fill, QColor border)
{
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    // Insetting by half a pixel puts the 1-px pen on pixel centres inside the rectangle instead of
    // across its edge.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

// A cell drawn once, to be blitted wherever a cell of that look goes.
QPixmap cellPixmap(QSize size, qreal ratio, QColor fill, QColor border)
{
    // The pixmap is made in device pixels and tagged with the ratio so it blits at logical size.
    // Example: a 20x24 cell at ratio 2 is a 40x48 image drawn as 20x24.
    QPixmap image(size * ratio);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCell(painter, QRectF(QPointF(0, 0), QSizeF(size)), fill, border);
    return image;
}

} // namespace

// Only drum grids accept taps on their labels.
DovrelStepGrid::DovrelStepGrid(Kind kind, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_tappableLabels(kind == Kind::drum), m_labelFont(pixelFont(11)),
      m_selectedFont(pixelFont(11, true)), m_headerFont(pixelFont(10))
{
    // Height comes from the size hints and does not stretch; width expands.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

int DovrelStepGrid::cellWidth() const
{
    return stepCellWidth(width());
}

int DovrelStepGrid::cellHeight() const
{
    return m_kind == Kind::drum ? drumCellHeight : keyCellHeight;
}

QRect DovrelStepGrid::labelRect(int row) const
{
    // Rows sit below the header, each one cell height plus a gap further down;
    // labelRect(rowCount()).top() is therefore the total height the size hints use.
    return {0, headerHeight + gap + row * (cellHeight() + gap), labelWidth, cellHeight()};
}

QRect DovrelStepGrid::cellRect(int row, int column) const
{
    const int w = cellWidth();
    return {labelWidth + column * (w + gap), labelRect(row).top(), w, cellHeight()};
}

std::optional<DovrelStepGrid::Hit> DovrelStepGrid::hitAt(QPoint point) const
{
    // y is measured from the first row's top; a point in the gap after a row misses.
    const int pitch = cellHeight() + gap;
    const int y = point.y() - (headerHeight + gap);
    if (point.x() < 0 || y < 0 || y % pitch >= cellHeight())
        return std::nullopt;
    const int row = y / pitch;
    if (row >= rowCount())
        return std::nullopt;
    // A press in the label column counts only when labels are tappable.
    if (point.x() < labelWidth) {
        if (!m_tappableLabels)
            return std::nullopt;
        return Hit{Hit::Kind::label, row, 0};
    }
    const int x = point.x() - labelWidth;
    const int column = x / (cellWidth() + gap);
    // Points past the last column or in the gap between columns miss.
    if (column >= columns || x % (cellWidth() + gap) >= cellWidth())
        return std::nullopt;
    return Hit{Hit::Kind::cell, row, column};
}

QSize DovrelStepGrid::sizeHint() const
{
    return {labelWidth + columns * (preferredCellWidth + gap), labelRect(rowCount()).top()};
}

QSize DovrelStepGrid::minimumSizeHint() const
{
    return {labelWidth + columns * (minimumCellWidth + gap), labelRect(rowCount()).top()};
}

void DovrelStepGrid::showRows(std::vector<Row> rows, int stepPage)
{
    // Skipping identical content avoids re-eliding labels and repainting.
    if (rows == m_rows && stepPage == m_stepPage)
        return;
    // Only a change in row count changes the height, so only then is the layout told.
    const bool resized = rows.size() != m_rows.size();
    m_rows = std::move(rows);
    m_stepPage = stepPage;
    m_shownLabels.clear();
    for (const Row& row : m_rows) {
        const QFont& font = row.selected ? m_selectedFont : m_labelFont;
        // Each label is elided in the font it is drawn in, bold when selected, to fit the label
        // column less one gap.
        m_shownLabels.push_back(laidOutText(QFontMetrics(font).elidedText(row.label, Qt::ElideRight, labelWidth - gap), font));
    }
    if (resized)
        updateGeometry();
    update();
}

QColor DovrelStepGrid::fillOf(std::uint8_t value, int column) const
{
    // Beat shading uses the absolute step, so it stays aligned across step pages.
    const QRgb empty = lightBeat(m_stepPage * columns + column) ? lightBeatColor : darkBeatColor;
    if (m_kind == Kind::drum)
        return QColor::fromRgba(drumLit(value) ? accentColor : empty);
    switch (keyShade(value)) {
    case KeyShade::bright:
        return QColor::fromRgba(accentColor);
    case KeyShade::dim:
        return QColor::fromRgba(dimKeyColor);
    case KeyShade::empty:
        break;
    }
    return QColor::fromRgba(empty);
}

const QPixmap& DovrelStepGrid::cellImage(QColor fill, qreal ratio)
{
    // One image per fill colour; an entry made at another device pixel ratio is redrawn, and a
    // resize clears them all because cell width follows the widget width.
    auto found = m_cellImages.find(fill.rgba());
    if (found == m_cellImages.end() || found->devicePixelRatio() != ratio) {
        const QSize size(cellWidth(), cellHeight());
        found = m_cellImages.insert(fill.rgba(), cellPixmap(size, ratio, fill, QColor::fromRgba(stepBorderColor)));
    }
    return *found;
}

void DovrelStepGrid::paintHeader(QPainter& painter)
{
    // Step numbers are laid out again only when the page changes; each is m_stepPage * columns +
    // column + 1, so numbering is 1-based.
    if (m_numberedPage != m_stepPage) {
        for (int column = 0; column < columns; ++column)
            m_stepNumbers[static_cast<std::size_t>(column)] =
                laidOutText(QString::number(m_stepPage * columns + column + 1), m_headerFont);
        m_numberedPage = m_stepPage;
    }
    painter.setFont(m_headerFont);
    painter.setPen(QColor::fromRgba(headerColor));
    for (int column = 0; column < columns; ++column) {
        const QRect box(cellRect(0, column).left(), 0, cellWidth(), headerHeight);
        drawLaidOutText(painter, box, Qt::AlignHCenter, m_stepNumbers[static_cast<std::size_t>(column)]);
    }
}

void DovrelStepGrid::paintLabels(QPainter& painter)
{
    for (int row = 0; row < rowCount(); ++row) {
        const bool selected = m_rows[static_cast<std::size_t>(row)].selected;
        painter.setFont(selected ? m_selectedFont : m_labelFont);
        painter.setPen(QColor::fromRgba(selected ? accentColor : labelColor));
        drawLaidOutText(painter, labelRect(row), Qt::AlignLeft, m_shownLabels[static_cast<std::size_t>(row)]);
    }
}

void DovrelStepGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintHeader(painter);
    paintLabels(painter);
    const qreal ratio = devicePixelRatioF(); // asked once: it is a walk up to the screen
    for (int row = 0; row < rowCount(); ++row) {
        const Row& shown = m_rows[static_cast<std::size_t>(row)];
        // Each cell is a blit of the cached image for its fill.
        for (int column = 0; column < columns; ++column)
            painter.drawPixmap(cellRect(row, column).topLeft(),
                               cellImage(fillOf(shown.cells[static_cast<std::size_t>(column)], column), ratio));
    }
}

void DovrelStepGrid::mousePressEvent(QMouseEvent* event)
{
    // Only a left press records a hit; any other button clears the pending one.
    m_pressed = event->button() == Qt::LeftButton ? hitAt(event->position().toPoint()) : std::nullopt;
    event->accept();
}

// A tap is a press and a release on the same cell or label.
void DovrelStepGrid::mouseReleaseEvent(QMouseEvent* event)
{
    // The pending press is cleared before the checks, so it never carries into a later release.
    const std::optional<Hit> pressed = std::exchange(m_pressed, std::nullopt);
    event->accept();
    // A release elsewhere, or on a gap, cancels the tap.
    if (event->button() != Qt::LeftButton || !pressed || hitAt(event->position().toPoint()) != pressed)
        return;
    if (pressed->kind == Hit::Kind::label)
        labelTapped(pressed->row);
    else
        cellTapped(pressed->row, pressed->column);
}

void DovrelStepGrid::resizeEvent(QResizeEvent* event)
{
    // Cached cells have the old cell width.
    m_cellImages.clear();
    QWidget::resizeEvent(event);
}

DovrelDrumGrid::DovrelDrumGrid(QWidget* parent) : DovrelStepGrid(Kind::drum, parent)
{
    // Starts with empty rows so the grid has its size before the first pattern arrives.
    showTracks(nullptr, 0, 0);
}

void DovrelDrumGrid::setPattern(const DovrelUsr& record, int selectedTrack, int stepPage)
{
    showTracks(&record, selectedTrack, stepPage);
}

void DovrelDrumGrid::showTracks(const DovrelUsr* record, int selectedTrack, int stepPage)
{
    std::vector<Row> rows(DovrelLayout::drumCount);
    // The page is clamped before its steps are read; first is the absolute index of the page's
    // first step.
    const int first = std::clamp(stepPage, 0, stepPageCount - 1) * columns;
    for (std::size_t track = 0; track < rows.size(); ++track) {
        Row& row = rows[track];
        row.label = QStringLiteral("Pad ") + QString::number(track + 1);
        row.selected = static_cast<int>(track) == selectedTrack;
        for (int column = 0; record && column < columns; ++column)
            row.cells[static_cast<std::size_t>(column)] = record->drums[track].steps[static_cast<std::size_t>(first + column)].byte();
    }
    // first / columns gives back the clamped page.
    showRows(std::move(rows), first / columns);
}

void DovrelDrumGrid::cellTapped(int row, int column)
{
    // Reports the absolute step, not the column on screen.
    emit stepTapped(row, stepPage() * columns + column);
}

void DovrelDrumGrid::labelTapped(int row)
{
    emit trackTapped(row);
}

DovrelKeyGrid::DovrelKeyGrid(QWidget* parent) : DovrelStepGrid(Kind::key, parent)
{
    showNotes(nullptr, 0, 0);
}

void DovrelKeyGrid::setPattern(const DovrelUsr& record, int keyRange, int stepPage)
{
    showNotes(&record, keyRange, stepPage);
}

void DovrelKeyGrid::showNotes(const DovrelUsr* record, int keyRange, int stepPage)
{
    const KeyRange range = dovrel_pattern::keyRange(keyRange);
    m_firstRow = range.end - 1;
    // One row per key in the range, whose end is exclusive.
    std::vector<Row> rows(static_cast<std::size_t>(range.end - range.start));
    const int first = std::clamp(stepPage, 0, stepPageCount - 1) * columns;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int keyRow = keyRowOf(static_cast<int>(i));
        // Labels use the same +12 offset as the key range chips.
        rows[i].label = keyNoteName(keyRow + 12);
        for (int column = 0; record && column < columns; ++column)
            rows[i].cells[static_cast<std::size_t>(column)] =
                record->keySteps[static_cast<std::size_t>(first + column)].rows[static_cast<std::size_t>(keyRow)].byte();
    }
    showRows(std::move(rows), first / columns);
}

void DovrelKeyGrid::cellTapped(int row, int column)
{
    // Reports the key row that keyRowOf maps the display row to, and the absolute step.
    emit stepTapped(keyRowOf(row), stepPage() * columns + column);
}

DovrelLiveGrid::DovrelLiveGrid(QWidget* parent) : QWidget(parent)
{
    // The live grid never resizes; its size comes from its fixed cell count.
    setFixedSize(sizeHint());
}

void DovrelLiveGrid::setPattern(const DovrelUsr& record)
{
    std::bitset<DovrelLayout::liveStepCount> used;
    // Bit s is set when live step s holds notes.
    for (std::size_t step = 0; step < record.liveSteps.size(); ++step)
        used.set(step, liveStepUsed(record.liveSteps[step]));
    // An unchanged set of used steps needs no repaint.
    if (used == m_used)
        return;
    m_used = used;
    update();
}

QRect DovrelLiveGrid::cellRect(int step) const
{
    // Steps run row by row: step s is at column s % columns and row s / columns.
    return {(step % columns) * (cell + gap), (step / columns) * (cell + gap), cell, cell};
}

QSize DovrelLiveGrid::sizeHint() const
{
    // The last row and column have no trailing gap.
    return {columns * (cell + gap) - gap, rows * (cell + gap) - gap};
}

void DovrelLiveGrid::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    // Both cell images are rebuilt when first needed and whenever the device pixel ratio changes.
    if (m_litCell.isNull() || m_litCell.devicePixelRatio() != ratio) {
        const QColor border = QColor::fromRgba(liveBorderColor);
        m_litCell = cellPixmap({cell, cell}, ratio, QColor::fromRgba(accentColor), border);
        m_emptyCell = cellPixmap({cell, cell}, ratio, QColor::fromRgba(emptyLiveColor), border);
    }
    QPainter painter(this);
    for (int step = 0; step < rows * columns; ++step)
        painter.drawPixmap(cellRect(step).topLeft(), lit(step) ? m_litCell : m_emptyCell);
}

static_assert(SelChip::stepPageHeight + DovrelDottedChips::dotGap + DovrelDottedChips::dotSize <= 30,
              "the step pages and their dots keep the height of the dropdowns beside them");

DovrelDottedChips::DovrelDottedChips(QWidget* parent)
    : QWidget(parent), m_caption(new QLabel(this)), m_layout(new QHBoxLayout(this))
{
    m_caption->setTextFormat(Qt::PlainText);
    QPalette palette = m_caption->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(labelColor));
    m_caption->setPalette(palette);
    m_caption->setFont(pixelFont(14));
    // The bottom margin leaves room for the dots under the chips.
    m_layout->setContentsMargins(0, 0, 0, dotGap + dotSize);
    m_layout->setSpacing(6);
    m_layout->addWidget(m_caption);
    m_layout->addStretch(1);
}

void DovrelDottedChips::bind(const QString& caption, const QStringList& labels, int selected,
                             const std::vector<bool>& dots, std::function<void(int)> onSelect)
{
    m_caption->setText(caption);
    m_caption->setVisible(!caption.isEmpty());
    const std::size_t count = static_cast<std::size_t>(labels.size());
    // Chips are only ever added; surplus chips are hidden below and reused when more labels come.
    while (m_chips.size() < count) {
        auto* chip = new SelChip(this);
        m_layout->insertWidget(m_layout->count() - 1, chip); // before the stretch
        m_chips.push_back(chip);
    }
    for (std::size_t i = 0; i < m_chips.size(); ++i) {
        m_chips[i]->setVisible(i < count);
        if (i >= count)
            continue;
        const int index = static_cast<int>(i);
        // Each chip's callback carries its own index and skips a null onSelect.
        m_chips[i]->bind(labels[index], index == selected, [onSelect, index] {
            if (onSelect)
                onSelect(index);
        }, m_shape);
    }
    // Dots are padded with false or cut to the label count. Example: four labels and two dots
    // leave the last two chips without a dot.
    std::vector<bool> shown(count, false);
    std::copy_n(dots.begin(), std::min(count, dots.size()), shown.begin());
    // A repaint is needed only when the dots change; the chips repaint themselves.
    if (shown != m_dots) {
        m_dots = std::move(shown);
        update();
    }
}

QRect DovrelDottedChips::dotRect(int index) const
{
    const QRect chip = m_chips.at(static_cast<std::size_t>(index))->geometry();
    // The dot is centred under its chip, dotGap below the chip's bottom edge, in this widget's
    // coordinates since the chips are its children.
    return {chip.center().x() - dotSize / 2, chip.bottom() + 1 + dotGap, dotSize, dotSize};
}

void DovrelDottedChips::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(accentColor));
    // Draws a dot only under chips whose entry in m_dots is set.
    for (int i = 0; i < count(); ++i)
        if (m_dots[static_cast<std::size_t>(i)])
            painter.drawEllipse(dotRect(i));
}

} // namespace quirrel
