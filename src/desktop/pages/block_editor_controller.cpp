/*
 * Keeps a page's picture of its device's two flash blocks, the global area and the presets (user)
 * area, in step with the device. loadModel reads both once, or, when the model gives a recordSize,
 * the global block and the current record only; pollModel then re-reads them as the model's
 * PollKind says, and reread refreshes them after an import or a factory reset. Written bytes are
 * spliced into m_globalImage and m_userImage, so a failed re-read still decodes what was written.
 * Each coroutine that uses members after a co_await takes a Guard first and returns once
 * gone(self) reports the controller destroyed.
 */
#include "desktop/pages/block_editor_controller.h"

#include "core/exception_text.h"
#include "core/files.h"

#include <QDebug>

namespace quirrel {

namespace {

const QString factoryResetBusyText = QStringLiteral("Resetting to factory…");
// Factory images are a few KiB; anything far larger is not one.
constexpr qint64 maxFactoryImageSize = 16 * 1024 * 1024;

// Clamped to the bytes held: an offset at or past the end gives nothing, and a range running over
// the end is cut, e.g. 10 bytes, offset 8, length 5 gives the last 2.
Bytes slice(const Bytes& bytes, std::size_t offset, std::size_t length)
{
    if (offset >= bytes.size())
        return {};
    const std::size_t end = std::min(bytes.size(), offset + length);
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

// The image grows with zeros to fit, e.g. a 4-byte image spliced with 5 bytes at offset 2 becomes
// 7 bytes long.
void splice(Bytes& image, long long offset, const Bytes& bytes)
{
    const std::size_t end = static_cast<std::size_t>(offset) + bytes.size();
    if (image.size() < end)
        image.resize(end, 0);
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

} // namespace

BlockEditorController::BlockEditorController(EditorModel model, MidiPortService& ports, MidiPort port,
                                             DesktopFilterDevice row, QObject* parent)
    : EditorPageController(model, ports, std::move(port), std::move(row), parent), m_model(std::move(model))
{
    // Zero-filled at the model's sizes, so splices and the fallbacks of a failed re-read always
    // have a block to work on.
    m_globalImage.assign(static_cast<std::size_t>(m_model.globalSize), 0);
    if (!perRecord())
        m_userImage.assign(static_cast<std::size_t>(m_model.userSize), 0);
    // One entry per record (userSize / recordSize), or a single one when the block is read whole.
    m_records.resize(static_cast<std::size_t>(recordCount()));
}

RecordState BlockEditorController::recordState(int index) const
{
    if (index < 0 || index >= recordCount())
        return RecordState::Absent;
    const Record& record = m_records[static_cast<std::size_t>(index)];
    // Loaded wins over Reading, so a held record being re-read keeps showing its contents.
    if (record.loaded)
        return RecordState::Loaded;
    if (record.reads > 0)
        return RecordState::Reading;
    // A failed read only shows as Failed once no other read of the record is in flight.
    return record.failed ? RecordState::Failed : RecordState::Absent;
}

bool BlockEditorController::recordBeingRead(int index) const
{
    return index >= 0 && index < recordCount() && m_records[static_cast<std::size_t>(index)].reads > 0;
}

void BlockEditorController::acceptRecord(int index, const Bytes& bytes)
{
    Record& record = m_records[static_cast<std::size_t>(index)];
    record.loaded = true;
    // A later whole read clears an earlier failure.
    record.failed = false;
    decodeRecord(index, bytes);
}

QCoro::Task<bool> BlockEditorController::loadRecord(int index)
{
    const Guard self = guard();
    if (!perRecord() || index < 0 || index >= recordCount())
        co_return false;
    // Counted before the await, so recordState reports Reading while the read is in flight.
    ++m_records[static_cast<std::size_t>(index)].reads;
    const int size = m_model.recordSize;
    // The offset is computed in long long before multiplying, e.g. record 3 of 256 bytes starts at
    // 768.
    const auto bytes = co_await connection().flashRead(memory_area::presets, static_cast<long long>(index) * size, size);
    if (gone(self))
        co_return false;
    Record& record = m_records[static_cast<std::size_t>(index)];
    --record.reads;
    // A short read counts as a failure; only exactly recordSize bytes are decoded.
    const bool whole = bytes && static_cast<int>(bytes->size()) == size;
    if (whole) {
        acceptRecord(index, *bytes);
    } else {
        record.failed = true; // a record read before keeps what it holds
        recordReadFailed(index);
    }
    co_return whole;
}

void BlockEditorController::retryRecord()
{
    retryOnce(currentIndex());
}

QCoro::Task<void> BlockEditorController::retryOnce(int index)
{
    const Guard self = guard();
    // Reading and Loaded records are left alone, so a retry never doubles a read in flight or
    // replaces one held.
    if (recordState(index) != RecordState::Failed && recordState(index) != RecordState::Absent)
        co_return;
    try {
        // Started before the redraw so the in-flight count is already raised when the screen draws
        // the record as being read.
        auto reading = loadRecord(index);
        redraw(); // the record shows as being read
        co_await reading;
    } catch (...) {
        // The record shows its failure; the next poll reads it again.
        qDebug() << "record read failed:" << currentExceptionText();
    }
    if (!gone(self))
        redraw();
}

bool BlockEditorController::mayWrite(int area, long long address) const
{
    if (!perRecord() || area != memory_area::presets)
        return true;
    // The record under the address must be held, e.g. with 128-byte records address 300 falls in
    // record 2; writes to other areas, or to a user block read whole, are always allowed.
    return address >= 0 && recordState(static_cast<int>(address / m_model.recordSize)) == RecordState::Loaded;
}

void BlockEditorController::acceptGlobal(const Bytes& bytes)
{
    m_globalImage = bytes;
    decodeGlobal(bytes);
}

void BlockEditorController::acceptUser(const Bytes& bytes)
{
    m_userImage = bytes;
    decodeUser(bytes);
}

Bytes BlockEditorController::keySlice(const Bytes& user) const
{
    // The first keyBytes bytes, or fewer when the block is shorter.
    const auto n = std::min(user.size(), static_cast<std::size_t>(m_model.keyBytes));
    return Bytes(user.begin(), user.begin() + static_cast<std::ptrdiff_t>(n));
}

QCoro::Task<std::optional<QString>> BlockEditorController::loadModel()
{
    const Guard self = guard();
    // A null result here and in the other reads means the read failed.
    const auto global = co_await connection().flashRead(memory_area::global, 0, m_model.globalSize);
    if (gone(self))
        co_return std::nullopt;
    if (perRecord()) {
        if (!global)
            co_return QStringLiteral("Failed to read device config");
        acceptGlobal(*global);
        // The baseline the first poll compares against.
        m_lastGlobal = *global;
        const bool read = co_await loadRecord(currentIndex());
        if (gone(self) || read)
            co_return std::nullopt;
        co_return QStringLiteral("Failed to read preset config");
    }
    const auto user = co_await connection().flashRead(memory_area::presets, 0, m_model.userSize);
    if (gone(self))
        co_return std::nullopt;
    // Both blocks are read before either is checked, and neither is decoded unless both came.
    if (!global || !user)
        co_return QStringLiteral("Failed to read device config");
    acceptGlobal(*global);
    acceptUser(*user);
    m_lastGlobal = *global;
    if (m_model.poll == PollKind::GlobalAndKeyBytes)
        m_lastKeyBytes = keySlice(*user);
    co_return std::nullopt;
}

// Returns whether the screen needs redrawing.
QCoro::Task<bool> BlockEditorController::pollModel()
{
    const Guard self = guard();
    const auto global = co_await connection().flashRead(memory_area::global, 0, m_model.globalSize);
    if (gone(self))
        co_return false;
    // No baseline (after writeFailed) counts as a change; a failed read never does.
    const bool changed = global && (!m_lastGlobal || !sameBytes(*m_lastGlobal, *global));
    if (m_model.poll == PollKind::GlobalAndKeyBytes) {
        // The key bytes are read even when the global read failed.
        if (changed) {
            m_lastGlobal = *global;
            acceptGlobal(*global);
        }
        const bool keysChanged = co_await pollKeyBytes();
        co_return changed || keysChanged;
    }
    if (perRecord()) {
        if (!global)
            co_return false; // tried again at the next poll
        std::optional<Bytes> changedGlobal;
        if (changed)
            changedGlobal = std::move(global);
        const bool redrawNeeded = co_await pollRecords(std::move(changedGlobal));
        co_return redrawNeeded;
    }
    if (!changed)
        co_return false;
    const std::int64_t presetBefore = presetValue();
    m_lastGlobal = *global;
    acceptGlobal(*global);
    // presetValue is sampled before and after decoding the new global block; only a change of it
    // makes this kind re-read the user block, and the poll still reports true when that read
    // fails.
    if (m_model.poll == PollKind::GlobalThenUserOnPresetChange && presetValue() != presetBefore) {
        const auto user = co_await connection().flashRead(memory_area::presets, 0, m_model.userSize);
        if (gone(self))
            co_return false;
        if (user)
            acceptUser(*user);
    }
    co_return true;
}

// Decodes the changed global block, if any, then reads the current record when the preset moved or
// its record is not held; true when something new was decoded.
QCoro::Task<bool> BlockEditorController::pollRecords(std::optional<Bytes> changedGlobal)
{
    const Guard self = guard();
    bool redrawNeeded = false;
    bool presetChanged = false;
    if (changedGlobal) {
        const std::int64_t presetBefore = presetValue();
        m_lastGlobal = *changedGlobal;
        acceptGlobal(*changedGlobal);
        presetChanged = presetValue() != presetBefore;
        redrawNeeded = true;
    }
    // A new preset is read; so is the current one where its earlier read failed.
    const int index = currentIndex();
    const RecordState state = recordState(index);
    if (presetChanged || state == RecordState::Failed || state == RecordState::Absent) {
        const bool read = co_await loadRecord(index);
        if (gone(self))
            co_return false;
        redrawNeeded = redrawNeeded || read;
    }
    co_return redrawNeeded;
}

QCoro::Task<bool> BlockEditorController::pollKeyBytes()
{
    const Guard self = guard();
    const auto keys = co_await connection().flashRead(memory_area::presets, 0, m_model.keyBytes);
    // On a failed read the baseline stays, so the next poll compares against the same bytes.
    if (gone(self) || !keys)
        co_return false;
    if (m_lastKeyBytes && sameBytes(*m_lastKeyBytes, *keys))
        co_return false;
    m_lastKeyBytes = *keys;
    // Also kept in the user image so a later fallback shows them.
    splice(m_userImage, 0, *keys);
    decodeKeyBytes(*keys);
    co_return true;
}

QCoro::Task<void> BlockEditorController::reread(std::optional<int> unit, std::vector<WrittenBytes> written)
{
    const Guard self = guard();
    if (perRecord()) {
        co_await rereadRecord(unit, std::move(written));
        co_return;
    }
    // The images take the writes first; they are what is decoded when a read below fails.
    for (const WrittenBytes& w : written)
        splice(w.area == memory_area::global ? m_globalImage : m_userImage, w.address, w.bytes);
    // After a reset, the global block too where the image covers it; after an import, the user block only.
    const bool withGlobal = !unit && m_model.factory && m_model.factory->rereadGlobal;
    std::optional<Bytes> global;
    if (withGlobal) {
        global = co_await connection().flashRead(memory_area::global, 0, m_model.globalSize);
        if (gone(self))
            co_return;
    }
    const auto user = co_await connection().flashRead(memory_area::presets, 0, m_model.userSize);
    if (gone(self))
        co_return;
    // A failed re-read still shows what was just written.
    if (withGlobal) {
        if (global)
            m_lastGlobal = *global;
        // m_lastGlobal moves only on a real read, so the next poll still compares against device
        // contents.
        acceptGlobal(global ? *global : m_globalImage);
    }
    acceptUser(user ? *user : m_userImage);
    // After a reset the key-byte baseline follows the user block just decoded.
    if (!unit && m_model.poll == PollKind::GlobalAndKeyBytes)
        m_lastKeyBytes = keySlice(m_userImage);
}

QCoro::Task<void> BlockEditorController::rereadRecord(std::optional<int> unit, std::vector<WrittenBytes> written)
{
    // Without a unit (a reset) nothing is re-read record by record.
    if (!unit)
        co_return;
    const Guard self = guard();
    const bool read = co_await loadRecord(*unit);
    if (gone(self) || read)
        co_return;
    // A failed re-read still shows the record that was just written.
    const long long base = static_cast<long long>(*unit) * m_model.recordSize;
    // Only a write covering exactly this record from its start is taken as its contents, e.g. unit
    // 2 of 128-byte records needs 128 bytes at 256.
    for (const WrittenBytes& w : written)
        if (w.area == memory_area::presets && w.address == base && static_cast<int>(w.bytes.size()) == m_model.recordSize)
            acceptRecord(*unit, w.bytes);
}

void BlockEditorController::writeFailed(int area)
{
    // The device may hold something else than the screen now: the next poll decodes its block.
    if (area == memory_area::global)
        m_lastGlobal.reset();
}

void BlockEditorController::save()
{
    saveOnce();
}

QCoro::Task<void> BlockEditorController::saveOnce()
{
    const Guard self = guard();
    bool ok = false;
    try {
        ok = co_await connection().flashSave0(memory_area::presets);
    } catch (...) {
        qDebug() << "save failed:" << currentExceptionText();
        // An exception ends in the same toast as a refused save.
        ok = false; // shown as any failed save
    }
    if (!gone(self))
        toast(ok ? QStringLiteral("Saved to device") : QStringLiteral("Save failed"));
}

void BlockEditorController::exportPreset()
{
    if (!m_model.presetFile)
        return;
    const PresetFile& file = *m_model.presetFile;
    const int k = currentIndex();
    FileExport op;
    op.title = QStringLiteral("Export ") + unitName(k);
    op.defaultName = file.defaultName(k);
    op.extension = file.extension;
    op.suffixTest = file.suffixTest;
    op.suffixAppend = file.suffixAppend;
    // The export reads the unit from the device when the content is needed.
    op.content = [this, k] { return readUnit(k); };
    op.savedNotice = [name = unitName(k)](const QString&) { return QStringLiteral("Exported ") + name; };
    runExport(std::move(op));
}

// The unit as the device holds it, not as the model shows it.
QCoro::Task<ExportContent> BlockEditorController::readUnit(int unit)
{
    // A copy, so the read does not refer into the model while suspended; the offset is unit ×
    // unitSize, and a null result makes the export show readFailedText.
    const PresetFile file = *m_model.presetFile;
    const auto bytes = co_await connection().flashRead(memory_area::presets, static_cast<long long>(unit) * file.unitSize,
                                                       file.unitSize);
    co_return ExportContent{bytes, file.readFailedText};
}

void BlockEditorController::importPreset()
{
    if (!m_model.presetFile)
        return;
    const PresetFile& file = *m_model.presetFile;
    const int k = currentIndex();
    FileImport op;
    op.title = QStringLiteral("Import into ") + unitName(k);
    op.extension = file.extension;
    op.check.sizeRule = FileSize::Exact;
    op.check.size = file.unitSize;
    // E.g. a 100-byte file, sizeUnit " B" and unitSize 128 give "File format error (100 B,
    // expected 128)".
    op.check.wrongSizeText = [file](qint64 length) {
        return QStringLiteral("File format error (%1%2, expected %3)").arg(length).arg(file.sizeUnit).arg(file.unitSize);
    };
    op.whileBusy = WhileBusy::RefuseWithNotice;
    op.rewritesDevice = true;
    op.apply = [this, k](Bytes bytes) { return writeUnit(k, std::move(bytes)); };
    runImport(std::move(op));
}

QCoro::Task<void> BlockEditorController::writeUnit(int unit, Bytes bytes)
{
    const Guard self = guard();
    // Addressed by the preset file's unit size, not by recordSize.
    const long long address = static_cast<long long>(unit) * m_model.presetFile->unitSize;
    const bool ok = co_await connection().flashWrite(memory_area::presets, address, bytes);
    if (gone(self))
        co_return;
    if (!ok) {
        toast(QStringLiteral("Import failed"));
        co_return;
    }
    std::vector<WrittenBytes> written(1);
    written[0] = WrittenBytes{memory_area::presets, address, std::move(bytes)};
    // With a unit, only the user block (or that record) is re-read.
    co_await reread(unit, std::move(written));
    if (gone(self))
        co_return;
    redraw();
    toast(QStringLiteral("Imported into ") + unitName(unit));
}

void BlockEditorController::factoryReset()
{
    // Busy is checked here and again after the dialog, since another operation may start while it
    // waits.
    if (m_model.factory && ui() && !refuseWhileBusy())
        factoryResetOnce();
}

QCoro::Task<void> BlockEditorController::factoryResetOnce()
{
    const Guard self = guard();
    try {
        const FactoryImage factory = *m_model.factory;
        const auto answer = co_await ui()->confirm(QStringLiteral("Revert to factory settings?"), factory.dialogText,
                                                   QStringLiteral("Cancel"), QStringLiteral("Reset"));
        // A dismissed dialog (no true answer) cancels.
        if (gone(self) || answer != true || refuseWhileBusy())
            co_return;
        // Held until the coroutine returns, so the page counts as rewriting its device throughout.
        const BusyHold hold = holdRewrite(factoryResetBusyText);
        // A missing image counts as an empty one, so the user is told it is invalid.
        const FileContents asset = readFileCapped(factory.asset, maxFactoryImageSize);
        const Bytes image = asset.status == FileReadStatus::Ok ? asset.bytes : Bytes{};
        const int size = static_cast<int>(image.size());
        // E.g. requiredSize 4096 and a 4100-byte image fails an exact check but passes an at-least
        // check.
        if (factory.exactSize ? size != factory.requiredSize : size < factory.requiredSize) {
            toast(QStringLiteral("Factory data invalid (%1 bytes)").arg(size));
            co_return;
        }
        bool allOk = true;
        std::vector<WrittenBytes> written;
        for (const FactoryWrite& step : factory.writes) {
            // Ends the loop; a failed write without this flag lets later writes run, though the
            // reset still counts as failed.
            if (step.onlyAfterSuccess && !allOk)
                break;
            const Bytes bytes = step.fixedBytes.empty()
                ? slice(image, static_cast<std::size_t>(step.imageOffset), static_cast<std::size_t>(step.length))
                : step.fixedBytes;
            // Each write starts at address 0 of its area; only writes that succeeded are recorded
            // for the re-read.
            const bool ok = co_await connection().flashWrite(step.area, 0, bytes);
            if (gone(self))
                co_return;
            allOk = allOk && ok;
            if (ok)
                written.push_back({step.area, 0, bytes});
        }
        if (!allOk) {
            toast(QStringLiteral("Factory reset failed"));
            co_return;
        }
        // No unit marks this as a reset, so reread may re-read the global block too.
        co_await reread(std::nullopt, std::move(written));
        if (gone(self))
            co_return;
        redraw();
        toast(QStringLiteral("Factory restored. Click Save to make it persistent."));
    } catch (...) {
        if (!gone(self))
            toast(QStringLiteral("Factory reset failed: ") + currentExceptionText());
    }
}

} // namespace quirrel
