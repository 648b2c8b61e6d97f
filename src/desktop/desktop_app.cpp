/*
 * Builds the desktop window: a page stack whose first page lists the MIDI ports recognised as
 * supported devices, one card each, and opens an editor page when a card is tapped.
 * DesktopHomePageState does the listing: a scan lists ports through its own MidiTransport, matches
 * their names, probes generic ports with an identify request and caches what it learns, while a
 * poll timer and the transport's setupChanged signal start new scans. The state emits changed,
 * which the page renders. DesktopApp holds the stack, says once when the MIDI system becomes
 * unusable, and asks before closing while a device is being rewritten.
 */
#include "desktop/desktop_app.h"

#include "core/exception_text.h"
#include "core/resumable.h"
#include "core/timing.h"
#include "core/usb/midi_transport.h"
#include "core/usb/usb_connect.h"
#include "desktop/editor_registry.h"
#include "desktop/navigation.h"
#include "desktop/pages/editor_page_controller.h"
#include "desktop/theme.h"
#include "desktop/widgets/app_bar.h"
#include "desktop/widgets/app_update_dialog.h"
#include "desktop/widgets/busy_spinner.h"
#include "desktop/widgets/floating_notice.h"
#include "desktop/widgets/modal_dialog.h"
#include "desktop/widgets/page_kit.h"
#include "desktop/window_manager.h"
#include "generated/l10n/l10n.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QCoroSignal>
#include <QDebug>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibraryInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace quirrel {

// Trimmed, one trailing " MIDI" removed in any case, then the spaces before it: "Filter  midi"
// gives "Filter".
QString normalizedPortName(const QString& portName)
{
    QString name = portName.trimmed();
    if (name.toUpper().endsWith(QStringLiteral(" MIDI")))
        name = name.chopped(5);
    // Only the end: the name was trimmed before.
    while (!name.isEmpty() && name.back().isSpace())
        name.chop(1);
    return name;
}

namespace {

// Ports with this name (trimmed, in any case) are the only ones _scan probes.
const QString genericPortName = QStringLiteral("usb-midi");

// Compares ids only, against what service.ports() gives at the time of the call.
bool isListed(MidiPortService& service, const QString& portId)
{
    const QList<MidiPort> ports = service.ports();
    return std::any_of(ports.begin(), ports.end(), [&portId](const MidiPort& p) { return p.id == portId; });
}

} // namespace

// ---------------------------------------------------------------------------------------------
// DesktopHomePageState

DesktopHomePageState::DesktopHomePageState(MidiPortService& service, EditorPresenter presenter, QObject* parent)
    : QObject(parent), m_service(service), m_presenter(std::move(presenter)),
      m_transport(new MidiTransport(service, this))
{
    // Named, so tests can drive them instead of racing them.
    m_debounce.setObjectName(QStringLiteral("setupDebounce"));
    m_poll.setObjectName(QStringLiteral("portPoll"));
    m_minimumScan.setObjectName(QStringLiteral("minimumScan"));
    // The debounce and the minimum-scan wait fire once per start; the poll repeats.
    m_debounce.setSingleShot(true);
    m_minimumScan.setSingleShot(true);
    // Ends a scan's minimum-time wait with true; exchange clears the pointer first, so the waiting
    // scan, which owns the Resumable, is resumed only once.
    connect(&m_minimumScan, &QTimer::timeout, this, [this] {
        if (m_minimumScanWait)
            std::exchange(m_minimumScanWait, nullptr)->resume(true);
    });
    // A debounced setup change starts a scan only when none is running.
    connect(&m_debounce, &QTimer::timeout, this, [this] {
        if (!m_scanning)
            _scan();
    });
    connect(&m_poll, &QTimer::timeout, this, [this] { _pollForChanges(); });
}

