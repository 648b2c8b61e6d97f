/*
 * Builds the editor's reusable controls and the shared option lists they show. Each OptionList is
 * built once per range or name list and cached in a function-local static. Rows offering the same
 * choices therefore share one list, one text list and one model, and an unchanged list can be
 * spotted by comparing pointers. DropdownRow, SelChip, ChipSet and SectionRail can be bound again
 * and again. Each bind touches only what differs from what is shown, and callbacks are copied
 * before they run because running one may bind the same widget again. The bind* helpers clamp a
 * CellEdit's stored value for display; on a choice they store the value, then write it. Panel
 * paints its own rounded card.
 */
#include "desktop/widgets/editor_controls.h"

#include "desktop/theme.h"
#include "desktop/widgets/elided_label.h"
#include "desktop/widgets/flow_layout.h"
#include "desktop/widgets/paint_cache.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QHash>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QVBoxLayout>
#include <algorithm>

namespace quirrel {

namespace {

// Starts 128 entries as "Undefined", one per controller number 0 to 127, then overwrites those
// listed in the table at their own index. Numbers absent from the table keep "Undefined".
QStringList makeCcNames()
{
    QStringList names(128, QStringLiteral("Undefined"));
    const std::pair<int, const char*> named[] = {
        {0, "Bank Select MSB"},        {1, "Modulation Wheel MSB"},  {2, "Breath Control MSB"},
        {4, "Foot Control MSB"},       {5, "Portamento Time MSB"},   {6, "Data Entry MSB"},
        {7, "Channel Volume MSB"},     {8, "Balance MSB"},           {10, "Pan MSB"},
        {11, "Expression MSB"},        {12, "Effect Control 1MSB"},  {13, "Effect Control 2 MSB"},
        {16, "General Purpose 1 MSB"}, {17, "General Purpose 2 MSB"}, {18, "General Purpose 3 MSB"},
        {19, "General Purpose 4 MSB"}, {32, "Bank Select LSB"},      {33, "Modulation Wheel LSB"},
        {34, "Breath Control LSB"},    {36, "Foot Control LSB"},     {37, "Portamento Time LSB"},
        {38, "Data Entry LSB"},        {39, "Channel Volume LSB"},   {40, "Balance LSB"},
        {42, "Pan LSB"},               {43, "Expression LSB"},       {44, "Effect Control 1 LSB"},
        {45, "Effect Control 2 LSB"},  {48, "General Purpose 1 LSB"}, {49, "General Purpose 2 LSB"},
        {50, "General Purpose 3 LSB"}, {51, "General Purpose 4 LSB"}, {64, "Sustain Pedal On/Off"},
        {65, "Portamento On/Off"},     {66, "Sostenuto On/Off"},     {67, "Soft Pedal On/Off"},
        {68, "Legato Footswitch"},     {69, "Hold 2"},               {70, "Sound Variation"},
        {71, "Timbre"},                {72, "Release Time"},         {73, "Attack Time"},
        {74, "Brightness"},            {75, "Decay Time"},           {76, "Vibrato Rate"},
        {77, "Vibrato Depth"},         {78, "Vibrato Delay"},        {80, "General Purpose 5"},
        {81, "General Purpose 6"},     {82, "General Purpose 7"},    {83, "General Purpose 8"},
        {84, "Portamento Control"},    {88, "High Res. Velocity"},   {91, "Effect 1 Depth"},
        {92, "Effect 2 Depth"},        {93, "Effect 3 Depth"},       {94, "Effect 4 Depth"},
        {95, "Effect 5 Depth"},        {96, "Data Increment"},       {97, "Data Decrement"},
        {98, "NRPN LSB"},              {99, "NRPN MSB"},             {100, "RPN LSB"},
        {101, "RPN MSB"},              {120, "All Sound Off"},       {121, "Reset All Controllers"},
        {122, "Local Control On/Off"}, {123, "All Notes Off"},       {124, "Omni Mode Off"},
        {125, "Omni Mode On"},         {126, "Mono Mode On"},        {127, "Poly Mode On"},
    };
    for (const auto& [number, name] : named)
        names[number] = QString::fromLatin1(name);
    return names;
}

QStringList makeNoteNames()
{
    static const char* const pitches[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    QStringList names;
    for (int n = 0; n < 128; ++n)
        names << QStringLiteral("%1 (%2)").arg(QLatin1String(pitches[n % 12])).arg(n / 12 - 1);
    return names;
}

} // namespace

// A function-local static is built on the first call only, and the returned reference lives for
// the rest of the program.
const QStringList& ccNames()
{
    static const QStringList names = makeCcNames();
    return names;
}

const QStringList& noteNames()
{
    static const QStringList names = makeNoteNames();
    return names;
}

QString nameOfValue(const QStringList& names, std::int64_t value)
{
    // Values outside the list give an empty string, e.g. 128 or -1 against the 128 controller
    // names.
    if (value < 0 || value >= names.size())
        return {};
    return names[static_cast<qsizetype>(value)];
}

// Both ends are inclusive, and each label is the number itself: (1, 4) gives four items, 1 to 4.
// When min exceeds max the list is empty.
std::vector<OptionItem> rangeItems(int min, int max)
{
    std::vector<OptionItem> items;
    for (int v = min; v <= max; ++v)
        items.push_back({v, QString::number(v)});
    return items;
}

std::vector<OptionItem> channelItems()
{
    std::vector<OptionItem> items;
    // Values run 0 to 15, but labels count from 1, so value 0 reads "Channel 1" and value 15 reads
    // "Channel 16".
    for (int v = 0; v < 16; ++v)
        items.push_back({v, QStringLiteral("Channel %1").arg(v + 1)});
    return items;
}

std::vector<OptionItem> namedItems(const QStringList& names)
{
    std::vector<OptionItem> items;
    // Each item's value is its position in names.
    for (qsizetype i = 0; i < names.size(); ++i)
        items.push_back({static_cast<int>(i), names[i]});
    return items;
}

OptionList::OptionList(std::vector<OptionItem> items) : m_items(std::move(items)) {}

// model() creates m_model without a parent, so the list deletes it itself.
OptionList::~OptionList()
{
    delete m_model;
}

int OptionList::indexOf(int value) const
{
    // Linear search that returns the first match. -1 means the value is absent, and
    // QComboBox::setCurrentIndex treats -1 as no selection.
    const auto found = std::find_if(m_items.begin(), m_items.end(), [&](const OptionItem& i) { return i.value == value; });
    return found == m_items.end() ? -1 : static_cast<int>(found - m_items.begin());
}

const QStringList& OptionList::texts() const
{
    // The label list is built on the first call and kept. An empty item list leaves it empty, so
    // the check simply repeats on later calls.
    if (m_texts.isEmpty() && !m_items.empty()) {
        m_texts.reserve(static_cast<qsizetype>(m_items.size()));
        for (const OptionItem& item : m_items)
            m_texts.append(item.label);
    }
    return m_texts;
}

QAbstractItemModel* OptionList::model() const
{
    // Created once and seeded from texts(). Every later call returns the same model.
    if (!m_model)
        m_model = new QStringListModel(texts());
    return m_model;
}

Options rangeOptions(int min, int max)
{
    // Keyed by (min, max). operator[] inserts a null entry on the first lookup, which is then
    // filled. Entries are never removed, so every range ever asked for keeps its list, and equal
    // ranges always get the same pointer.
    static QHash<QPair<int, int>, Options> made;
    Options& list = made[{min, max}];
    if (!list)
        list = std::make_shared<const OptionList>(rangeItems(min, max));
    return list;
}

Options channelOptions()
{
    static const Options list = std::make_shared<const OptionList>(channelItems());
    return list;
}

Options namedOptions(const QStringList& names)
{
    // Keyed by the whole string list's contents, so equal lists passed from different places share
    // one OptionList.
    static QHash<QStringList, Options> made;
    Options& list = made[names];
    if (!list)
        list = std::make_shared<const OptionList>(namedItems(names));
    return list;
}

int clampShown(std::int64_t value, int min, int max)
{
    // std::max(min, max) keeps the upper bound at or above min, as std::clamp requires. For
    // example, 300 in (0, 127) shows 127. An empty name list gives max -1, which clamps everything
    // to 0.
    return static_cast<int>(std::clamp<std::int64_t>(value, min, std::max(min, max)));
}

int shiftShownItem(std::int64_t stored, int itemCount)
{
    // Stored 255 is shown as item 0; every other value moves up one item and is clamped. Stored 0
    // shows item 1. Stored 5 with 4 items gives clamp(6, 0, 3), which is 3.
    if (stored == 255)
        return 0;
    return clampShown(stored + 1, 0, itemCount - 1);
}

std::int64_t shiftStoredValue(int item)
{
    // The inverse of shiftShownItem: item 0 stores 255, and item 3 stores 2.
    return item == 0 ? 255 : item - 1;
}


namespace {

constexpr QRgb disabledItemText = 0xFF55555C;
constexpr int chipHeight = 30;
constexpr int squareChipWidth = 34;
constexpr int chipTextSize = 12;
constexpr int smallChipTextSize = 10;
constexpr int stepPageTextSize = 11;
constexpr QRgb stepPageFill = 0xFF141416;
constexpr QRgb stepPageText = 0xFFB5B5BC;
constexpr int chipSpacing = 6;
constexpr int gridChipSpacing = 5;
constexpr int wideChipMargin = 12;
constexpr int railEntryHeight = 36;
constexpr int panelHeaderHeight = 38;
constexpr int panelBodyMargin = 12;
constexpr int swatchSize = 28;

std::function<void(int)> storeThenWrite(CellEdit cell, std::function<std::int64_t(int)> toStored = {})
{
    // The cell is moved into the handler, which keeps its own copy. A choice is stored as is, or
    // converted by toStored when that is set. write runs only after store and only when it is set.
    return [cell = std::move(cell), toStored = std::move(toStored)](int choice) {
        cell.store(toStored ? toStored(choice) : choice);
        if (cell.write)
            cell.write();
    };
}

} // namespace

DropdownRow::DropdownRow(RowSplit split, QWidget* parent)
    : QFrame(parent), m_label(new ElidedLabel(this)), m_combo(new QComboBox(this)), m_texts(new QStringListModel(this))
{
    setObjectName(QStringLiteral("editorRow"));
    m_combo->setModel(m_texts);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 5, 6, 5);
    layout->setSpacing(10);
    // The Ignored horizontal policy lets the layout's stretch factors alone decide the combo's
    // width.
    m_combo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_combo->setMinimumHeight(30);
    m_combo->setFocusPolicy(Qt::StrongFocus);
    ignoreWheel(m_combo);
    // Only the Disabled colour group is changed, so a row bound as not editable shows greyed text
    // while an enabled row keeps its normal colours.
    QPalette greyed = m_combo->palette();
    for (auto role : {QPalette::ButtonText, QPalette::Text, QPalette::WindowText})
        greyed.setColor(QPalette::Disabled, role, QColor::fromRgba(disabledItemText));
    m_combo->setPalette(greyed);
    // QComboBox emits activated only for the user's choices, never for setCurrentIndex from bind.
    connect(m_combo, &QComboBox::activated, this, &DropdownRow::onActivated);
    if (split == RowSplit::Compact) {
        makeCompact(layout);
        // makeCompact adds the label and combo itself, so the stretch layout below must not run.
        return;
    }
    const bool halves = split == RowSplit::Halves;
    layout->addWidget(m_label, 1);
    // Halves splits the width 1:1; otherwise the combo gets two thirds.
    layout->addWidget(m_combo, halves ? 1 : 2);
}

void DropdownRow::makeCompact(QHBoxLayout* layout)
{
    // The row is a fixed 215 px cell: a 62 px label and a 110 px combo with no spacing, and a
    // stretch that takes the remaining 43 px.
    constexpr int cellWidth = 215, labelWidth = 62, comboWidth = 110, comboHeight = 30;
    constexpr QRgb labelColor = 0xFFB5B5BC;
    // With m_card false, paintEvent draws no row card behind a compact row.
    m_card = false;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setFixedWidth(cellWidth);
    m_label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_label->setFixedWidth(labelWidth);
    QFont font = m_label->font();
    font.setPixelSize(14);
    m_label->setFont(font);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(labelColor));
    m_label->setPalette(palette);
    m_combo->setFixedSize(comboWidth, comboHeight);
    layout->addWidget(m_label);
    layout->addWidget(m_combo);
    layout->addStretch(1);
}

