#pragma once

#include "core/timing.h"
#include "core/usb/midi_port_service.h"
#include "desktop/filter_device_map.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace quirrel {

class BusySpinner;
class MidiTransport;
class ModalDialog;
class PageStack;
template <typename T>
class Resumable;

// One card of the home page: a recognised controller on a port.
struct Recognized {
    MidiPort port; // as the port service listed it
    DesktopFilterDevice row;
    friend bool operator==(const Recognized&, const Recognized&) = default;
};

// The port name as the routing table is searched with: trimmed, without a trailing " MIDI".
QString normalizedPortName(const QString& portName);

// The home page without widgets: finds the controllers (by name, or by asking a generic
// "usb-midi" port for its identity), keeps the list current by polling the ports and following
// setup changes, and opens a card's editor through the presenter.
class DesktopHomePageState : public QObject {
    Q_OBJECT
public:
    // Shows the editor page for the port and row; completes when that page has been closed, with
    // true, or with false when the window is closing instead (then nothing more may be touched).
    using EditorPresenter = std::function<QCoro::Task<bool>(MidiPort, DesktopFilterDevice)>;

    DesktopHomePageState(MidiPortService& service, EditorPresenter presenter, QObject* parent = nullptr);
    // Stops the timers, ends a scan's wait for its minimum time and closes the probe connection.
    ~DesktopHomePageState() override;

    // Follows setup changes, starts the first scan and the port poll.
    void initState();

    // Starts a scan unless one is running; ports whose probe found nothing are probed again.
    void refresh();
    // Opens the card's editor, or says why it cannot (cannotOpen). Ignored while another editor
    // is opening or open (two connections to one device would see each other's replies).
    void openEditor(const Recognized& card);

    bool scanning() const { return m_scanning; }
    const QList<Recognized>& devices() const { return m_devices; }
    bool editorOpen() const { return m_editorOpen; }
    const QSet<QString>& knownIds() const { return m_knownIds; }
    bool hasProbeResult(const QString& portId) const { return m_probeCache.contains(portId); }

signals:
    // scanning or the devices changed: redraw.
    void changed();
    // An editor opened from a card has been closed: the window gets the home page's size back.
    void editorClosed();
    // A card's editor could not be opened: why, in plain words.
    void cannotOpen(const QString& why);

private:
    QCoro::Task<void> _scan();
    // What a probe found: the device, or none; and whether that is known (false when the port
    // went away meanwhile, so it is asked again once it is back).
    struct ProbeResult {
        std::optional<DesktopFilterDevice> device;
        bool known = true;
    };
    QCoro::Task<ProbeResult> _probe(MidiPort port);
    QCoro::Task<void> _pollForChanges();
    void setEditorOpen(bool open);
    void updatePoll();
    void _onSetupChanged();
    QCoro::Task<void> _openEditor(Recognized card);

    MidiPortService& m_service;
    EditorPresenter m_presenter;
    QPointer<MidiTransport> m_transport; // used only by probes
    QMetaObject::Connection m_setupSubscription;
    QTimer m_debounce{this};
    QTimer m_minimumScan{this}; // a scan that found its ports early waits for it
    Resumable<bool>* m_minimumScanWait = nullptr; // true when the time is up, false on destruction
    bool m_scanning = false;
    QList<Recognized> m_devices;
    QHash<QString, std::optional<DesktopFilterDevice>> m_probeCache; // by port id, found or not
    QTimer m_poll{this};
    QSet<QString> m_knownIds;
    bool m_editorOpen = false;
    bool m_opening = false; // from the tap until the editor has closed
};

// The first page of the window: the list of recognised controllers.
class DesktopHomePage : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize windowSize{680, 440};

    explicit DesktopHomePage(MidiPortService& service, QWidget* parent = nullptr);

    DesktopHomePageState& state() { return m_state; }

signals:
    // Once, a while after the page's first frame has been sent to the display (the application
    // update check runs then).
    void firstFrameShown();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<bool> showEditor(MidiPort port, DesktopFilterDevice row);
    void restoreWindow();
    void render();
    void renderCards();

    MidiPortService& m_service;
    DesktopHomePageState m_state;
    BusySpinner* m_spinner;
    QToolButton* m_refresh;
    QStackedWidget* m_body;
    QLabel* m_emptyText;
    QScrollArea* m_scroll;
    QVBoxLayout* m_cardList;
    QList<Recognized> m_shownCards;
    bool m_firstFrameDrawn = false;
    QTimer m_afterFirstFrame{this};
};

// The root of the window: theme, languages and the page stack with the home page.
class DesktopApp : public QWidget {
    Q_OBJECT
public:
    explicit DesktopApp(MidiPortService& service, QWidget* parent = nullptr);
    ~DesktopApp() override;

    PageStack* pages() const { return m_pages; }
    DesktopHomePage* homePage() const { return m_home; }

    // Closes the editor pages as Back does and runs the event loop until each has let go of its
    // device (EditorPageController::waitForClosedPages): the application's way out, after its
    // window has closed or a stop signal, which bounds it.
    void closePages(const std::function<bool()>& stopRequested = {});

protected:
    // While a page rewrites what its device stores, closing asks first.
    void closeEvent(QCloseEvent* event) override;

private:
    QCoro::Task<void> askToQuit();
    // The rewrite that the open quit question warns of has ended: nothing holds the window now.
    void quitUnasked();
    // Closes the window, once the notice showing (and any that replaces it) has gone.
    void closeAfterNotice();
    void sayWhenPortsBecomeUnusable();

    MidiPortService& m_service;
    QString m_unusableSaid; // what the service last said stands in the way of its ports
    PageStack* m_pages;
    DesktopHomePage* m_home;
    bool m_asking = false;
    QPointer<ModalDialog> m_quitQuestion;
    bool m_quitConfirmed = false;
};

// The window title for the application version: "v" and the version.
QString windowTitleFor(const QString& version);

// Titles the window, gives it the home page's fixed size, centred, and shows and focuses it.
void showMainWindow(QWidget* window, const QString& version);

} // namespace quirrel