DesktopHomePageState::~DesktopHomePageState()
{
    // The timers stop before the waiting scan is resumed, so none of their handlers runs during
    // teardown.
    m_poll.stop();
    m_debounce.stop();
    m_minimumScan.stop();
    disconnect(m_setupSubscription);
    // A scan waiting out its minimum time is resumed with false, which makes it return without
    // touching this object.
    if (m_minimumScanWait)
        std::exchange(m_minimumScanWait, nullptr)->resume(false);
    // The transport is a child of this object, so it still exists here; it is disposed before the
    // QObject base deletes it.
    if (m_transport)
        m_transport->dispose();
}

void DesktopHomePageState::initState()
{
    // The connection is kept so the destructor can drop it before the transport is disposed.
    m_setupSubscription =
        connect(m_transport, &MidiTransport::setupChanged, this, &DesktopHomePageState::_onSetupChanged);
    // The poll is reconsidered whenever the service starts or its setup changes, as either can
    // bring or take away a MIDI system.
    connect(&m_service, &MidiPortService::started, this, &DesktopHomePageState::updatePoll);
    connect(&m_service, &MidiPortService::setupChanged, this, &DesktopHomePageState::updatePoll);
    _scan();
    updatePoll();
}

void DesktopHomePageState::refresh()
{
    // A refresh during a scan is ignored, not queued.
    if (m_scanning)
        return;
    // Asked by the user: a port whose probe found nothing is probed again.
    for (auto it = m_probeCache.begin(); it != m_probeCache.end();)
        it = it.value() ? std::next(it) : m_probeCache.erase(it);
    _scan();
}

void DesktopHomePageState::openEditor(const Recognized& card)
{
    // A second tap while an editor is being opened or shown is ignored; m_opening is cleared when
    // the editor closes or fails to open.
    if (m_opening)
        return;
    _openEditor(card);
}

QCoro::Task<void> DesktopHomePageState::_scan()
{
    // One scan at a time: later calls return at once.
    if (m_scanning)
        co_return;
    m_scanning = true;
    emit changed();
    // After each await this object may be gone; self tells so, and then nothing of it is touched.
    QPointer<DesktopHomePageState> self(this);
    QElapsedTimer started;
    started.start();
    try {
        const QList<MidiPort> ports = co_await m_transport->listDevices();
        if (!self)
            co_return;

        QList<Recognized> cards;
        QList<MidiPort> toProbe;
        // Each port is matched by name first, then by a cached probe result, and only otherwise
        // queued for probing; a cached null gives no card and no new probe.
        for (const MidiPort& port : ports) {
            if (const auto row = matchDesktopDevice(normalizedPortName(port.name))) {
                cards.append({port, *row});
            } else if (m_probeCache.contains(port.id)) {
                if (const auto& cached = m_probeCache.value(port.id))
                    cards.append({port, *cached});
            } else {
                toProbe.append(port);
            }
        }
        // Probes run one after another, so a scan with several generic ports takes their summed
        // connect and identify times.
        for (const MidiPort& port : toProbe) {
            if (port.name.trimmed().toLower() != genericPortName)
                continue; // not cached: looked at again at every scan
            const ProbeResult found = co_await _probe(port);
            if (!self)
                co_return;
            // A probe that could not tell (its port was lost meanwhile) is not cached, so that
            // port is probed again at the next scan.
            if (found.known)
                m_probeCache.insert(port.id, found.device);
            if (found.device)
                cards.append({port, *found.device});
        }

        // Every listed port, recognised or not; the poll compares its own listing against this
        // set.
        m_knownIds.clear();
        for (const MidiPort& port : ports)
            m_knownIds.insert(port.id);
        // Cached results of ports no longer listed are dropped, so a device plugged back in is
        // looked at afresh.
        for (auto it = m_probeCache.begin(); it != m_probeCache.end();)
            it = m_knownIds.contains(it.key()) ? std::next(it) : m_probeCache.erase(it);

        // A scan lasts at least minScan, so the spinner does not just flash: with a minScan of 500
        // ms and a listing of 120 ms, 380 ms are waited.
        const auto remaining = timing().minScan - std::chrono::milliseconds(started.elapsed());
        if (remaining.count() > 0) {
            Resumable<bool> minimumTime;
            // The Resumable lives in this coroutine's frame; the pointer lets the timer or the
            // destructor end the wait.
            m_minimumScanWait = &minimumTime;
            m_minimumScan.start(remaining);
            const bool timeIsUp = co_await minimumTime;
            if (!timeIsUp)
                co_return; // inside the destructor: touch nothing
        }
        if (!self)
            co_return;
        // The cards change only here, at the end, so the page never shows a half-done scan.
        m_devices = cards;
    } catch (...) {
        if (!self)
            co_return;
    }
    m_scanning = false;
    emit changed();
}

