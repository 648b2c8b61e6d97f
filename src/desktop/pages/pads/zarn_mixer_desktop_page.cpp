/*
 * Builds the mixer's editing screen: four scrolling panels for knobs, sliders, track buttons and
 * globe buttons, plus a MODE panel and a MIDI monitor. Each editor panel starts with a row of
 * chips that picks an item into selection, then shows that item's rows from the configuration of
 * the current mode. Selecting only sets the page's selection and signals a change. Edits go
 * through cells built with editable(), so outside CC Mode they show greyed. The track chips lay
 * the track buttons out column by column, and the helpers at the top convert between chip and
 * track indexes.
 */
#include "desktop/pages/pads/zarn_mixer_desktop_page.h"

#include "desktop/pages/pads/pad_menus.h"
#include "desktop/pages/pads/pad_screen_parts.h"
#include "desktop/theme.h"
#include "desktop/widgets/midi_monitor_panel.h"
#include "desktop/widgets/row_column.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quirrel {

namespace zarn_mixer {

int trackAtChip(int chip)
{
    // Chip i sits in row i / 8 and column i % 8; the column is the track and the row its button.
    // Chip 9 (row 1, column 1) gives track 1 * 4 + 1 = 5.
    return (chip % 8) * 4 + chip / 8;
}

int chipOfTrack(int track)
{
    // This is the inverse of trackAtChip: track 5 is button 1 of column 1, which is chip 1 * 8 + 1
    // = 9.
    return (track % 4) * 8 + track / 4;
}

QString trackText(int track)
{
    // Track 5 reads "2.2" and track 0 reads "1.1".
    return QStringLiteral("%1.%2").arg(track / 4 + 1).arg(track % 4 + 1);
}

TypeRows buttonTypeRows(std::int64_t type)
{
    // Type 0 shows only Value1, types 1 and 2 share the same CC rows, and type 5 names only a
    // note. Any type outside 0..5 falls back to rows with the first and last flags clear.
    const QStringList* ccs = &ccNames();
    switch (type) {
    case 0: return {true, QStringLiteral("CC"), QStringLiteral("Value1"), {}, ccs};
    case 1:
    case 2: return {true, QStringLiteral("CC"), QStringLiteral("Value1"), QStringLiteral("Value2"), ccs};
    case 3: return {true, QStringLiteral("LSB"), QStringLiteral("MSB"), QStringLiteral("Program"), nullptr};
    case 4: return {false, {}, {}, {}, nullptr, true};
    case 5: return {true, QStringLiteral("Note"), {}, {}, &noteNames()};
    default: return {false, {}, {}, {}, nullptr};
    }
}

} // namespace zarn_mixer

namespace {

using namespace pad_screen;

const QStringList& sliderTypeNames()
{
    // Index 0 is the CC type, and describeSliders adds the CC row only for it.
    static const QStringList names{"CC", "Aftertouch", "DAW"};
    return names;
}

const QStringList& modeNames()
{
    // Index 1 is CC Mode, the only mode editable() accepts.
    static const QStringList names{"DAW Mode", "CC Mode"};
    return names;
}

const QStringList& trackChipTexts()
{
    // Built once in chip order: chip 0 reads "1.1", chip 1 (track 4) reads "2.1", and chip 8
    // (track 1) reads "1.2".
    static const QStringList texts = [] {
        QStringList list;
        for (int chip = 0; chip < ZarnMixerLayout::trackCount; ++chip)
            list << zarn_mixer::trackText(zarn_mixer::trackAtChip(chip));
        return list;
    }();
    return texts;
}

DropdownRow& row(RowColumn::Pass& rows, const char* key)
{
    return rows.keyed(QString::fromLatin1(key)).dropdown();
}

// The CC row and its name for the types that send a controller number.
void ccRow(RowColumn::Pass& rows, AddrBaseData& cell, const PageCells& cells)
{
    // Adds the CC value row together with a hint from the controller-name list.
    valueWithHint(rows, QStringLiteral("CC"), cell, &ccNames(), cells, EmptyHint::EmptyLine);
}

} // namespace

ZarnMixerDesktopPage::ZarnMixerDesktopPage(MidiPort port, DesktopFilterDevice row, MidiPortService& ports,
                                           QWidget* parent)
    : PageView(std::make_unique<ZarnMixerPageController>(ports, std::move(port), std::move(row)), zarnMixerBar(),
               parent)
{
}