void DropdownRow::bind(const QString& label, int value, const Options& items, std::function<void(int)> onChanged,
                       bool enabled)
{
    if (label != m_label->text())
        m_label->setText(label);
    m_onChanged = std::move(onChanged);
    m_enabled = enabled;
    // All combo signals are silenced while the model and index change.
    const QSignalBlocker blocker(m_combo);
    // Lists are compared by pointer. Cached Options make equal choices the same pointer, so the
    // model is reset only when the list really changes. items must not be null, because it is
    // dereferenced on either path.
    if (items != m_items) {
        m_items = items;
        m_texts->setStringList(m_items->texts());
    }
    // A value missing from the list gives index -1, which leaves the combo showing no choice.
    const int index = m_items->indexOf(value);
    if (m_combo->currentIndex() != index)
        m_combo->setCurrentIndex(index);
    if (m_combo->isEnabled() != enabled)
        m_combo->setEnabled(enabled);
}

void DropdownRow::bind(const QString& label, int value, const std::vector<OptionItem>& items,
                       std::function<void(int)> onChanged, bool enabled)
{
    // Items that are equal element by element reuse the current list. Any other vector becomes a
    // new OptionList, whose new pointer makes bind reset the model.
    const bool same = m_items && m_items->items() == items;
    bind(label, value, same ? m_items : std::make_shared<const OptionList>(items), std::move(onChanged), enabled);
}