QCoro::Task<DesktopHomePageState::ProbeResult> DesktopHomePageState::_probe(MidiPort port)
{
    QPointer<DesktopHomePageState> self(this);
    // Both are checked after each await: the state or the transport may have been destroyed
    // meanwhile.
    const QPointer<MidiTransport> transport(m_transport);
    // Bounded by the connect and by the identify's own time-out; nothing else is waited for.
    ProbeResult result;
    try {
        co_await transport->connect(port);
        if (self && transport) {
            // A UsbConnect on the transport, just for this one identify request.
            UsbConnect conn(*transport);
            const auto identity = co_await conn.queryNameAndVersion(timing().probeIdentify);
            // A name that matches no known device gives a null device; with no identity at all,
            // the result is known only while the port is still there, so a silent device is cached
            // and a lost port is not.
            if (identity)
                result.device = matchDesktopDevice(identity->name);
            else if (transport)
                result.known = !transport->portLost();
        }
    } catch (...) {
        // A failed open yields no device, and is known only when the port is still listed.
        result.device.reset();
        // A port that cannot be opened because it has just gone says nothing of its device.
        result.known = self && isListed(m_service, port.id);
    }

    qDebug().noquote() << QStringLiteral("[_probe] finally reached \u2014 disconnecting ") + port.name +
                              QStringLiteral(" (id ") + port.id + QStringLiteral(")");
    // Every path that reaches here disconnects, success or failure, as long as the state and the
    // transport both exist.
    if (self && transport)
        transport->disconnect();
    // A state destroyed meanwhile gets an empty result.
    co_return self ? result : ProbeResult{};
}

QCoro::Task<void> DesktopHomePageState::_pollForChanges()
{
    if (!m_service.hasMidiSystem()) {
        updatePoll(); // nothing to list: rests until the service finds a MIDI system
        co_return;
    }
    // No listing while a scan runs or an editor has the device.
    if (m_scanning || m_editorOpen)
        co_return;
    QPointer<DesktopHomePageState> self(this);
    try {
        const QList<MidiPort> ports = co_await m_transport->listDevices();
        // Checked again after the wait: a scan or an editor may have begun meanwhile.
        if (!self || m_scanning || m_editorOpen)
            co_return;
        QSet<QString> ids;
        for (const MidiPort& port : ports)
            ids.insert(port.id);
        // A scan starts only when the set of port ids changed; a port renamed under the same id
        // starts none.
        if (ids != m_knownIds)
            _scan();
    } catch (...) {
        // Looked at again at the next tick.
        qDebug() << "port poll failed:" << currentExceptionText();
    }
}

void DesktopHomePageState::setEditorOpen(bool open)
{
    m_editorOpen = open;
    updatePoll();
}

// The poll is suspended while an editor is open and while the service has no MIDI system (it
// tells when it finds one): its timer stops, so it does not wake the program.
void DesktopHomePageState::updatePoll()
{
    // Wanted only with no editor open and a MIDI system present; a poll that is running keeps its
    // timer instead of restarting it.
    const bool wanted = !m_editorOpen && m_service.hasMidiSystem();
    if (!wanted)
        m_poll.stop();
    else if (!m_poll.isActive())
        m_poll.start(timing().portPoll);
}

void DesktopHomePageState::_onSetupChanged()
{
    if (m_scanning)
        return; // dropped, not queued
    // Restarting the single-shot timer folds a burst of changes into one scan after the last of
    // them.
    m_debounce.start(timing().setupDebounce);
}

