/*
 * Builds the Orlun page's dashboard from a fixed-width "PRESET / IR" panel of rows and an
 * equaliser panel that takes the remaining width. apply() first redescribes the device rows from
 * the controller's entry and then refreshes the equaliser. The rows read the preset, the IR
 * switch, the volume and the picked WAV files, and their callbacks call back into the controller.
 * VolumeRow and WavFileRow are custom rows that are bound anew on each describe. One holds a
 * pointer to the controller and the other a tap callback.
 */
#include "desktop/pages/orlun/orlun_dashboard.h"

#include "desktop/pages/orlun/orlun_eq_editor.h"
#include "desktop/theme.h"
#include "desktop/widgets/editor_controls.h"
#include "desktop/widgets/elided_label.h"
#include "desktop/widgets/icons.h"
#include "desktop/widgets/row_column.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>

namespace quirrel {

namespace {

constexpr int devicePanelWidth = 360;
constexpr int maxVolume = 127;

// Each item's value is its list position, so the dropdown index is the same preset index that
// changePreset receives.
std::vector<OptionItem> presetItems(const QStringList& names)
{
    std::vector<OptionItem> items;
    for (int i = 0; i < names.size(); ++i)
        items.push_back({i, names[i]});
    return items;
}

} // namespace

VolumeRow::VolumeRow(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("volumeRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->addWidget(new QLabel(QStringLiteral("Volume"), this));
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(0, maxVolume);
    layout->addWidget(m_slider, 1);
    m_field = new NumField(this);
    m_field->setFixedWidth(56);
    layout->addWidget(m_field);

    // During a drag each position is only stored; the write to the device happens once, when the
    // slider is released.
    connect(m_slider, &QSlider::sliderMoved, this, [this](int value) {
        if (m_page)
            m_page->setVolume(value); // shown while dragging, written on release
    });
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        if (!m_page)
            return;
        m_page->setVolume(m_slider->value());
        m_page->sendVol();
    });
    // Keys, the wheel and a click on the groove move the slider without a drag.
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        // Skipped while the slider is held down, so that the steps of a drag do not each send; the
        // release handler covers that case.
        if (!m_page || m_slider->isSliderDown())
            return;
        m_page->setVolume(value);
        m_page->sendVol();
    });
}

void VolumeRow::bind(OrlunPageController& page)
{
    m_page = &page;
    // The stored value is clamped to the slider's range of 0..127 for the handle, while the field
    // shows the raw stored value.
    const int volume = static_cast<int>(std::clamp<std::int64_t>(page.entry.cab.volume.value, 0, maxVolume));
    // Leaves a slider that is being dragged alone. The blocker stops setValue from emitting
    // valueChanged, which would otherwise store and send the same volume straight back.
    if (!m_slider->isSliderDown() && m_slider->value() != volume) {
        const QSignalBlocker block(m_slider);
        m_slider->setValue(volume);
    }
    OrlunPageController* target = &page;
    m_field->bind(QString::number(page.entry.cab.volume.value),
                  [target](const QString& text) { target->commitVolumeText(text); });
}

WavFileRow::WavFileRow(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("wavFileRow"));
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    auto* icon = new QLabel(this);
    icon->setPixmap(makeIcon(IconKind::AudioFile, QColor(textColor)).pixmap(20, 20));
    layout->addWidget(icon);
    m_name = new ElidedLabel(this);
    layout->addWidget(m_name, 1);
    auto* tap = new QLabel(QStringLiteral("TAP TO LOAD"), this);
    QPalette accent = tap->palette();
    accent.setColor(QPalette::WindowText, QColor(accentColor));
    tap->setPalette(accent);
    layout->addWidget(tap);
}

void WavFileRow::bind(const PickedFile& file, std::function<void()> onTap)
{
    m_name->setText(file.name);
    m_onTap = std::move(onTap);
}

QString WavFileRow::name() const
{
    return m_name->text();
}

void WavFileRow::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    // A tap counts only when the left button is released inside the row, so pressing and then
    // dragging out cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        // The callback is copied before the call, so the function object stays alive even if the
        // call leads to this row being bound again and m_onTap being replaced.
        const auto onTap = m_onTap;
        onTap();
    }
}

OrlunDashboard::OrlunDashboard(OrlunPageController& page, QWidget* parent) : QWidget(parent), m_page(page)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    // The window may be made lower than the panels need: then the dashboard shows nothing.
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    m_devicePanel = new Panel(PanelTitle::Elided, this);
    m_devicePanel->setTitle(QStringLiteral("PRESET / IR"));
    m_devicePanel->setFixedWidth(devicePanelWidth);
    auto* scroll = new QScrollArea(m_devicePanel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows = new RowColumn;
    scroll->setWidget(m_rows);
    scroll->viewport()->setAutoFillBackground(false);
    m_rows->setAutoFillBackground(false);
    m_devicePanel->setBody(scroll);
    layout->addWidget(m_devicePanel);

    m_eqPanel = new Panel(PanelTitle::Elided, this);
    m_eqPanel->setTitle(QStringLiteral("EQUALISER"));
    m_eq = new OrlunEqEditor(page, m_eqPanel);
    m_eqPanel->setBody(m_eq);
    layout->addWidget(m_eqPanel, 1);
}

void OrlunDashboard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Both panels are hidden while the height is below minHeight (400 px) and shown again once it
    // reaches that height.
    const bool room = height() >= minHeight;
    m_devicePanel->setVisible(room);
    m_eqPanel->setVisible(room);
}

void OrlunDashboard::apply()
{
    describeDevice();
    m_eq->apply();
}

void OrlunDashboard::describeDevice()
{
    OrlunPageController* page = &m_page;
    const OrlunEntry& entry = page->entry;
    RowColumn::Pass rows(*m_rows);
    rows.sectionLabel(QStringLiteral("PRESET"));
    // The preset index is clamped to 0..presetCount-1, so an out-of-range value still selects a
    // valid item.
    rows.dropdown().bind(QStringLiteral("Preset"), std::clamp(page->preset(), 0, orlun::presetCount - 1),
                         presetItems(entry.names), [page](int index) { page->changePreset(index); });
    rows.sectionLabel(QStringLiteral("IR CABINET"));
    // Only the value 1 counts as on; any other value shows the switch off.
    const bool irOn = entry.patchHead.irEnable.value == 1;
    rows.switchRow().bind(QStringLiteral("Enable IR"), irOn, [page](bool on) { page->enableIr(on); });
    // With the IR off, the rows end at the switch, and neither the volume nor the files are
    // described.
    if (!irOn)
        return;
    rows.custom<VolumeRow>().bind(*page);
    rows.button(QStringLiteral("Open IR file (.wav)"), makeIcon(IconKind::AudioFile, QColor(accentColor)),
                [page] { page->pickWav(); });
    const auto& files = page->wavFiles();
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The file is copied so that each tap lambda holds its own PickedFile, independent of the
        // list.
        const PickedFile file = files[i];
        rows.custom<WavFileRow>().bind(file, [page, file] { page->resample(file); });
    }
}

} // namespace quirrel
