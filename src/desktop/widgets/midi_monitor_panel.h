#pragma once

#include "desktop/widgets/editor_controls.h"
#include "desktop/widgets/midi_monitor.h"

class QLabel;
class QListView;
class QStackedLayout;
class QToolButton;

namespace quirrel {

// The "MIDI MONITOR" panel of a page, showing the page's monitor list: a black box with the
// lines in their colours (monospace, 11 px; rows are drawn only as they scroll into view), or
// "Waiting for MIDI…" while the list is empty. The header's bin button ("Clear") empties the
// list. After new lines the list jumps to its end, also when the user had scrolled up.
class MidiMonitorPanel : public Panel {
    Q_OBJECT
public:
    explicit MidiMonitorPanel(MidiMonitorModel& model, PanelTitle title = PanelTitle::Elided,
                              QWidget* parent = nullptr);

    QListView* listView() const { return m_list; }
    QToolButton* clearButton() const { return m_clear; }
    bool showsPlaceholder() const;

private:
    void showState();
    void scrollToEndLater();

    MidiMonitorModel& m_model;
    QListView* m_list;
    QLabel* m_placeholder;
    QStackedLayout* m_stack;
    QToolButton* m_clear;
};

} // namespace quirrel