QCoro::Task<void> DesktopHomePageState::_openEditor(Recognized card)
{
    m_opening = true;
    QPointer<DesktopHomePageState> self(this);
    try {
        const QList<MidiPort> ports = co_await m_transport->listDevices();
        if (!self)
            co_return;
        // The card's port is looked up by id in a fresh listing, so a device unplugged since the
        // scan is reported instead of opened.
        const auto port = std::find_if(ports.begin(), ports.end(),
                                       [&card](const MidiPort& p) { return p.id == card.port.id; });
        if (port == ports.end()) {
            m_opening = false;
            emit cannotOpen(QStringLiteral("%1 is not connected.").arg(card.row.displayName));
            _scan();
            co_return;
        }
        // Set before the presenter runs, which stops the poll while the editor is shown.
        setEditorOpen(true);
        // Ends when the editor page ends; false, or a state gone meanwhile, leaves the flags as
        // they are.
        const bool windowGoesOn = co_await m_presenter(*port, card.row);
        if (!windowGoesOn || !self)
            co_return;
        setEditorOpen(false);
        m_opening = false;
        // Lets the page restore the window size.
        emit editorClosed();
    } catch (...) {
        // The editor could not be shown; the list stays usable.
        if (self) {
            setEditorOpen(false);
            m_opening = false;
            const QString why = currentExceptionText();
            emit cannotOpen(QStringLiteral("%1 could not be opened: %2").arg(card.row.displayName, why));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// DesktopHomePage

namespace {

// A circular arrow in the text colour; the style's own reload icon clashes with the theme.
QIcon refreshIcon()
{
    // Drawn at the screen's pixel ratio, so the 20x20 icon stays sharp on high-density screens.
    const qreal dpr = qApp->devicePixelRatio();
    QPixmap pixmap(QSize(20, 20) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour(textColor);
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
    const QRectF circle(3, 3, 14, 14);
    // Qt angles are in sixteenths of a degree: the arc runs 290 degrees counter-clockwise from 60,
    // leaving a 70-degree gap on the upper right.
    p.drawArc(circle, 60 * 16, 290 * 16);
    // The arrow head at the open end of the arc (top right), pointing along it.
    QPainterPath head;
    head.moveTo(17.5, 1.5);
    head.lineTo(17.5, 8.0);
    head.lineTo(11.0, 6.5);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(head);
    return QIcon(pixmap);
}

// A tappable card: the device's picture and its display name.
class DeviceCard : public QAbstractButton {
public:
    explicit DeviceCard(const Recognized& card)
    {
        setObjectName(QStringLiteral("deviceCard"));
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(76);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setToolTip(card.port.name);

        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(14, 10, 14, 10);
        layout->setSpacing(16);

        // A row without a picture name, or with one whose resource cannot be loaded, gets no
        // thumbnail, and the name fills the card.
        const QPixmap picture = card.row.picture.isEmpty()
                                    ? QPixmap()
                                    : QPixmap(QStringLiteral(":/assets/images/") + card.row.picture);
        if (!picture.isNull()) {
            auto* thumb = new QLabel;
            thumb->setObjectName(QStringLiteral("deviceThumbnail"));
            const qreal dpr = devicePixelRatioF();
            // Scaled in device pixels and tagged with the ratio, so it is shown 56 logical pixels
            // wide without blur.
            QPixmap scaled = picture.scaledToWidth(qRound(thumbnailWidth * dpr), Qt::SmoothTransformation);
            scaled.setDevicePixelRatio(dpr);
            thumb->setPixmap(scaled);
            thumb->setFixedWidth(thumbnailWidth);
            // The labels pass mouse events through, so a click anywhere on the card reaches the
            // button.
            thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(thumb);
        }

        auto* name = new QLabel(card.row.displayName);
        name->setObjectName(QStringLiteral("deviceName"));
        // Plain text, so a display name is never read as rich text.
        name->setTextFormat(Qt::PlainText);
        QFont font = name->font();
        font.setWeight(QFont::DemiBold);
        font.setPointSizeF(font.pointSizeF() * 1.1);
        name->setFont(font);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(name, 1);
    }

    static constexpr int thumbnailWidth = 56;

    // At least minimumHeight tall, whatever the layout asks.
    QSize sizeHint() const override { return layout()->sizeHint().expandedTo({0, minimumHeight()}); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Hovered, pressed or focused cards get the accent outline and the higher surface.
        const bool hot = underMouse() || isDown() || hasFocus();
        p.setPen(QPen(hot ? QColor(accentColor) : QColor(outlineColor), 1));
        p.setBrush(QColor(hot ? surfaceHighColor : surfaceColor));
        // Inset by half a pixel so the 1-pixel outline lies on whole pixels and is not clipped at
        // the edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
    // Repainted on enter and leave, as the hover look depends on underMouse.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
};

} // namespace

// The state's presenter is showEditor, which pushes the editor onto the enclosing page stack.
DesktopHomePage::DesktopHomePage(MidiPortService& service, QWidget* parent)
    : QWidget(parent),
      m_service(service),
      m_state(service, [this](MidiPort port, DesktopFilterDevice row) { return showEditor(port, row); }),
      m_spinner(new BusySpinner),
      m_refresh(new QToolButton),
      m_body(new QStackedWidget),
      m_emptyText(new QLabel),
      m_scroll(new QScrollArea),
      m_cardList(new QVBoxLayout)
{
    const S s = S::current();
    auto* bar = new AppBar(s.search_available_devices());
    bar->setBackVisible(false);
    bar->setTitleCentred(true);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    m_refresh->setIcon(refreshIcon());
    m_refresh->setIconSize({20, 20});
    m_refresh->setToolTip(QStringLiteral("Refresh"));
    m_refresh->setCursor(Qt::PointingHandCursor);
    // Also disabled by render during a scan, and refresh itself ignores calls then.
    connect(m_refresh, &QToolButton::clicked, &m_state, &DesktopHomePageState::refresh);
    bar->addTrailing(m_spinner);
    bar->addTrailing(m_refresh);

    m_emptyText->setObjectName(QStringLiteral("emptyText"));
    m_emptyText->setTextFormat(Qt::PlainText);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(mutedTextColor).name()));

    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("cardList"));
    auto* listLayout = new QHBoxLayout(list);
    listLayout->setContentsMargins(16, 8, 16, 16);
    auto* column = new QWidget;
    column->setMaximumWidth(460);
    column->setLayout(m_cardList);
    m_cardList->setContentsMargins(0, 0, 0, 0);
    m_cardList->setSpacing(10);
    listLayout->addWidget(column);
    m_scroll->setWidget(list);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);

    m_body->addWidget(m_emptyText);
    m_body->addWidget(m_scroll);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_body, 1);

    connect(&m_state, &DesktopHomePageState::changed, this, &DesktopHomePage::render);
    connect(&m_state, &DesktopHomePageState::editorClosed, this, &DesktopHomePage::restoreWindow);
    connect(&m_state, &DesktopHomePageState::cannotOpen, this,
            [this](const QString& why) { showFloatingNotice(this, why); });
    m_afterFirstFrame.setObjectName(QStringLiteral("afterFirstFrame"));
    m_afterFirstFrame.setSingleShot(true);
    // firstFrameShown follows the first painted frame by the delay paintEvent starts; it starts
    // the ports and the update check.
    connect(&m_afterFirstFrame, &QTimer::timeout, this, &DesktopHomePage::firstFrameShown);
    connect(this, &DesktopHomePage::firstFrameShown, this, [this] { checkForDesktopAppUpdate(this); });
    // After the connections, so the changed that the first scan emits at once is rendered.
    m_state.initState();
    render();
}