void DropdownRow::paintEvent(QPaintEvent*)
{
    if (m_card)
        paintRowCard(*this);
}

void DropdownRow::onActivated(int index)
{
    // Choices are ignored while the row is bound as not editable, and so are indexes outside the
    // list, such as -1.
    if (!m_enabled || !m_items || index < 0 || index >= static_cast<int>(m_items->items().size()))
        return;
    // Copies: the callback may rebuild the page and so bind this row again.
    const Options items = m_items;
    const auto onChanged = m_onChanged;
    if (onChanged)
        onChanged(items->items()[static_cast<std::size_t>(index)].value);
}

QString DropdownRow::label() const
{
    return m_label->text();
}

QString DropdownRow::shownText() const
{
    return m_combo->currentText();
}

void DropdownRow::bindValue(const QString& label, CellEdit cell, int max, bool enabled)
{
    // The shown choices run 0 to max, and the row is editable only when both the caller and the
    // cell allow it.
    const int shown = clampShown(cell.value, 0, max);
    const bool editable = enabled && cell.enabled;
    bind(label, shown, rangeOptions(0, max), storeThenWrite(std::move(cell)), editable);
}

void DropdownRow::bindChannel(CellEdit cell, bool enabled)
{
    const int shown = clampShown(cell.value, 0, 15);
    const bool editable = enabled && cell.enabled;
    bind(QStringLiteral("Channel"), shown, channelOptions(), storeThenWrite(std::move(cell)), editable);
}

