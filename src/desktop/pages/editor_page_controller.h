#pragma once

#include "core/bytes.h"
#include "core/data/addr_data.h"
#include "core/devices/pad_calibration_data.h"
#include "core/files.h"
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

// What the page shares, whatever shape its device has.
struct EditorPageSetup {
    QSize windowSize;
    // The model's pad calibration profile; none: the model has no pad calibration.
    std::optional<PadCalibrationConfig> calibration;
};

// What an export saves: the bytes, or the notice that refuses the export.
struct ExportContent {
    std::optional<Bytes> bytes;
    QString refusal;
};

// What busy does to a file operation asked for while the page is busy.
enum class WhileBusy {
    Proceed,          // nothing
    RefuseSilently,   // it does not start, nor go on after its dialog
    RefuseWithNotice, // the same, saying "Another import or reset is still running"
    HoldFromStart,    // it holds the page busy from before its dialog
};

// One export of a page's table of file operations. The core runs it: content (the page's bytes
// or a refusal), the save dialog, the suffix, the whole-file write and the notices; a write that
// fails says "Export failed: " and why.
struct FileExport {
    QString title;
    QString defaultName;
    QString extension;    // the dialog's filter, without the dot; empty: any file
    QString suffixTest;   // lower-case ending that counts as present; empty: the path as chosen
    QString suffixAppend; // appended when it is missing
    std::optional<QString> busyText; // holds the page busy from the content to the write
    std::function<QCoro::Task<ExportContent>()> content;
    std::function<QString(const QString& path)> savedNotice;
};

// One import of a page's table of file operations. The core runs it: the busy rule, the open
// dialog, the name and size checks, the read (a file that cannot be read says "Import failed: "
// and why), then, holding the page busy, apply with the bytes read.
struct FileImport {
    QString title;
    QString extension; // the dialog's filter, without the dot; empty: any file
    FileCheck check;
    WhileBusy whileBusy = WhileBusy::RefuseSilently;
    bool holdsBusy = true;   // holds the page busy while apply runs
    // Apply rewrites what the device stores in more than one write: its hold is a rewrite hold
    // (holdRewrite, with busyText, else "Importing…"), so the page is not left half-way.
    bool rewritesDevice = false;
    std::optional<QString> busyText;
    std::function<QCoro::Task<void>(Bytes bytes)> apply;
};

// Bytes that an import or a factory reset wrote, so a re-read that fails can still show them.
struct WrittenBytes {
    int area = 0;
    long long address = 0;
    Bytes bytes;
};

// The widget-free side of an editor page: the life cycle every model shares (connect, identify,
// the firmware check, the loading and failed states, the poll and its skip rules, busy holds,
// writes and their notices, file operations, closing). How a model is read is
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
    // Stops everything: runs the farewell hook (while the page is whole), lets every write already
    // started, the farewell's too, and the rest of every edit still writing (sendEdit) reach the
    // device and be answered (each within its own time-out), and closes the transport. Nothing is
    // shown on the page afterwards; a write of the closed page that does not work is said by the
    // closed-page notice.
    void dispose();
    // Runs the event loop, asleep between events, until every closed page has let go of its
    // device: its last writes (a farewell, the rest of an edit) sent in order and answered, or
    // given up at the first the device leaves unanswered. The application calls it on its way
    // out, once its pages are closed, so those writes are not cut off with the port service.
    // Once stopRequested (a stop signal: nobody may wait, before the wait or during it), the wait
    // ends within timing().stopWait (its timer, a child of the application named "stopBound"),
    // and what was not sent by then is logged and sends nothing more; but a farewell whose undone
    // write may have reached the device still goes, the wait going on for one write's time-out.
    static void waitForClosedPages(const std::function<bool()>& stopRequested = {});
    // Where a write that did not work is said once its page is closed (the application's window);
    // the debug log says it too.
    static void setClosedPageNotice(std::function<void(const QString&)> notice);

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

    // Writes. A write is counted when it is issued, so a poll can drop a read that a write
    // overlapped. One that mayWrite() refuses, or one issued once the page is closed, is not sent,
    // not counted and shows nothing. Once the device has answered, writeSucceeded() or
    // writeFailed() runs (while the page is shown).
    //
    // Waits for the device's answer and returns whether the write worked; shows nothing when it
    // did not: the caller tells the user (showWriteFailed()) or keeps the failure silent.
    QCoro::Task<bool> writeReturningResult(int area, long long address, Bytes bytes);
    // Starts the write and returns at once; shows "Write failed" when it does not work (while the
    // page is shown).
    void startWriteShowingFailure(int area, long long address, Bytes bytes);
    std::uint64_t writeCount() const { return m_writeCount; }
    void wGlob8(const AddrBaseData& cell);
    void wGlob16(const AddrUnsigned16Data& cell);
    void wUsr8(const AddrBaseData& cell);
    // Stores a new SysEx message in a record (count at the length cell, the rest of the model's
    // buffer zeroed) and writes the count and the bytes.
    void writeSys(AddrBaseData& lengthCell, std::span<std::uint8_t> modelBytes, const Bytes& bytes);

    // The pad calibration of the model's profile (setup().calibration).
    //
    // Reads the levels of the profile's pads; none when the read failed or came short (or there
    // is no profile, or the page is closed). Shows nothing.
    QCoro::Task<std::optional<std::vector<int>>> readCalibrationLevels();
    // Writes one pad's level and commits the calibration area, holding the page as a rewrite
    // until both are answered; true when both worked. A failure of either shows "Write failed";
    // nothing is retried. A pad or level outside the profile writes nothing and gives false.
    QCoro::Task<bool> writeCalibrationLevel(int pad, int level);

    // Redraws the screen (after an edit has changed a cell or a selection).
    void changed();

    // One poll; the timer calls it every period.
    void poll();

    // The index of the unit that files work on.
    virtual int currentIndex() const { return 0; }

    // Runs one file operation of the page's table; nothing waits for it.
    void runExport(FileExport op);
    void runImport(FileImport op);

    // Whether the app bar's Save and menu can be used now.
    virtual bool saveAllowed() const { return !m_loading; }
    virtual bool menuAllowed() const { return !m_loading; }