void DesktopHomePage::render()
{
    const bool scanning = m_state.scanning();
    m_spinner->setVisible(scanning);
    m_refresh->setEnabled(!scanning);
    if (m_state.devices().isEmpty()) {
        const S s = S::current();
        // With no cards: the scanning text, else the service's unusable reason, else the
        // no-devices text.
        QString text = scanning ? s.scanning() : m_service.unusableReason();
        if (text.isEmpty())
            text = s.no_available_devices();
        m_emptyText->setText(text);
        m_body->setCurrentWidget(m_emptyText);
    } else {
        renderCards();
        m_body->setCurrentWidget(m_scroll);
    }
}

void DesktopHomePage::renderCards()
{
    // Cards are rebuilt only when the list changed, so a re-scan does not flicker them.
    if (m_shownCards == m_state.devices())
        return;
    m_shownCards = m_state.devices();
    // Each card widget is deleted with its item; the old stretch has no widget, and deleting null
    // does nothing.
    while (QLayoutItem* item = m_cardList->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Recognized& card : m_shownCards) {
        auto* widget = new DeviceCard(card);
        // The card is captured by value, so a click opens the card as it was drawn even after the
        // list changes.
        connect(widget, &QAbstractButton::clicked, this, [this, card] { m_state.openEditor(card); });
        m_cardList->addWidget(widget);
    }
    // The stretch keeps the cards at the top of the column.
    m_cardList->addStretch(1);
}