void DropdownRow::bindNames(const QString& label, CellEdit cell, const QStringList& names)
{
    // The shown range is 0 to names.size() - 1, e.g. 0 to 15 for 16 names.
    const int shown = clampShown(cell.value, 0, static_cast<int>(names.size()) - 1);
    const bool editable = cell.enabled;
    bind(label, shown, namedOptions(names), storeThenWrite(std::move(cell)), editable);
}

void DropdownRow::bindRange(const QString& label, CellEdit cell, int min, int max)
{
    const int shown = clampShown(cell.value, min, max);
    const bool editable = cell.enabled;
    bind(label, shown, rangeOptions(min, max), storeThenWrite(std::move(cell)), editable);
}

void DropdownRow::bindTempo(CellEdit cell)
{
    // Offers 271 choices, from 30 to 300 inclusive.
    bindRange(QStringLiteral("Tempo"), std::move(cell), 30, 300);
}

void DropdownRow::bindCurve(const QString& label, CellEdit cell)
{
    // Offers four choices, 1 to 4.
    bindRange(label, std::move(cell), 1, 4);
}

void DropdownRow::bindShift(const QString& label, CellEdit cell, const QStringList& names)
{
    // names[0] labels the stored value 255, and names[i] labels stored i - 1. For example, stored
    // 2 selects names[3], and picking names[0] stores 255.
    const int shown = shiftShownItem(cell.value, static_cast<int>(names.size()));
    const bool editable = cell.enabled;
    bind(label, shown, namedOptions(names), storeThenWrite(std::move(cell), shiftStoredValue), editable);
}

void DropdownRow::bindRange(const QString& label, int value, int min, int max, std::function<void(int)> onChanged,
                            std::function<void()> onCommit, bool enabled)
{
    // On a choice, onChanged runs first and onCommit second, each skipped when empty. No CellEdit
    // is involved.
    bind(label, clampShown(value, min, max), rangeOptions(min, max),
         [onChanged = std::move(onChanged), onCommit = std::move(onCommit)](int choice) {
             if (onChanged)
                 onChanged(choice);
             if (onCommit)
                 onCommit();
         },
         enabled);
}

void bindCellSwitch(SwitchRow& row, const QString& label, CellEdit cell)
{
    // Any nonzero value shows as on. Toggling stores exactly 1 or 0, then writes when write is
    // set.
    const bool on = cell.value != 0;
    const bool editable = cell.enabled;
    row.bind(
        label, on,
        [cell = std::move(cell)](bool nowOn) {
            cell.store(nowOn ? 1 : 0);
            if (cell.write)
                cell.write();
        },
        editable);
}

NameHint::NameHint(EmptyHint empty, QWidget* parent) : MeasuredLabel(parent), m_empty(empty)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor::fromRgba(mutedTextColor));
    setPalette(p);
    setContentsMargins(0, 2, 4, 4);
    // EmptyLine keeps one text line plus the 2 + 4 px vertical margins even with no text. The
    // Nothing mode hides the hint while it is empty instead.
    if (m_empty == EmptyHint::EmptyLine)
        setMinimumHeight(QFontMetrics(f).height() + 6);
}

void NameHint::bind(const QString& text)
{
    setText(text);
    if (m_empty == EmptyHint::Nothing)
        setVisible(!text.isEmpty());
}

int MeasuredLabel::heightForWidth(int width) const
{
    // Remembered heights hold only for the text and wrap setting they were measured with, so
    // either change drops them.
    if (wordWrap() != m_measuredWrapped || text() != m_measuredText) {
        forgetMeasures();
        m_measuredWrapped = wordWrap();
        m_measuredText = text();
    }
    // A width measured before returns its remembered height without asking QLabel.
    for (const Measure& measure : m_measures)
        if (measure.width == width)
            return measure.height;
    // On a miss, the slot at m_nextMeasure is overwritten and the cursor moves on round-robin.
    // Once every slot has been used, each new width replaces the oldest.
    Measure& slot = m_measures[m_nextMeasure];
    m_nextMeasure = (m_nextMeasure + 1) % m_measures.size();
    slot = {width, QLabel::heightForWidth(width)};
    return slot.height;
}