signals:
    // Raw MIDI input for the monitor, from the end of a successful load on.
    void midiInput(const quirrel::Bytes& bytes);

private:
    struct Link;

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
    // True while a file operation that refuses when busy may not start (the page busy).
    virtual bool fileOperationsBlocked() const { return busy(); }
    // Runs in dispose before the transport closes; the writes it starts are delivered.
    virtual void farewell() {}
    // A write of this area failed: what the page remembers of the device may be wrong now.
    virtual void writeFailed(int /*area*/) {}
    // A write of this area worked.
    virtual void writeSucceeded(int /*area*/) {}
    // False for an address the page does not hold as the device does (a record not read yet):
    // a write there would put placeholder values into the device, so none is sent.
    virtual bool mayWrite(int /*area*/, long long /*address*/) const { return true; }

    // Runs long work a part at a time, the event loop turning between the parts so the window
    // repaints: work.step(perTurn) does the next part, until work.done(). False when the page
    // ended between two parts; nothing more is done then. The work must outlive the wait.
    template <class Work, class Count>
    QCoro::Task<bool> inSteps(Work& work, Count perTurn)
    {
        return stepUntilDone([&work, perTurn] {
            work.step(perTurn);
            return work.done();
        });
    }

    // One write of an edit that takes more than one (a value and the refresh that follows it, a
    // record and its buffers), given as data so the edit can go on without the page.
    struct EditWrite {
        int area = 0;
        long long address = 0;
        Bytes bytes;
        bool failureSaid = true; // "Write failed" when it does not work
        bool needed = false;     // the writes after it go only when it worked
    };
    // Sends the edit's writes one after another, each once the one before is answered, and gives
    // whether each worked (false for one not sent). Begun, an edit runs to its end: once the page
    // closes, the rest of its writes still reach the device, each within its own time-out, and
    // its port stays open until then. While the page is shown a write goes as
    // writeReturningResult's does (failureSaid: as startWriteShowingFailure's); once it is gone,
    // straight to the device, its failure said by the closed-page notice. Nothing of the page is
    // touched once it is gone. An edit begun on a closed page writes nothing.
    QCoro::Task<std::vector<bool>> sendEdit(std::vector<EditWrite> writes);

    void redraw();
    void toast(const QString& message);
    // The notice of a write that did not work.
    void showWriteFailed();
    // Shows "Another import or reset is still running" when the page is busy; true then.
    bool refuseWhileBusy();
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
        int editsOpen = 0;    // sendEdit runs not ended
        bool closing = false; // the page has been disposed
        // A stop's bound has passed: nothing more is sent; a write still unanswered then was not
        // answered in time.
        bool stopped = false;
        bool farewellGoing = false; // sent after the bound all the same
    };
    // Counts one edit while it lives; the last to end lets a closed page's port go.
    class OpenEdit {
    public:
        explicit OpenEdit(std::shared_ptr<Link> link);
        OpenEdit(const OpenEdit&) = delete;
        OpenEdit& operator=(const OpenEdit&) = delete;
        ~OpenEdit();

    private:
        std::shared_ptr<Link> m_link;
    };

    QCoro::Task<void> load();
    QCoro::Task<void> pollOnce();
    QCoro::Task<bool> sendWrite(int area, long long address, Bytes bytes, bool showFailure);
    QCoro::Task<void> exportOnce(FileExport op);
    QCoro::Task<void> importOnce(FileImport op);
    // Calls step, a turn of the event loop apart, until it returns true or the page ends.
    QCoro::Task<bool> stepUntilDone(std::function<bool()> step);
    bool refusedWhileBusy(WhileBusy rule);

    bool mounted() const { return !m_disposed; }
    void sayConnectionCut();
    // The links of closed pages that still hold their ports for their last writes.
    static std::vector<std::shared_ptr<Link>>& closingLinks();
    static void keepUntilDisconnected(std::shared_ptr<Link> link);
    static void closeWhenAnswered(Link& link);
    // At a stop's bound: what the link has not sent yet is not sent, but a farewell whose undone
    // write may have reached the device; logged.
    static void stopUnsent(Link& link);
    static bool farewellsGoing();
    // The page's part in a write (mayWrite, the count, the hooks, the notice) while it is shown;
    // none of it once it is gone.
    static QCoro::Task<UsbConnect::WriteEnd> writeFor(Guard page, std::shared_ptr<Link> link, EditWrite write);
    static QCoro::Task<std::vector<bool>> runEdit(Guard page, std::shared_ptr<Link> link,
                                                  std::vector<EditWrite> writes);
    static QCoro::Task<UsbConnect::WriteEnd> writeOn(std::shared_ptr<Link> link, int area, long long address,
                                                     Bytes bytes);
    BusyHold addHold(std::optional<QString> text, bool rewrite);
    void releaseHold(int id);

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