QCoro::Task<bool> DesktopHomePage::showEditor(MidiPort port, DesktopFilterDevice row)
{
    PageStack* stack = PageStack::of(this);
    // Thrown inside this coroutine, it surfaces at _openEditor's await and becomes a cannotOpen
    // notice.
    if (!stack)
        throw std::logic_error("the home page is not inside a page stack");
    const PageStack::Outcome outcome = co_await stack->push(editorFor(port, row, m_service));
    // True only when the editor page was closed; any other outcome tells the state the window does
    // not go on.
    co_return outcome == PageStack::Outcome::pageClosed;
}

void DesktopHomePage::restoreWindow()
{
    setWindowSizeCentred(this, windowSize);
}

void DesktopHomePage::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (m_firstFrameDrawn)
        return;
    m_firstFrameDrawn = true;
    // The drawn frame reaches the display only when the event loop is about to wait: the window
    // system's connection is flushed then. What waits for the first frame starts a while after
    // that: loading the MIDI and HTTP backends takes about as much CPU as the frame did, and must
    // not compete with the display drawing it.
    auto waiting = std::make_shared<QMetaObject::Connection>();
    *waiting = connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                       [this, waiting] {
                           // The shared pointer lets the lambda drop its own connection, so the
                           // timer starts only once, at the first wait after the first paint.
                           disconnect(*waiting);
                           m_afterFirstFrame.start(timing().afterFirstFrame);
                       });
}

// ---------------------------------------------------------------------------------------------
// DesktopApp