QWidget* ZarnMixerDesktopPage::createScreen()
{
    auto* screen = new QWidget(this);
    auto* columns = new QHBoxLayout(screen);
    columns->setContentsMargins(12, 12, 12, 12);
    columns->setSpacing(12);

    auto* knobs = scrollingPanel(QStringLiteral("KNOBS"), m_knobRows, screen);
    auto* sliders = scrollingPanel(QStringLiteral("SLIDERS"), m_sliderRows, screen);
    auto* tracks = scrollingPanel(QStringLiteral("TRACK BUTTONS"), m_trackRows, screen);
    auto* globes = scrollingPanel(QStringLiteral("GLOBE BUTTONS"), m_globeRows, screen);
    auto* left = new QVBoxLayout;
    left->setSpacing(12);
    // Knobs sit beside sliders, over tracks beside globes; each pair shares its line in equal
    // halves, and the two lines get equal height.
    for (const auto& [first, second] : {std::pair{knobs, sliders}, std::pair{tracks, globes}}) {
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        line->addWidget(first, 1);
        line->addWidget(second, 1);
        left->addLayout(line, 1);
    }

    // The mode panel takes its content's height; the monitor the rest.
    auto* mode = new Panel(PanelTitle::Wrapped, screen);
    mode->setTitle(QStringLiteral("MODE"));
    m_modeRows = new RowColumn(mode);
    m_modeRows->setSurface(QColor::fromRgba(surfaceColor));
    mode->setBody(m_modeRows);
    mode->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* monitorPanel = new MidiMonitorPanel(*monitor(), PanelTitle::Wrapped, screen);
    auto* right = new QVBoxLayout;
    right->setSpacing(12);
    right->addWidget(mode, 0);
    right->addWidget(monitorPanel, 1);

    // The editors take two thirds of the width, and the mode and monitor column takes one third.
    columns->addLayout(left, 6);
    columns->addLayout(right, 3);
    // Kept in the order panels() documents.
    m_panels = {knobs, sliders, tracks, globes, mode, monitorPanel};
    return screen;
}

void ZarnMixerDesktopPage::applyScreen()
{
    // Each row column is paired with the method that describes it, and the loop gives every column
    // its own pass, which ends before the next begins.
    const std::pair<RowColumn*, void (ZarnMixerDesktopPage::*)(RowColumn::Pass&)> parts[] = {
        {m_knobRows, &ZarnMixerDesktopPage::describeKnobs},   {m_sliderRows, &ZarnMixerDesktopPage::describeSliders},
        {m_trackRows, &ZarnMixerDesktopPage::describeTracks}, {m_globeRows, &ZarnMixerDesktopPage::describeGlobes},
        {m_modeRows, &ZarnMixerDesktopPage::describeMode},
    };
    for (const auto& [column, describe] : parts) {
        RowColumn::Pass pass(*column);
        (this->*describe)(pass);
    }
}

void ZarnMixerDesktopPage::select(int& item, int value)
{
    // The selection is page state only; this writes nothing to the device and just signals the
    // controller that something changed.
    item = value;
    controller().changed();
}

void ZarnMixerDesktopPage::describeKnobs(RowColumn::Pass& rows)
{
    // The stored selection is clamped before it indexes the knobs, so a value past the last knob
    // shows the last one.
    const int index = std::clamp(selection.knob, 0, ZarnMixerLayout::knobCount - 1);
    rows.chips().bind(
        numberLabels(1, ZarnMixerLayout::knobCount), index, [this](int knob) { select(selection.knob, knob); },
        SelChip::Shape::Circle);
    rows.divider();

    // Built with editable(), so in DAW Mode these rows show that mode's configuration without
    // allowing edits.
    const PageCells cells(page(), editable());
    auto& knob = page().mode().knobs[static_cast<std::size_t>(index)];
    rows.sectionLabel(QStringLiteral("KNOB %1").arg(index + 1));
    row(rows, "type").bindNames(QStringLiteral("Type"), cells.usr(knob.type), knobTypeNames());
    row(rows, "speed").bindNames(QStringLiteral("Speed"), cells.usr(knob.speed), speedNames());
    row(rows, "channel").bindChannel(cells.usr(knob.channel));
    const std::int64_t type = knob.type.value;
    // Types 0 and 3 send a controller number, which is taken from values[0].
    if (type == 0 || type == 3)
        ccRow(rows, knob.values[0], cells);
    // For type 3 the two values are labelled as directions, Left and Right, instead of a range.
    const bool turns = type == 3;
    row(rows, "value1").bindValue(turns ? QStringLiteral("Left") : QStringLiteral("Min"), cells.usr(knob.values[1]));
    row(rows, "value2").bindValue(turns ? QStringLiteral("Right") : QStringLiteral("Max"), cells.usr(knob.values[2]));
}

