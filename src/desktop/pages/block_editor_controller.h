#pragma once

#include "desktop/pages/editor_page_controller.h"

namespace quirrel {

// How a page whose device holds a global block and a user block follows the device.
enum class PollKind {
    Global,                       // re-read the global block
    GlobalAndKeyBytes,            // and the first user bytes, decoded on their own
    GlobalThenUserOnPresetChange, // and the whole user block when the preset byte changed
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

// The constants of a page with a global block at area 4 and a user block at area 5, and the
// preset file and factory image its menu works with.
struct EditorModel : EditorPageSetup {
    std::optional<PresetFile> presetFile;
    std::optional<FactoryImage> factory;
    int globalSize = 0;
    int userSize = 0;
    PollKind poll = PollKind::Global;
    int keyBytes = 0; // GlobalAndKeyBytes: how many user bytes the poll re-reads
    // Where the user block is too large to read whole: the size of its records. The load then
    // reads the current record only, a preset change reads the new one, and an import re-reads
    // its record. 0: the block is read whole.
    int recordSize = 0;
};

// How far a record of a user block read per record is: shown, still being read, or not readable.
enum class RecordState { Absent, Reading, Failed, Loaded };

// The editor life cycle over the two blocks: the load reads both, the poll follows them as the
// model says, an import or a reset re-reads the user block (and the global block where the
// factory image says so). A model's page derives from it and decodes into its records.
class BlockEditorController : public EditorPageController {
    Q_OBJECT
public:
    BlockEditorController(EditorModel model, MidiPortService& ports, MidiPort port, DesktopFilterDevice row,
                          QObject* parent = nullptr);

    const EditorModel& model() const { return m_model; }

    // App-bar actions. Each runs on its own; nothing waits for them. Save commits the user block;
    // the preset file's export and import work on the unit currentIndex() names.
    void save();
    void exportPreset();
    void importPreset();
    void factoryReset();

    // Records read per record only; a block read whole counts as one loaded record.
    RecordState recordState(int index) const;
    // A read of the record is in flight (a first read, or a re-read of one held).
    bool recordBeingRead(int index) const;
    // Reads record index and decodes it when it came whole; true when it did.
    QCoro::Task<bool> loadRecord(int index);
    // Reads the current record again after a failed read; the screen shows it reading meanwhile.
    void retryRecord();

protected:
    virtual void decodeGlobal(const Bytes& bytes) = 0;
    virtual void decodeUser(const Bytes& bytes) = 0;
    virtual void decodeKeyBytes(const Bytes&) {}
    // A record of a user block read per record.
    virtual void decodeRecord(int, const Bytes&) {}
    // A read of that record came back short or not at all.
    virtual void recordReadFailed(int) {}
    // The raw current-preset value, for the poll that re-reads the presets when it changes.
    virtual std::int64_t presetValue() const { return 0; }

    QCoro::Task<std::optional<QString>> loadModel() override;
    QCoro::Task<bool> pollModel() override;
    QCoro::Task<void> reread(std::optional<int> unit, std::vector<WrittenBytes> written) override;
    void writeFailed(int area) override;
    bool mayWrite(int area, long long address) const override;

private:
    QCoro::Task<void> saveOnce();
    QCoro::Task<ExportContent> readUnit(int unit);
    QCoro::Task<void> writeUnit(int unit, Bytes bytes);
    QCoro::Task<void> factoryResetOnce();
    QString unitName(int index) const { return m_model.presetFile->unitName(index); }
    QCoro::Task<bool> pollKeyBytes();
    QCoro::Task<void> retryOnce(int index);
    QCoro::Task<bool> pollRecords(std::optional<Bytes> changedGlobal);
    QCoro::Task<void> rereadRecord(std::optional<int> unit, std::vector<WrittenBytes> written);
    bool perRecord() const { return m_model.recordSize > 0; }
    int recordCount() const { return perRecord() ? m_model.userSize / m_model.recordSize : 1; }
    void acceptRecord(int index, const Bytes& bytes);
    void acceptGlobal(const Bytes& bytes);
    void acceptUser(const Bytes& bytes);
    Bytes keySlice(const Bytes& user) const;

    EditorModel m_model;
    std::optional<Bytes> m_lastGlobal;
    std::optional<Bytes> m_lastKeyBytes;
    // The blocks as last read or written, so a failed re-read can still show what was written.
    Bytes m_globalImage;
    Bytes m_userImage;
    struct Record {
        bool loaded = false;
        bool failed = false;
        int reads = 0; // reads in flight
    };
    std::vector<Record> m_records;
};

} // namespace quirrel
