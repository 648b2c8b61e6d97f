#pragma once

#include "desktop/pages/editor_page_view.h"
#include "desktop/pages/page_rows.h"
#include "desktop/pages/pads/pad_controllers.h"
#include "desktop/pages/pads/pad_screen_parts.h"

#include <array>

class QScrollArea;

namespace quirrel {

class MidiMonitorPanel;
class Panel;
class PadGrid;
class RowColumn;

// What the ZarnPad screen has selected: never stored on the device, kept across preset, bank and
// octave changes.
struct ZarnPadSelection {
    int padCell = 0;     // 0..15, grid position in reading order
    int encoder = 0;     // 0..15
    int encoderBank = 0; // 0: encoders 1-8, 1: 9-16
    int button = 0;      // 0 Left, 1 Right, 2 Play, 3 Stop, 4 Record
};

namespace zarn_pad {

using pad_screen::gridOrder;

// The pad record a grid cell edits: bank B is always records 112..127; bank A follows the octave
// and the transpose; the result is kept inside 0..127.
int padIndex(const ZarnPadGlobData& glob, int cell);

// The rows a pad or button type shows; a type with no rows of its own shows only the common ones.
TypeRows padTypeRows(std::int64_t type);
TypeRows buttonTypeRows(std::int64_t type);

} // namespace zarn_pad

// The editor page of the ZarnPad and the pads sold under its other names: a dashboard of six
// panels (selectors, global settings, MIDI monitor; the selected pad, encoder and button).
class ZarnPadDesktopPage : public PageView<ZarnPadPageController> {
    Q_OBJECT
public:
    ZarnPadDesktopPage(MidiPort port, DesktopFilterDevice row, MidiPortService& ports, QWidget* parent = nullptr);

    static bool handles(const DesktopFilterDevice& row) { return quirrel::handles(EditorPlace::ZarnPad, row); }

    ZarnPadSelection selection;

    // The screen's parts, for tests and screenshots; null before the first ready state.
    PadGrid* padGrid() const { return m_padGrid; }
    RowColumn* globalRows() const { return m_globalRows; }
    RowColumn* padRows() const { return m_padRows; }
    RowColumn* encoderRows() const { return m_encoderRows; }
    RowColumn* buttonRows() const { return m_buttonRows; }
    RowColumn* padSelectorRows() const { return m_padSelector; }
    RowColumn* encoderSelectorRows() const { return m_encoderSelector; }
    RowColumn* buttonSelectorRows() const { return m_buttonSelector; }
    const std::array<Panel*, 6>& panels() const { return m_panels; }

protected:
    QWidget* createScreen() override;
    void applyScreen() override;

private:
    QWidget* createSelectors();

    void describePadSelector(RowColumn::Pass& rows);
    void describeEncoderSelector(RowColumn::Pass& rows);
    void describeButtonSelector(RowColumn::Pass& rows);
    void describeGlobal(RowColumn::Pass& rows);
    void describePad(RowColumn::Pass& rows);
    void describeEncoder(RowColumn::Pass& rows);
    void describeButton(RowColumn::Pass& rows);
    void chooseOctave(int octave);

    std::array<Panel*, 6> m_panels{};
    PadGrid* m_padGrid = nullptr;
    RowColumn* m_padSelector = nullptr;
    RowColumn* m_encoderSelector = nullptr;
    RowColumn* m_buttonSelector = nullptr;
    RowColumn* m_globalRows = nullptr;
    RowColumn* m_padRows = nullptr;
    RowColumn* m_encoderRows = nullptr;
    RowColumn* m_buttonRows = nullptr;
};

} // namespace quirrel