namespace {

// The toolkit's own texts (standard buttons, file dialogs) in the chosen language, where Qt's
// translations are installed.
void installToolkitTranslations(const LocaleId& locale)
{
    // English needs no translator for the toolkit's texts.
    if (locale.languageCode == QStringLiteral("en"))
        return;
    auto* translator = new QTranslator(qApp);
    // Looks for qtbase_ plus the locale's name in Qt's translation directory; the translator
    // stays, owned by qApp, only when a file loaded.
    if (translator->load(QLocale(locale.name()), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace

DesktopApp::DesktopApp(MidiPortService& service, QWidget* parent)
    : QWidget(parent), m_service(service), m_pages(new PageStack)
{
    QCoreApplication::setApplicationName(QStringLiteral("Quirrel"));
    // The theme needs a widget application; under a plain core application the cast gives null and
    // it is skipped.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        applyDarkTheme(*app);
    installToolkitTranslations(loadMessagesForSystemLocale());

    m_home = new DesktopHomePage(service);
    m_pages->addWidget(m_home);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    // Queued: the rewrite ends inside the page's own work, which closing the window must not cut.
    connect(m_pages, &PageStack::rewritingEnded, this, &DesktopApp::quitUnasked, Qt::QueuedConnection);
    // A closed page's write that did not work is said over whatever the window shows then.
    EditorPageController::setClosedPageNotice([window = QPointer<DesktopApp>(this)](const QString& text) {
        // The window is held through a QPointer, null once it has been destroyed; the destructor
        // also clears this callback.
        showFloatingNotice(window, text);
    });
    connect(&m_service, &MidiPortService::setupChanged, this, &DesktopApp::sayWhenPortsBecomeUnusable);
}

// A MIDI system that has stopped under the window (its server gone) is said once, over whatever
// page shows; the home page goes on saying it while it lists nothing.
void DesktopApp::sayWhenPortsBecomeUnusable()
{
    const QString reason = m_service.unusableReason();
    // Only a change of reason is said: the same reason twice shows one notice, and an empty reason
    // resets it, so the next failure is said again.
    if (reason == m_unusableSaid)
        return;
    m_unusableSaid = reason;
    if (!reason.isEmpty())
        showFloatingNotice(this, reason);
}

DesktopApp::~DesktopApp()
{
    EditorPageController::setClosedPageNotice({});
}

void DesktopApp::closePages(const std::function<bool()>& stopRequested)
{
    // Popping to the first page closes the editors; waitForClosedPages then waits for their last
    // writes, bounded by stopRequested.
    m_pages->popToFirst();
    EditorPageController::waitForClosedPages(stopRequested);
}

void DesktopApp::closeEvent(QCloseEvent* event)
{
    // Closing goes through at once unless a device is being rewritten and the user has not
    // confirmed quitting.
    if (m_quitConfirmed || !m_pages->rewritingDevice()) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    // Further close attempts while the question is open are ignored, so only one question shows.
    if (!m_asking)
        askToQuit();
}

QCoro::Task<void> DesktopApp::askToQuit()
{
    const QPointer<DesktopApp> self(this);
    m_asking = true;
    auto asking = confirmDialog(this, QString(), QStringLiteral("A write to the device is still running. Quit anyway?"),
                                QStringLiteral("Cancel"), QStringLiteral("Quit"));
    const auto open = ModalDialog::openDialogs(this);
    // The last open dialog right after confirmDialog returned is taken as the question, so
    // quitUnasked can close it.
    m_quitQuestion = open.isEmpty() ? nullptr : open.back(); // the question just opened
    const std::optional<bool> quit = co_await asking;
    if (!self)
        co_return;
    m_asking = false;
    m_quitQuestion = nullptr;
    // Cancel, or a question closed without an answer, keeps the window.
    if (quit != true)
        co_return;
    // Set before close(), so closeEvent lets it through.
    m_quitConfirmed = true;
    close();
}

void DesktopApp::quitUnasked()
{
    // The question would warn of a write that has ended; the user had asked to close.
    if (!m_asking || m_pages->rewritingDevice())
        return;
    // Acts only while the question is shown and no rewrite runs anymore; the question is closed,
    // and the window's close then passes closeEvent, as no rewrite runs.
    if (m_quitQuestion)
        m_quitQuestion->close();
    closeAfterNotice();
}

void DesktopApp::closeAfterNotice()
{
    // What the write ended with (its success, its failure, a step left to the user) is read
    // before the window goes: it closes once the notice's time is up.
    if (QLabel* notice = floatingNotice(this)) {
        // Queued, so the check runs again once the notice is destroyed; a notice shown meanwhile
        // is waited for as well.
        connect(notice, &QObject::destroyed, this, &DesktopApp::closeAfterNotice, Qt::QueuedConnection);
        return;
    }
    close();
}

QString windowTitleFor(const QString& version)
{
    // Version "1.2" gives the title "v1.2".
    return QStringLiteral("v") + version;
}

void showMainWindow(QWidget* window, const QString& version)
{
    window->setWindowTitle(windowTitleFor(version));
    // Sized and centred before show, so the window first appears at that size.
    setWindowSizeCentred(window, DesktopHomePage::windowSize);
    window->show();
    // Brings the window to the front and gives it focus where the window system allows it.
    window->raise();
    window->activateWindow();
}

} // namespace quirrel