void MeasuredLabel::forgetMeasures() const
{
    m_measures.fill({});
    m_nextMeasure = 0;
}

void MeasuredLabel::changeEvent(QEvent* event)
{
    // Font, style and contents-rect changes alter the height for a given width, so the remembered
    // pairs are dropped.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange
        || event->type() == QEvent::ContentsRectChange)
        forgetMeasures();
    QLabel::changeEvent(event);
}

SelChip::SelChip(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // A new chip is Square until bind or setShape gives it another shape.
    setShape(Shape::Square);
    connect(this, &QAbstractButton::clicked, this, [this] {
        const auto onTap = m_onTap; // the tap may rebuild the page and bind this chip again
        if (onTap)
            onTap();
    });
}

void SelChip::bind(const QString& text, bool selected, std::function<void()> onTap, Shape shape)
{
    // Only what changed is touched. A text change also calls updateGeometry, because the Wide,
    // Equal, StepPage and RailEntry size hints depend on the text.
    if (shape != m_shape)
        setShape(shape);
    if (text != this->text()) {
        setText(text);
        updateGeometry();
    }
    m_onTap = std::move(onTap);
    if (selected != m_selected) {
        m_selected = selected;
        update();
    }
}

void SelChip::bind(const QString& text, bool selected, std::function<void()> onTap, bool wide)
{
    // A chip already made a rail entry (SectionRail uses this overload) stays one; any other chip
    // becomes Wide or Square.
    const Shape shape = m_shape == Shape::RailEntry ? Shape::RailEntry : (wide ? Shape::Wide : Shape::Square);
    bind(text, selected, std::move(onTap), shape);
}

