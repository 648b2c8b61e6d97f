#pragma once

#include "desktop/pages/editor_page_view.h"
#include "desktop/pages/page_rows.h"
#include "desktop/pages/pads/pad_controllers.h"

#include <array>

namespace quirrel {

class Panel;
class RowColumn;

// What the mixer screen has selected: never stored on the device, kept when the mode changes, so
// the same items of the other mode's configuration are shown.
struct ZarnMixerSelection {
    int knob = 0;   // 0..7
    int slider = 0; // 0..7
    int track = 0;  // 0..31: button (track % 4) + 1 of track track / 4 + 1
    int globe = 0;  // 0..10
};

namespace zarn_mixer {

// The track grid has the eight tracks as columns and their four buttons as rows: the chip at
// reading position i stands for tracks[trackAtChip(i)] and reads "c+1.r+1".
int trackAtChip(int chip);
int chipOfTrack(int track);
QString trackText(int track);

// The rows each stored type shows; a type without rows of its own shows only the common ones.
TypeRows buttonTypeRows(std::int64_t type);

} // namespace zarn_mixer

// The editor page of the ZarnMixer and the mixers sold under its other names: knobs, sliders,
// track and globe buttons of the configuration of the current mode, the mode, and a MIDI monitor.
// Only CC Mode's configuration is editable; in DAW Mode the editors are shown greyed.
class ZarnMixerDesktopPage : public PageView<ZarnMixerPageController> {
    Q_OBJECT
public:
    ZarnMixerDesktopPage(MidiPort port, DesktopFilterDevice row, MidiPortService& ports, QWidget* parent = nullptr);

    static bool handles(const DesktopFilterDevice& row) { return quirrel::handles(EditorPlace::ZarnMixer, row); }

    // True exactly in CC Mode (a stored mode above 1 acts as CC Mode).
    bool editable() { return page().modeIndex() == 1; }
    ZarnMixerSelection selection;

    // The screen's parts, for tests and screenshots; null before the first ready state.
    RowColumn* knobRows() const { return m_knobRows; }
    RowColumn* sliderRows() const { return m_sliderRows; }
    RowColumn* trackRows() const { return m_trackRows; }
    RowColumn* globeRows() const { return m_globeRows; }
    RowColumn* modeRows() const { return m_modeRows; }
    // KNOBS, SLIDERS, TRACK BUTTONS, GLOBE BUTTONS, MODE, MIDI MONITOR.
    const std::array<Panel*, 6>& panels() const { return m_panels; }

protected:
    QWidget* createScreen() override;
    void applyScreen() override;

private:
    void describeKnobs(RowColumn::Pass& rows);
    void describeSliders(RowColumn::Pass& rows);
    void describeTracks(RowColumn::Pass& rows);
    void describeGlobes(RowColumn::Pass& rows);
    void describeMode(RowColumn::Pass& rows);
    void describeButton(RowColumn::Pass& rows, ZarnMixerBtnData& button, const QString& label,
                        const QString& sysexKey);
    void select(int& item, int value);

    std::array<Panel*, 6> m_panels{};
    RowColumn* m_knobRows = nullptr;
    RowColumn* m_sliderRows = nullptr;
    RowColumn* m_trackRows = nullptr;
    RowColumn* m_globeRows = nullptr;
    RowColumn* m_modeRows = nullptr;
};

} // namespace quirrel
