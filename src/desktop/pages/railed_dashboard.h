#pragma once

#include "desktop/widgets/row_column.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

class QScrollArea;

namespace quirrel {

class MidiMonitorModel;
class Panel;
class SectionRail;

// The dashboard of the railed editor pages: a 168 px "SECTIONS" panel with the section rail, the
// current section's panel (flex 5, its rows in a scrolling column) and the "MIDI MONITOR" panel
// (flex 3), 12 px apart inside a 12 px margin.
class RailedDashboard : public QWidget {
    Q_OBJECT
public:
    // Describes the rows of a section into the pass.
    using SectionBody = std::function<void(RowColumn::Pass& rows, int section)>;

    RailedDashboard(QStringList sections, MidiMonitorModel& monitor, SectionBody body,
                    std::function<void()> rebuildPage, QWidget* parent = nullptr);

    // Re-applies the current state: the rail, the section title and the section's rows. The
    // first time, it starts making the other sections' rows ahead, one section per idle turn of
    // the loop, so a first visit finds them made.
    void apply();

    // Makes the rows of the next section not yet made ahead (never the one on show); false when
    // none is left. Each turn of the ahead timer runs one.
    bool buildNextSectionAhead();
    QTimer& aheadTimer() { return m_aheadTimer; }

    int section() const { return m_section; }
    void setSection(int section);
    // For a page whose controller keeps the open section: apply() shows current(), and a tap on
    // the rail calls select() instead of storing the section here.
    void followSection(std::function<int()> current, std::function<void(int)> select);
    void setRailWidth(int width);
    SectionRail* rail() const { return m_rail; }
    Panel* sectionPanel() const { return m_sectionPanel; }
    RowColumn* rows() const { return m_rows; }
    QScrollArea* scrollArea() const { return m_scroll; }

private:
    QStringList m_sections;
    SectionBody m_body;
    std::function<void()> m_rebuildPage;
    int m_section = 0;
    std::function<int()> m_current;
    std::function<void(int)> m_select;
    Panel* m_railPanel;
    SectionRail* m_rail;
    Panel* m_sectionPanel;
    QScrollArea* m_scroll;
    RowColumn* m_rows;
    QTimer m_aheadTimer;
    bool m_aheadStarted = false;
    int m_nextAhead = 0;
};

} // namespace quirrel
