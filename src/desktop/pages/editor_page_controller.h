#pragma once

#include "core/bytes.h"
#include "core/data/addr_data.h"
#include "core/usb/midi_port_service.h"
#include "core/usb/midi_transport.h"
#include "core/usb/usb_connect.h"
#include "desktop/filter_device_map.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace quirrel {

// What a page's controller asks of its screen: dialogs, notices and the redraw. The page view
// implements it; tests give a scripted one.
class EditorPageUi {
public:
    virtual ~EditorPageUi() = default;

    // Re-apply the controller's state to the widgets.
    virtual void rebuild() = 0;
    virtual void toast(const QString& message) = 0;
    // The firmware check after identify; true when the page must stop loading.
    virtual QCoro::Task<bool> checkFirmware(std::optional<int> version, QString deviceKey) = 0;
    // The answer of a two-button dialog; none when it was dismissed.
    virtual QCoro::Task<std::optional<bool>> confirm(QString title, QString text, QString cancelText,
                                                     QString confirmText) = 0;
    // File dialogs: the chosen path, none when cancelled; an empty extension lets any file be chosen.
    virtual QCoro::Task<std::optional<QString>> chooseSaveFile(QString title, QString defaultName,
                                                               QString extension) = 0;
    virtual QCoro::Task<std::optional<QString>> chooseOpenFile(QString title, QString extension) = 0;
};

// One unit of the user block exchanged as a file (a preset, or a mixer mode).
struct PresetFile {
    int unitSize = 0;
    QString extension;    // the file filter's entry, e.g. "brx"
    QString suffixTest;   // lower-case ending that counts as present, e.g. ".brxii"
    QString suffixAppend; // appended when it is missing, e.g. ".brxII"
    std::function<QString(int index)> defaultName;
    std::function<QString(int index)> unitName; // "Preset 3", "preset 3", "DAW Mode"
    QString readFailedText;                     // "Export failed: could not read config"
    QString sizeUnit;                           // " B" or " bytes" in the format error
};

// One write of a factory reset: a range of the image, or fixed bytes.
struct FactoryWrite {
    int area = 0;
    int imageOffset = 0;
    int length = 0;
    Bytes fixedBytes;          // written instead of the image range when not empty
    bool onlyAfterSuccess = false; // skipped (and the reset failed) when an earlier write failed
};

struct FactoryImage {
    QString asset;       // Qt resource path of the image
    int requiredSize = 0;
    bool exactSize = false; // else "at least"
    QString dialogText;
    std::vector<FactoryWrite> writes;
    bool rereadGlobal = false; // the user block is always re-read after a reset
};

// What the page shares, whatever shape its device has: its window and the files and factory
// image its menu works with.
struct EditorPageSetup {
    QSize windowSize;
    std::optional<PresetFile> presetFile;
    std::optional<FactoryImage> factory;
};

// Bytes that an import or a factory reset wrote, so a re-read that fails can still show them.
struct WrittenBytes {
    int area = 0;
    long long address = 0;
    Bytes bytes;
};

// The widget-free side of an editor page: the life cycle every model shares (connect, identify,
// the firmware check, the loading and failed states, the poll and its skip rules, busy holds,
// writes and their notices, Save, preset files, factory reset, closing). How a model is read is
// left to three hooks: loadModel, pollModel and reread. Each hook checks a guard (guard() taken
// before the wait, gone() after it) after every wait before touching the page.
class EditorPageController : public QObject {
    Q_OBJECT
public:
    EditorPageController(EditorPageSetup setup, MidiPortService& ports, MidiPort port, DesktopFilterDevice row,
                         QObject* parent = nullptr);
    ~EditorPageController() override;

    // The screen this controller serves; must outlive it or be detached with setUi(nullptr).
    void setUi(EditorPageUi* ui) { m_ui = ui; }

    // Starts the load; the page calls it once it is shown.
    void start();
    // Stops everything: runs the farewell hook (while the page is whole), lets the writes it made
    // reach the device (for at most timing().farewell), and closes the transport. Nothing is
    // shown afterwards.
    void dispose();

    const EditorPageSetup& setup() const { return m_setup; }
    const DesktopFilterDevice& row() const { return m_row; }
    bool loading() const { return m_loading; }
    std::optional<QString> errorText() const { return m_errorText; }
    std::optional<int> firmwareVersion() const { return m_firmwareVersion; }
    bool pollInFlight() const { return m_pollInFlight; }
    bool disposed() const { return m_disposed; }
    UsbConnect& connection() { return m_link->conn; }
    MidiTransport& transport() { return m_link->transport; }

    // Holds the page busy while it lives: polls are skipped, and an import or a reset is refused.
    // Holds are counted; the busy text of the latest hold that has one is shown over the page.
    class BusyHold {
    public:
        BusyHold(BusyHold&& other) noexcept;
        BusyHold& operator=(BusyHold&&) = delete;
        ~BusyHold();

    private:
        friend class EditorPageController;
        BusyHold(EditorPageController* page, int id) : m_page(page), m_id(id) {}
        QPointer<EditorPageController> m_page;
        int m_id = 0;
    };
    [[nodiscard]] BusyHold holdBusy(std::optional<QString> text = std::nullopt);
    // The hold of a sequence that rewrites what the device stores (an image import, a restore, a
    // factory reset): stopped half-way it would leave the device part written, so the page may
    // not be left by Back while it lives, and closing the window asks first.
    [[nodiscard]] BusyHold holdRewrite(QString text);
    bool busy() const { return !m_holds.empty(); }
    std::optional<QString> busyText() const;
    bool rewritingDevice() const;