void ZarnMixerDesktopPage::describeSliders(RowColumn::Pass& rows)
{
    const int index = std::clamp(selection.slider, 0, ZarnMixerLayout::sliderCount - 1);
    rows.chips().bind(numberLabels(1, ZarnMixerLayout::sliderCount), index,
                      [this](int slider) { select(selection.slider, slider); });
    rows.divider();

    const PageCells cells(page(), editable());
    auto& slider = page().mode().sliders[static_cast<std::size_t>(index)];
    rows.sectionLabel(QStringLiteral("SLIDER %1").arg(index + 1));
    row(rows, "type").bindNames(QStringLiteral("Type"), cells.usr(slider.type), sliderTypeNames());
    row(rows, "channel").bindChannel(cells.usr(slider.channel));
    // Only slider type 0 ("CC") has a CC row; Aftertouch and DAW start at Min.
    if (slider.type.value == 0)
        ccRow(rows, slider.values[0], cells);
    row(rows, "value1").bindValue(QStringLiteral("Min"), cells.usr(slider.values[1]));
    row(rows, "value2").bindValue(QStringLiteral("Max"), cells.usr(slider.values[2]));
}

void ZarnMixerDesktopPage::describeTracks(RowColumn::Pass& rows)
{
    const int index = std::clamp(selection.track, 0, ZarnMixerLayout::trackCount - 1);
    // The selected track is shown at its chip, and a clicked chip is turned back into a track, so
    // selection.track always holds a track index.
    rows.chips().bind(
        trackChipTexts(), zarn_mixer::chipOfTrack(index),
        [this](int chip) { select(selection.track, zarn_mixer::trackAtChip(chip)); }, SelChip::Shape::Small, 8);
    rows.divider();
    // Track 5 is labelled "TRACK 2.2" and keyed "track-5".
    describeButton(rows, page().mode().tracks[static_cast<std::size_t>(index)],
                   QStringLiteral("TRACK ") + zarn_mixer::trackText(index), QStringLiteral("track-%1").arg(index));
}

void ZarnMixerDesktopPage::describeGlobes(RowColumn::Pass& rows)
{
    const int index = std::clamp(selection.globe, 0, ZarnMixerLayout::globeCount - 1);
    rows.chips().bind(numberLabels(1, ZarnMixerLayout::globeCount), index,
                      [this](int globe) { select(selection.globe, globe); });
    rows.divider();
    describeButton(rows, page().mode().globes[static_cast<std::size_t>(index)],
                   QStringLiteral("GLOBE %1").arg(index + 1), QStringLiteral("globe-%1").arg(index));
}

void ZarnMixerDesktopPage::describeButton(RowColumn::Pass& rows, ZarnMixerBtnData& button, const QString& label,
                                          const QString& sysexKey)
{
    // The same editable rule applies as for the knobs and sliders.
    const PageCells cells(page(), editable());
    rows.sectionLabel(label);
    row(rows, "type").bindNames(QStringLiteral("Mode"), cells.usr(button.type), buttonTypeNames());
    TypeRows shown = zarn_mixer::buttonTypeRows(button.type.value);
    shown.emptyHint = EmptyHint::EmptyLine;
    // No SysEx cells are passed here; the SysEx field is added after the Led row when shown.sysex
    // is set.
    typedRows(rows, shown, button.channel, button.values, std::nullopt, {}, cells);
    row(rows, "led").bindValue(QStringLiteral("Led"), cells.usr(button.led), 255);
    if (shown.sysex)
        sysexField(rows, {button.sys.length, button.sys.bytes}, sysexKey, cells);
}

void ZarnMixerDesktopPage::describeMode(RowColumn::Pass& rows)
{
    // Always enabled: the way out of DAW Mode.
    const PageCells cells(page());
    // The mode is a global cell, and the other panels show the configuration of whichever mode is
    // stored here.
    row(rows, "mode").bindNames(QStringLiteral("Mode"), cells.glob(page().glob.mode), modeNames());
    // The read-only note is requested only while editing is off.
    if (!editable()) {
        NameHint& note = rows.keyed(QStringLiteral("readOnly")).hint();
        note.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        if (!note.wordWrap()) // setting it again would measure the text anew
            note.setWordWrap(true);
        note.bind(QStringLiteral("DAW Mode is read-only \u2014 switch to CC Mode to edit."));
    }
}

} // namespace quirrel