void SelChip::setShape(Shape shape)
{
    m_shape = shape;
    // RailEntry, Small and Equal stretch across at a fixed height, and only Small also reports a
    // height for its width. The remaining shapes take their size hint exactly.
    if (shape == Shape::RailEntry || shape == Shape::Small || shape == Shape::Equal) {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHeightForWidth(shape == Shape::Small);
        setSizePolicy(policy);
    } else {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QFont f = font();
    // Text is 10 px for Small, 11 px for StepPage and 12 px otherwise; only Equal is bold.
    f.setPixelSize(shape == Shape::Small ? smallChipTextSize
                                         : (shape == Shape::StepPage ? stepPageTextSize : chipTextSize));
    f.setBold(shape == Shape::Equal);
    setFont(f);
    updateGeometry();
    update();
}

QSize SelChip::sizeHint() const
{
    switch (m_shape) {
    case Shape::Square:
        return {squareChipWidth, chipHeight};
    case Shape::Circle:
        return {squareChipWidth, squareChipWidth};
    case Shape::Small:
        // 30 * 8 / 5 gives a 48 x 30 hint, the same 8:5 ratio heightForWidth keeps.
        return {chipHeight * 8 / 5, chipHeight};
    case Shape::Wide:
    case Shape::Equal:
        // The text's width plus a 12 px margin on each side.
        return {fontMetrics().horizontalAdvance(text()) + 2 * wideChipMargin, chipHeight};
    case Shape::StepPage:
        return {fontMetrics().horizontalAdvance(text()) + 2 * wideChipMargin, stepPageHeight};
    case Shape::RailEntry:
        break;
    }
    // RailEntry is measured in bold because a selected rail entry paints bold, so its width does
    // not change when selected.
    QFont bold = font();
    bold.setBold(true);
    return {QFontMetrics(bold).horizontalAdvance(text()) + 2 * wideChipMargin, railEntryHeight};
}

int SelChip::heightForWidth(int width) const
{
    // Small keeps an 8:5 shape, so a width of 48 gives a height of 30. -1 tells the layout that
    // other shapes have no height-for-width.
    return m_shape == Shape::Small ? width * 5 / 8 : -1;
}

void SelChip::paintEvent(QPaintEvent*)
{
    // The picture is chosen by look, selection and whether the pointer is over the chip.
    QPainter(this).drawPixmap(0, 0, drawn(m_selected, underMouse()));
}

void SelChip::drawAhead(bool selected) const
{
    // Requests the pictures for both hover states of the given selection before they are painted;
    // the results are discarded here.
    drawn(selected, false);
    drawn(selected, true);
}

QPixmap SelChip::drawn(bool selected, bool hovered) const
{
    // The look key is followed by one digit for selected and one for hovered, so a selected chip
    // under the pointer ends in "11". The size and device pixel ratio are passed as well.
    const QString key = lookKey() + QLatin1Char(selected ? '1' : '0') + QLatin1Char(hovered ? '1' : '0');
    return cachedPicture(key, size(), devicePixelRatioF(),
                         [this, selected, hovered](QPainter& painter) { render(painter, selected, hovered); });
}

const QString& SelChip::lookKey() const
{
    LookKey& look = m_lookKey;
    const qreal ratio = devicePixelRatioF();
    // The key is rebuilt only when text, shape, size, device pixel ratio or font differ from the
    // stored copy. Otherwise the stored string is returned without reformatting.
    if (look.key.isEmpty() || look.text != text() || look.shape != m_shape || look.size != size() ||
        look.ratio != ratio || look.font != font()) {
        look = {text(), m_shape, size(), ratio, font(), {}};
        look.key = QStringLiteral("quirrel-chip-%1|%2|%3x%4@%5|%6|")
                       .arg(look.text)
                       .arg(static_cast<int>(look.shape))
                       .arg(look.size.width())
                       .arg(look.size.height())
                       .arg(ratio)
                       .arg(look.font.key());
    }
    return look.key;
}

void SelChip::render(QPainter& painter, bool selected, bool hovered) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = QColor::fromRgba(accentColor);
    QColor fill = selected ? accent : QColor(255, 255, 255);
    // A selected chip fills with the accent at alpha 46. An unselected chip fills white at alpha
    // 10, or 22 under the pointer.
    fill.setAlpha(selected ? 46 : (hovered ? 22 : 10));
    QColor border = selected ? accent : QColor(255, 255, 255, hovered ? 60 : 30);
    QColor ink = selected ? accent : QColor::fromRgba(mutedTextColor);
    // StepPage chips replace those colours with their own fill, border and text.
    if (m_shape == Shape::StepPage) {
        fill = selected ? QColor(accent.red(), accent.green(), accent.blue(), 51) : QColor::fromRgba(stepPageFill);
        border = selected ? accent : QColor(255, 255, 255, 61);
        ink = selected ? accent : QColor::fromRgba(stepPageText);
    }
    const qreal width = selected ? 2.0 : 1.0;
    painter.setPen(QPen(border, width));
    painter.setBrush(fill);
    // The outline is inset by half the pen width, so a 2 px selected border lies wholly inside the
    // widget.
    const QRectF outline = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    if (m_shape == Shape::Circle) {
        // A circle uses the shorter side, centred in the outline.
        const qreal side = std::min(outline.width(), outline.height());
        painter.drawEllipse(QRectF(0, 0, side, side).translated(outline.center() - QPointF(side / 2, side / 2)));
    } else {
        const qreal radius = m_shape == Shape::Small || m_shape == Shape::StepPage ? 6 : 8;
        painter.drawRoundedRect(outline, radius, radius);
    }

    QFont f = font();
    if (m_shape == Shape::RailEntry && selected)
        f.setBold(true);
    painter.setFont(f);
    painter.setPen(ink);
    if (m_shape == Shape::RailEntry)
        painter.drawText(rect().adjusted(wideChipMargin, 0, -wideChipMargin, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         text());
    else
        painter.drawText(rect(), Qt::AlignCenter, text());
}

QStringList numberLabels(int first, int count)
{
    QStringList labels;
    // numberLabels(1, 4) gives "1", "2", "3", "4".
    for (int i = 0; i < count; ++i)
        labels.append(QString::number(first + i));
    return labels;
}

ChipSet::ChipSet(QWidget* parent) : QWidget(parent)
{
    // A new set starts with a flow layout, since 0 columns means wrapping.
    arrange(0);
}

void ChipSet::bind(const QStringList& labels, int selected, std::function<void(int)> onSelect, SelChip::Shape shape,
                   int columns)
{
    // The chip count is settled first, then the layout is rebuilt only when the column count
    // changed.
    resizeTo(static_cast<int>(labels.size()));
    if (columns != m_columns)
        arrange(columns);
    if (auto* grid = qobject_cast<QGridLayout*>(layout()); grid && shape == SelChip::Shape::Equal)
        for (int c = 0; c < columns; ++c)
            grid->setColumnStretch(c, 1); // equal shares whatever the labels
    for (int index = 0; index < m_count; ++index) {
        // A selected index outside 0 to count - 1 leaves every chip unselected. Each tap passes
        // the chip's own index, captured by value.
        m_chips[static_cast<std::size_t>(index)]->bind(labels[index], index == selected, [onSelect, index] {
            if (onSelect)
                onSelect(index);
        }, shape);
    }
}

void ChipSet::resizeTo(int count)
{
    // Chips beyond the new count are hidden but kept for reuse, and chips hidden earlier are shown
    // again up to the count. For example, with 8 chips, binding 5 hides 5 to 7; binding 7
    // afterwards shows 5 and 6.
    for (int i = count; i < m_count; ++i)
        m_chips[static_cast<std::size_t>(i)]->hide();
    for (int i = m_count; i < std::min(count, static_cast<int>(m_chips.size())); ++i)
        m_chips[static_cast<std::size_t>(i)]->show();
    m_count = count;
    // New chips are created only when the count exceeds every chip made so far. In a grid, each
    // goes to the next cell, row at / m_columns and column at % m_columns.
    while (m_chips.size() < static_cast<std::size_t>(count)) {
        auto* chip = new SelChip(this);
        m_chips.push_back(chip);
        if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
            const int at = static_cast<int>(m_chips.size()) - 1;
            grid->addWidget(chip, at / m_columns, at % m_columns);
        } else {
            layout()->addWidget(chip);
        }
    }
}

