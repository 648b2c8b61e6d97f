#include "desktop/pages/railed_dashboard.h"

#include "core/timing.h"

#include "desktop/theme.h"
#include "desktop/widgets/editor_controls.h"
#include "desktop/widgets/midi_monitor_panel.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>

namespace quirrel {

RailedDashboard::RailedDashboard(QStringList sections, MidiMonitorModel& monitor, SectionBody body,
                                 std::function<void()> rebuildPage, QWidget* parent)
    : QWidget(parent), m_sections(std::move(sections)), m_body(std::move(body)), m_rebuildPage(std::move(rebuildPage))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);

    m_railPanel = new Panel(PanelTitle::Elided, this);
    m_railPanel->setTitle(QStringLiteral("SECTIONS"));
    m_railPanel->setFixedWidth(168);
    m_rail = new SectionRail(m_railPanel);
    m_railPanel->setBody(m_rail);
    layout->addWidget(m_railPanel);

    m_sectionPanel = new Panel(PanelTitle::Elided, this);
    m_scroll = new QScrollArea(m_sectionPanel);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll bar keeps its place when the rows fit: a type edit or a section switch that
    // makes the column shorter or taller than the panel changes no row's width, so it lays out
    // and paints only the rows that moved, not the whole column. With nothing to scroll it is
    // greyed (drawn empty by the application's style sheet).
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QScrollBar* bar = m_scroll->verticalScrollBar();
    bar->setEnabled(false);
    connect(bar, &QScrollBar::rangeChanged, bar, [bar](int min, int max) { bar->setEnabled(max > min); });
    m_rows = new RowColumn;
    m_scroll->setWidget(m_rows);
    // The rows sit on the panel's surface colour, filled by the column itself: an opaque column
    // spares the window and the panel from painting their own rounded backgrounds under every
    // row that moves.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_rows->setSurface(QColor::fromRgba(surfaceColor));
    m_sectionPanel->setBody(m_scroll);
    layout->addWidget(m_sectionPanel, 5);

    layout->addWidget(new MidiMonitorPanel(monitor, PanelTitle::Elided, this), 3);

    m_aheadTimer.setInterval(timing().sectionAhead);
    connect(&m_aheadTimer, &QTimer::timeout, this, [this] {
        if (!buildNextSectionAhead())
            m_aheadTimer.stop();
    });
}

void RailedDashboard::setSection(int section)
{
    m_section = section;
    m_rebuildPage();
}

void RailedDashboard::followSection(std::function<int()> current, std::function<void(int)> select)
{
    m_current = std::move(current);
    m_select = std::move(select);
}

void RailedDashboard::setRailWidth(int width)
{
    m_railPanel->setFixedWidth(width);
}

void RailedDashboard::apply()
{
    if (m_current)
        m_section = m_current();
    m_rail->bind(m_sections, m_section, [this](int section) {
        if (m_select)
            m_select(section);
        else
            setSection(section);
    });
    m_sectionPanel->setTitle(m_section >= 0 && m_section < m_sections.size() ? m_sections[m_section].toUpper()
                                                                              : QString());
    {
        RowColumn::Pass pass(*m_rows);
        m_body(pass, m_section);
    }
    if (!m_aheadStarted) {
        m_aheadStarted = true;
        m_aheadTimer.start();
    }
}

bool RailedDashboard::buildNextSectionAhead()
{
    if (m_nextAhead == m_section)
        ++m_nextAhead;
    if (m_nextAhead >= m_sections.size())
        return false;
    // The rail's looks on the visit: this section's entry selected, the one on show not.
    if (m_nextAhead < m_rail->count())
        m_rail->entry(m_nextAhead)->drawAhead(true);
    if (m_section >= 0 && m_section < m_rail->count())
        m_rail->entry(m_section)->drawAhead(false);
    RowColumn::Pass pass(*m_rows, RowColumn::Use::Ahead);
    m_body(pass, m_nextAhead++);
    return true;
}

} // namespace quirrel