    // Writes. write() starts one and returns at once; checkedWrite() is the same write as an
    // awaitable, answering whether it worked. Both show "Write failed" when it did not (while the
    // page is shown). The write counter is raised when a write is issued, so a poll can drop a
    // read that a write overlapped.
    void write(int area, long long address, Bytes bytes);
    QCoro::Task<bool> checkedWrite(int area, long long address, Bytes bytes);
    // A write that nobody waits for and whose failure shows nothing (a device's refresh byte
    // after an edit).
    void writeQuietly(int area, long long address, Bytes bytes);
    // The same quiet write as an awaitable, answering whether it worked (an operation that gives
    // its own failure text).
    QCoro::Task<bool> quietWrite(int area, long long address, Bytes bytes);
    std::uint64_t writeCount() const { return m_writeCount; }
    void wGlob8(const AddrBaseData& cell);
    void wGlob16(const AddrUnsigned16Data& cell);
    void wUsr8(const AddrBaseData& cell);
    // Stores a new SysEx message in a record (count at the length cell, the rest of the model's
    // buffer zeroed) and writes the count and the bytes.
    void writeSys(AddrBaseData& lengthCell, std::span<std::uint8_t> modelBytes, const Bytes& bytes);

    // Redraws the screen (after an edit has changed a cell or a selection).
    void changed();

    // App-bar actions. Each runs on its own; nothing waits for them.
    void save();
    void menuAction(const QString& value);
    void exportPreset();
    void importPreset();
    void factoryReset();
    // One poll; the timer calls it every period.
    void poll();

    // The index of the unit that files work on.
    virtual int currentIndex() const { return 0; }

    // Whether the app bar's Save and menu can be used now.
    virtual bool saveAllowed() const { return !m_loading; }
    virtual bool menuAllowed() const { return !m_loading; }

signals:
    // Raw MIDI input for the monitor, from the end of a successful load on.
    void midiInput(const quirrel::Bytes& bytes);

protected:
    using Guard = QPointer<EditorPageController>;
    Guard guard() { return Guard(this); }
    // True when the page is gone or closed: every operation stops silently then.
    static bool gone(const Guard& page) { return !page || page->disposed(); }

    // Reads the model after identify and decodes it; an error text ends the load failed.
    virtual QCoro::Task<std::optional<QString>> loadModel() = 0;
    // One poll read; true when the model changed and the screen is to be redrawn.
    virtual QCoro::Task<bool> pollModel() = 0;
    // Re-reads and decodes what an import into `unit` (none: a factory reset) wrote; where the
    // read fails the written bytes are shown.
    virtual QCoro::Task<void> reread(std::optional<int> unit, std::vector<WrittenBytes> written) = 0;
    // Runs in dispose before the transport closes; the writes it starts are delivered.
    virtual void farewell() {}
    // A write of this area failed: what the page remembers of the device may be wrong now.
    virtual void writeFailed(int /*area*/) {}
    // A write of this area worked.
    virtual void writeSucceeded(int /*area*/) {}
    // False for an address the page does not hold as the device does (a record not read yet):
    // a write there would put placeholder values into the device, so none is sent.
    virtual bool mayWrite(int /*area*/, long long /*address*/) const { return true; }

    void redraw();
    void toast(const QString& message);
    // Shows the loading state again while a model operation replaces what the page shows (a
    // preset change); the poll is skipped meanwhile.
    void showLoading(bool on);
    // The screen's dialogs; null when none is attached.
    EditorPageUi* ui() const { return mounted() ? m_ui : nullptr; }

private:
    // The transport and its commands, shared with the writes still waiting, so the writes that
    // dispose lets finish keep their transport when the page is deleted.
    struct Link {
        explicit Link(MidiPortService& ports) : transport(ports) {}
        MidiTransport transport;
        UsbConnect conn{transport};
    };

    QCoro::Task<void> load();
    QCoro::Task<void> pollOnce();
    QCoro::Task<void> writeAndForget(int area, long long address, Bytes bytes);
    QCoro::Task<void> writeQuietlyOnce(int area, long long address, Bytes bytes);
    QCoro::Task<void> saveOnce();
    QCoro::Task<void> exportOnce();
    QCoro::Task<void> importOnce();
    QCoro::Task<void> factoryResetOnce();

    bool mounted() const { return !m_disposed; }
    bool refuseWhileBusy();
    BusyHold addHold(std::optional<QString> text, bool rewrite);
    void releaseHold(int id);
    QString unitName(int index) const;

    EditorPageSetup m_setup;
    MidiPort m_port;
    DesktopFilterDevice m_row;
    std::shared_ptr<Link> m_link;
    EditorPageUi* m_ui = nullptr;
    QTimer m_pollTimer;
    QMetaObject::Connection m_midiConnection;

    bool m_started = false;
    bool m_disposed = false;
    bool m_loading = true;
    std::optional<QString> m_errorText;
    std::optional<int> m_firmwareVersion;
    bool m_pollInFlight = false;
    std::uint64_t m_writeCount = 0;
    struct Hold {
        int id = 0;
        std::optional<QString> text;
        bool rewrite = false;
    };
    std::vector<Hold> m_holds;
    int m_nextHoldId = 1;
};

} // namespace quirrel