void ChipSet::arrange(int columns)
{
    m_columns = columns;
    // Deleting the layout leaves the chips as children of this widget. Every chip, hidden ones
    // included, is re-added in order.
    delete layout(); // the chips stay; only their placing goes
    // Zero or fewer columns means a wrapping flow layout instead of a grid.
    if (columns <= 0) {
        auto* flow = new FlowLayout(this, chipSpacing, chipSpacing);
        flow->setContentsMargins(0, 0, 0, 0);
        for (SelChip* chip : m_chips)
            flow->addWidget(chip);
        return;
    }
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(gridChipSpacing);
    for (std::size_t i = 0; i < m_chips.size(); ++i)
        grid->addWidget(m_chips[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
}

ColorSwatch::ColorSwatch(QWidget* parent) : QWidget(parent), m_text(new QLabel(this))
{
    m_text->setTextFormat(Qt::PlainText);
    auto* layout = new QHBoxLayout(this);
    // The left margin leaves room for the 28 px square plus a 10 px gap before the text.
    layout->setContentsMargins(swatchSize + 10, 0, 0, 0);
    layout->addWidget(m_text, 1);
    setMinimumHeight(swatchSize);
    bind(0, 0, 0);
}

void ColorSwatch::bind(std::int64_t red, std::int64_t green, std::int64_t blue)
{
    // Each channel is cut to its low 8 bits, so 300 draws as 44. The text still shows the values
    // as given.
    const QColor color(int(red & 0xFF), int(green & 0xFF), int(blue & 0xFF));
    const QString text = QStringLiteral("RGB %1, %2, %3").arg(red).arg(green).arg(blue);
    if (text != m_text->text())
        m_text->setText(text);
    if (color != m_color) {
        m_color = color;
        update();
    }
}

QString ColorSwatch::text() const
{
    return m_text->text();
}

void ColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 40), 1));
    painter.setBrush(m_color);
    // The square is centred vertically and offset half a pixel, so its 1 px border falls on whole
    // pixels.
    painter.drawRoundedRect(QRectF(0.5, (height() - swatchSize) / 2 + 0.5, swatchSize - 1, swatchSize - 1), 6, 6);
}

namespace {

constexpr int panelRadius = 12;

// The panel's card: its surface inside a 1 px outline with rounded corners. Only the corners are
// antialiased shapes, each a small rounded square clipped to its corner; the rest are plain
// rectangles, so repainting a small part of a large panel (a title, a rail entry) costs that part
// alone, where a style sheet's rounded background is the whole shape every time.
void paintPanelCard(QWidget& panel, const QRegion& dirty)
{
    const QColor surface = QColor::fromRgba(surfaceColor);
    const QColor outline = QColor::fromRgba(outlineColor);
    const int w = panel.width();
    const int h = panel.height();
    const int corner = panelRadius + 1; // the square each rounded corner lies in, its outline included
    QPainter painter(&panel);
    // The straight runs between corners: a 300 x 200 panel has 13 px corners, so across is 274 and
    // down is 174.
    const int across = w - 2 * corner;
    const int down = h - 2 * corner;
    for (const QRect line : {QRect(corner, 0, across, 1), QRect(corner, h - 1, across, 1), QRect(0, corner, 1, down),
                             QRect(w - 1, corner, 1, down)})
        painter.fillRect(line, outline);
    // The surface is a full-height middle band inside the top and bottom outline, plus two side
    // strips between the corners. Qt limits a paint event's painter to the dirty region, so these
    // fills cost only what changed.
    for (const QRect inside : {QRect(corner, 1, across, h - 2), QRect(1, corner, corner - 1, down),
                               QRect(w - corner, corner, corner - 1, down)})
        painter.fillRect(inside, surface);

    // A 25 px rounded square with a 12 px radius. Clipping shows only its 13 x 13 corner, which
    // holds the arc and its outline.
    const int round = 2 * panelRadius + 1;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(surface);
    for (const QPoint at : {QPoint(0, 0), QPoint(w - corner, 0), QPoint(0, h - corner), QPoint(w - corner, h - corner)}) {
        const QRect square(at, QSize(corner, corner));
        // Corners outside the repainted region are skipped, so the antialiased drawing runs only
        // where needed.
        if (!dirty.intersects(square))
            continue;
        // A rounded square whose corner coincides with this one: the same arc the panel has there.
        const QPointF origin(at.x() == 0 ? 0 : w - round, at.y() == 0 ? 0 : h - round);
        painter.setClipRect(square);
        // Inset by half a pixel so the 1 px pen is centred on whole pixels.
        painter.drawRoundedRect(QRectF(origin, QSizeF(round, round)).adjusted(0.5, 0.5, -0.5, -0.5), panelRadius,
                                panelRadius);
    }
}

} // namespace

