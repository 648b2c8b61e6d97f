/*
 * Builds the panel around a MidiMonitorModel held by reference: the header's bin button clears the
 * model, and the body is a stacked layout that switches between a placeholder label and a list
 * view on the model. The panel keeps no lines of its own. It follows rowsInserted and modelReset
 * to choose the placeholder or the list, and linesAdded to scroll to the end once the view has
 * laid out the new rows. The model is used for as long as the panel lives.
 */
#include "desktop/widgets/midi_monitor_panel.h"

#include "desktop/theme.h"

#include <QFontDatabase>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>

namespace quirrel {

namespace {

// A bin outline in the given colour.
QIcon binIcon(const QColor& color)
{
    // Drawn on a 36 px grid; the panel shows it at 18 px.
    QPixmap pixmap(36, 36);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(8, 10), QPointF(28, 10));     // lid
    p.drawLine(QPointF(14, 10), QPointF(15, 6.5));   // handle
    p.drawLine(QPointF(15, 6.5), QPointF(21, 6.5));
    p.drawLine(QPointF(21, 6.5), QPointF(22, 10));
    QPainterPath can;
    can.moveTo(10.5, 10);
    can.lineTo(12, 30);
    can.lineTo(24, 30);
    can.lineTo(25.5, 10);
    p.drawPath(can);
    // The two ribs lean inward, following the taper of the can.
    p.drawLine(QPointF(16, 15), QPointF(16.5, 25));
    p.drawLine(QPointF(20, 15), QPointF(19.5, 25));
    return QIcon(pixmap);
}

} // namespace

MidiMonitorPanel::MidiMonitorPanel(MidiMonitorModel& model, PanelTitle title, QWidget* parent)
    : Panel(title, parent), m_model(model)
{
    setTitle(QStringLiteral("MIDI MONITOR"));

    m_clear = new QToolButton(this);
    m_clear->setIcon(binIcon(QColor::fromRgba(mutedTextColor)));
    m_clear->setIconSize(QSize(18, 18));
    m_clear->setToolTip(QStringLiteral("Clear"));
    m_clear->setAutoRaise(true);
    setTrailing(m_clear);
    // Clearing empties the model, and the modelReset that follows brings the placeholder back
    // through showState.
    connect(m_clear, &QToolButton::clicked, &m_model, &MidiMonitorModel::clear);

    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("midiMonitorBox"));
    // Both pages go into this stack; only the current one is visible.
    m_stack = new QStackedLayout(box);

    m_placeholder = new QLabel(QStringLiteral("Waiting for MIDI\u2026"), box);
    m_placeholder->setAlignment(Qt::AlignCenter);
    QPalette dim = m_placeholder->palette();
    dim.setColor(QPalette::WindowText, QColor::fromRgba(mutedTextColor).darker(130));
    m_placeholder->setPalette(dim);
    m_stack->addWidget(m_placeholder);

    m_list = new QListView(box);
    m_list->setModel(&m_model);
    // With uniform sizes, the view measures one row instead of each one, which suits same-height
    // monospace lines.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setObjectName(QStringLiteral("midiMonitorList"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    m_list->setFont(mono);
    m_stack->addWidget(m_list);
    setBody(box);

    // Trimming in onMidi removes rows but is always followed by an insert, so rowsInserted and
    // modelReset cover every change from empty to filled and back.
    connect(&m_model, &MidiMonitorModel::linesAdded, this, &MidiMonitorPanel::scrollToEndLater);
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, &MidiMonitorPanel::showState);
    connect(&m_model, &QAbstractItemModel::modelReset, this, &MidiMonitorPanel::showState);
    // The model may already hold lines when the panel is built.
    showState();
}

bool MidiMonitorPanel::showsPlaceholder() const
{
    return m_stack->currentWidget() == m_placeholder;
}

void MidiMonitorPanel::showState()
{
    // The cast gives both branches of the conditional one type.
    m_stack->setCurrentWidget(m_model.isEmpty() ? static_cast<QWidget*>(m_placeholder) : m_list);
}

void MidiMonitorPanel::scrollToEndLater()
{
    // Once the new rows are laid out; a later packet's jump replaces nothing, it only repeats.
    QTimer::singleShot(0, m_list, [list = QPointer<QListView>(m_list)] {
        if (list && list->isVisible())
            list->scrollToBottom();
    });
}

} // namespace quirrel
