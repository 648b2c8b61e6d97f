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
#include <functional>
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

// How the page follows the device.
enum class PollKind {
    Global,                       // re-read the global block
    GlobalAndKeyBytes,            // and the first user bytes, decoded on their own
    GlobalThenUserOnPresetChange, // and the whole user block when the preset byte changed
};

// The constants that tell one model's page from another's.
struct EditorModel {
    QSize windowSize;
    int globalSize = 0;
    int userSize = 0;
    PollKind poll = PollKind::Global;
    int keyBytes = 0; // GlobalAndKeyBytes: how many user bytes the poll re-reads
    std::optional<PresetFile> presetFile;
    std::optional<FactoryImage> factory;
};

// The widget-free side of an editor page: connection, load, poll, writes, Save, files and
// factory reset. A model's page derives from it, owns its settings records and decodes into them.
class EditorPageController : public QObject {
    Q_OBJECT
public:
    EditorPageController(EditorModel spec, MidiPortService& ports, MidiPort port, DesktopFilterDevice row,
                         QObject* parent = nullptr);
    ~EditorPageController() override;

    // The screen this controller serves; must outlive it or be detached with setUi(nullptr).
    void setUi(EditorPageUi* ui) { m_ui = ui; }

    // Starts the load; the page calls it once it is shown.
    void start();
    // Stops everything; nothing is sent or shown afterwards.
    void dispose();

    const EditorModel& spec() const { return m_spec; }
    const DesktopFilterDevice& row() const { return m_row; }
    bool loading() const { return m_loading; }
    std::optional<QString> errorText() const { return m_errorText; }
    std::optional<int> firmwareVersion() const { return m_firmwareVersion; }
    bool busy() const { return m_busy; }
    bool pollInFlight() const { return m_pollInFlight; }
    bool disposed() const { return m_disposed; }
    UsbConnect& connection() { return m_conn; }
    MidiTransport& transport() { return m_transport; }

    // Edits: the screen has already stored the value in the cell and redrawn; these start the
    // write and report a failure with "Write failed".
    void write(int area, int address, Bytes bytes);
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

signals:
    // Raw MIDI input for the monitor, from the end of a successful load on.
    void midiInput(const quirrel::Bytes& bytes);

protected:
    virtual void decodeGlobal(const Bytes& bytes) = 0;
    virtual void decodeUser(const Bytes& bytes) = 0;
    virtual void decodeKeyBytes(const Bytes&) {}
    // The index of the unit that files and the preset poll work on.
    virtual int currentIndex() const { return 0; }
    // The raw current-preset value, for the poll that re-reads the presets when it changes.
    virtual std::int64_t presetValue() const { return 0; }

private:
    QCoro::Task<void> load();
    QCoro::Task<void> pollOnce();
    QCoro::Task<void> writeAndReport(int area, int address, Bytes bytes);
    QCoro::Task<void> saveOnce();
    QCoro::Task<void> exportOnce();
    QCoro::Task<void> importOnce();
    QCoro::Task<void> factoryResetOnce();
    QCoro::Task<void> pollKeyBytes(QPointer<EditorPageController> self);

    bool mounted() const { return !m_disposed; }
    void redraw();
    void toast(const QString& message);
    void acceptGlobal(const Bytes& bytes);
    void acceptUser(const Bytes& bytes);
    void splice(Bytes& image, int offset, const Bytes& bytes) const;
    QString unitName(int index) const;

    EditorModel m_spec;
    MidiPort m_port;
    DesktopFilterDevice m_row;
    MidiTransport m_transport;
    UsbConnect m_conn{m_transport};
    EditorPageUi* m_ui = nullptr;
    QTimer m_pollTimer;
    QMetaObject::Connection m_midiConnection;

    bool m_started = false;
    bool m_disposed = false;
    bool m_loading = true;
    std::optional<QString> m_errorText;
    std::optional<int> m_firmwareVersion;
    bool m_busy = false; // an import or factory reset runs; one at a time
    bool m_pollInFlight = false;
    std::optional<Bytes> m_lastGlobal;
    std::optional<Bytes> m_lastKeyBytes;
    // The blocks as last read or written, so a failed re-read can still show what was written.
    Bytes m_globalImage;
    Bytes m_userImage;
};

} // namespace quirrel