Panel::Panel(PanelTitle title, QWidget* parent) : QFrame(parent)
{
    auto* column = new QVBoxLayout(this);
    // One pixel on each side keeps the header, line and body inside the 1 px outline
    // paintPanelCard draws.
    column->setContentsMargins(1, 1, 1, 1); // inside the outline
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(14, 0, 8, 0);
    headerLayout->setSpacing(8);
    QFont titleFont = font();
    titleFont.setBold(true);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    QPalette titlePalette = palette();
    titlePalette.setColor(QPalette::WindowText, QColor::fromRgba(accentColor));
    // An elided title keeps the header at a fixed height. A wrapping title has only a minimum
    // height, so a long title grows the header.
    if (title == PanelTitle::Elided) {
        header->setFixedHeight(panelHeaderHeight);
        m_titleLabel = new ElidedLabel(header);
    } else {
        header->setMinimumHeight(panelHeaderHeight);
        auto* label = new MeasuredLabel(header);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        // Ignored horizontal lets the wrapped title take the width the layout gives it, not the
        // width of its unwrapped text.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_titleLabel = label;
    }
    m_titleLabel->setFont(titleFont);
    m_titleLabel->setPalette(titlePalette);
    headerLayout->addWidget(m_titleLabel, 1);
    m_headerLayout = headerLayout;
    column->addWidget(header);

    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("editorPanelLine"));
    line->setFixedHeight(1);
    column->addWidget(line);

    auto* bodyBox = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(bodyBox);
    m_bodyLayout->setContentsMargins(panelBodyMargin, panelBodyMargin, panelBodyMargin, panelBodyMargin);
    column->addWidget(bodyBox, 1);
}

void Panel::paintEvent(QPaintEvent* event)
{
    // The dirty region is passed on, so corners outside it skip their antialiased drawing.
    paintPanelCard(*this, event->region());
}

void Panel::setTitle(const QString& title)
{
    // The title label is either an ElidedLabel or a wrapping MeasuredLabel, chosen in the
    // constructor. The static_cast relies on that choice.
    if (auto* elided = qobject_cast<ElidedLabel*>(m_titleLabel))
        elided->setText(title);
    else
        static_cast<QLabel*>(m_titleLabel)->setText(title);
}

QString Panel::title() const
{
    if (auto* elided = qobject_cast<ElidedLabel*>(m_titleLabel))
        return elided->text();
    return static_cast<QLabel*>(m_titleLabel)->text();
}

void Panel::replace(QWidget*& slot, QWidget* widget, QLayout* layout, int stretch)
{
    // Setting the same widget again does nothing.
    if (slot == widget)
        return;
    if (slot) {
        layout->removeWidget(slot);
        slot->hide();
        // The old widget is hidden at once, but deleteLater defers its deletion to the event loop,
        // so a call made from inside the old widget's own handler does not destroy it mid-call.
        slot->deleteLater();
    }
    slot = widget;
    // Passing null just clears the slot.
    if (!widget)
        return;
    // Box layouts take the stretch; other layouts add the widget without one.
    if (auto* box = qobject_cast<QBoxLayout*>(layout))
        box->addWidget(widget, stretch);
    else
        layout->addWidget(widget);
}

void Panel::setTrailing(QWidget* trailing)
{
    // The trailing widget goes after the title with no stretch, so the title's stretch pushes it
    // to the right end.
    replace(m_trailing, trailing, m_headerLayout, 0);
}

void Panel::setBody(QWidget* body)
{
    // The body takes stretch 1, so it gets the height left below the header and line.
    replace(m_body, body, m_bodyLayout, 1);
}

SectionRail::SectionRail(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    // The stretch stays last and keeps the entries packed at the top; new entries are inserted
    // before it.
    m_layout->addStretch(1);
}

void SectionRail::bind(const QStringList& names, int current, std::function<void(int)> onSelect)
{
    // Surplus entries are removed from the end, e.g. 5 entries bound with 3 names lose the last
    // two.
    while (m_entries.size() > static_cast<std::size_t>(names.size())) {
        SelChip* extra = m_entries.back();
        m_entries.pop_back();
        m_layout->removeWidget(extra);
        extra->hide();
        extra->deleteLater();
    }
    while (m_entries.size() < static_cast<std::size_t>(names.size())) {
        auto* entry = new SelChip(this);
        entry->setShape(SelChip::Shape::RailEntry);
        // The insert position is the current entry count, which is always the slot just before the
        // stretch.
        m_layout->insertWidget(static_cast<int>(m_entries.size()), entry);
        m_entries.push_back(entry);
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        const int index = static_cast<int>(i);
        // Every entry is rebound with its own index captured, so a tap reports that position even
        // when the entries were reused.
        m_entries[static_cast<std::size_t>(i)]->bind(names[i], index == current, [onSelect, index] {
            if (onSelect)
                onSelect(index);
        });
    }
}

} // namespace quirrel
