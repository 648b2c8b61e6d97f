#include "desktop/pages/dovrel/dovrel_page_controller.h"

#include "core/devices/dovrel/dovrel_pattern.h"
#include "core/devices/dovrel/dovrel_seq_edits.h"
#include "core/devices/dovrel/smf.h"
#include "core/exception_text.h"
#include "core/files.h"
#include "core/usb/midi_messages.h"
#include "desktop/pages/dovrel/dovrel_pattern_exchange.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <utility>

namespace quirrel {

EditorModel dovrelModel()
{
    EditorModel model;
    model.windowSize = {1500, 880};
    model.globalSize = DovrelLayout::globalSize;
    model.userSize = DovrelLayout::userSize;
    model.recordSize = DovrelLayout::presetSize;
    model.calibration = pad_profiles::DOVREL;
    model.poll = PollKind::GlobalThenUserOnPresetChange;
    model.presetFile = PresetFile{
        DovrelLayout::presetSize,
        QStringLiteral("dovrel"),
        QStringLiteral(".dovrel"),
        QStringLiteral(".dovrel"),
        [](int k) { return QStringLiteral("dovrel-preset%1.dovrel").arg(k + 1); },
        [](int k) { return QStringLiteral("Preset %1").arg(k + 1); },
        QStringLiteral("Export failed: could not read config"),
        QStringLiteral(" B"),
    };
    return model;
}

DovrelPageController::DovrelPageController(MidiPortService& ports, MidiPort port, DesktopFilterDevice row,
                                           QObject* parent)
    : BlockEditorController(dovrelModel(), ports, std::move(port), std::move(row), parent)
    , patchFolder(QCoreApplication::applicationDirPath() + QStringLiteral("/assets/rom1b"))
{
    // Connected before any monitor, so a packet's sequencer edits are applied before its lines show.
    connect(this, &EditorPageController::midiInput, this, &DovrelPageController::onMidi);
}

void DovrelPageController::selectSection(int index)
{
    if (index == m_section || index < 0 || index >= dovrel_section::count)
        return;
    if (m_section == dovrel_section::sequencer)
        setSeqSoft(0);
    else if (index == dovrel_section::sequencer)
        setSeqSoft(1);
    m_section = index;
    changed();
}

void DovrelPageController::setSeqSoft(int value)
{
    if (loading())
        return;
    glob.seqSoft.value = value;
    wGlob8(glob.seqSoft);
}

void DovrelPageController::choosePreset(int index)
{
    glob.preset.value = index;
    changed();
    wGlob8(glob.preset);
    readChosenPreset(index);
}

QCoro::Task<void> DovrelPageController::readChosenPreset(int index)
{
    const Guard self = guard();
    bool read = false;
    try {
        auto reading = loadRecord(index);
        redraw(); // a record not held yet shows as being read
        read = co_await reading;
    } catch (...) {
        qDebug() << "preset read failed:" << currentExceptionText();
    }
    // A failed read leaves the record as it was; one never read shows its failure, and the next
    // poll reads it again.
    if (!gone(self) && (read || recordState(index) != RecordState::Loaded))
        redraw();
}

DovrelSelection& DovrelPageController::selection(DovrelGroup group)
{
    switch (group) {
    case DovrelGroup::knobs:
        return m_knobSel;
    case DovrelGroup::pads:
        return m_padSel;
    case DovrelGroup::faders:
        break;
    }
    return m_faderSel;
}

void DovrelPageController::selectControl(DovrelGroup group, int index, SelectModifiers modifiers)
{
    multiSelect(selection(group), index, modifiers);
    changed();
}

void DovrelPageController::chooseBank(DovrelGroup group, int bank)
{
    setBank(glob, group, bank);
    wGlob8(bankCell(glob, group));
    changed();
}

void DovrelPageController::sendUserWrites(const std::vector<DovrelByteWrite>& writes)
{
    for (const DovrelByteWrite& w : writes)
        startWriteShowingFailure(memory_area::presets, w.addr, Bytes{w.byte});
}

void DovrelPageController::setPadColour(std::uint32_t argb)
{
    sendUserWrites(colourWrites(m_padSel, preset().pads, argb));
    changed();
}

void DovrelPageController::wPadSys(const Bytes& bytes)
{
    for (int index : m_padSel.members) {
        if (index < 0 || index >= DovrelLayout::padCount)
            continue;
        DovrelPad& pad = preset().pads[static_cast<std::size_t>(index)];
        writeSys(pad.sys.length, pad.sys.bytes, bytes);
    }
    changed();
}

using namespace dovrel_pattern;

namespace {

// Far above any patch or pattern file; a larger file is not read into memory.
constexpr qint64 patchSizeCap = 16 * 1024 * 1024;
// MIDI file events read, and notes imported, in one turn of the event loop: some milliseconds' work.
constexpr std::size_t smfEventsPerTurn = std::size_t{1} << 15;
constexpr std::size_t smfNotesPerTurn = std::size_t{1} << 15;
// Bytes of a .syx file checked in one turn of the event loop before it is sent: some milliseconds.
constexpr std::size_t wireBytesPerTurn = std::size_t{1} << 20;

// An import of a whole file of at most the cap, refused silently while the page is busy.
FileImport cappedImport(QString title, QString extension)
{
    FileImport op;
    op.title = std::move(title);
    op.extension = std::move(extension);
    op.check.sizeRule = FileSize::AtMost;
    op.check.size = patchSizeCap;
    op.check.wrongSizeText = [](qint64) { return QStringLiteral("Import failed: the file is larger than 16 MiB"); };
    return op;
}

QCoro::Task<ExportContent> readyContent(Bytes bytes)
{
    co_return ExportContent{std::move(bytes), {}};
}

} // namespace

void DovrelPageController::ensurePattern()
{
    if (recordState(patternIndex()) == RecordState::Absent)
        readPattern(patternIndex());
}

void DovrelPageController::retryPattern()
{
    if (recordState(patternIndex()) == RecordState::Failed)
        readPattern(patternIndex());
}

QCoro::Task<void> DovrelPageController::readPattern(int index)
{
    const Guard self = guard();
    try {
        auto reading = loadRecord(index);
        redraw(); // shown as being read
        co_await reading;
    } catch (...) {
        // The record shows its failure and can be read again.
        qDebug() << "pattern read failed:" << currentExceptionText();
    }
    if (!gone(self))
        redraw();
}

void DovrelPageController::choosePattern(int index)
{
    glob.seq.pattern.value = index;
    wGlob8(glob.seq.pattern);
    changed();
    const RecordState state = recordState(patternIndex());
    if (state == RecordState::Absent || state == RecordState::Failed)
        readPattern(patternIndex());
}

void DovrelPageController::setDrumTrack(int track)
{
    glob.drumTrack.value = track;
    changed();
    if (!loading())
        wGlob8(glob.drumTrack);
}

void DovrelPageController::tapDrum(int track, int step)
{
    if (track < 0 || track >= DovrelLayout::drumCount || step < 0 || step >= DovrelLayout::stepCount)
        return;
    AddrUnsigned8Data& cell = pattern().drums[static_cast<std::size_t>(track)].steps[static_cast<std::size_t>(step)];
    cell.value = drumTapValue(cell.value);
    changed();
    wUsr8(cell);
}

void DovrelPageController::tapKey(int row, int step)
{
    if (row < 0 || row >= DovrelLayout::keyStepSize || step < 0 || step >= DovrelLayout::keyStepCount)
        return;
    AddrUnsigned8Data& cell = pattern().keySteps[static_cast<std::size_t>(step)].rows[static_cast<std::size_t>(row)];
    cell.value = keyTapValue(cell.value);
    changed();
    wUsr8(cell);
}

void DovrelPageController::clearLiveBuffer()
{
    if (!refuseWhileBusy())
        clearLiveOnce();
}

QCoro::Task<void> DovrelPageController::clearLiveOnce()
{
    const Guard self = guard();
    // The block spans many chunks and is followed by its commit: it may not stop half-way.
    const BusyHold hold = holdRewrite(QStringLiteral("Clearing\u2026"));
    const int index = patternIndex();
    DovrelUsr& record = usr.presets[static_cast<std::size_t>(index)];
    clearLive(record);
    PatternBlock block = liveBlock(record);
    changed();
    bool ok = false;
    try {
        ok = co_await connection().flashWrite(memory_area::presets, block.addr, std::move(block.bytes));
        if (ok && !gone(self)) {
            const bool committed = co_await connection().flashSave0(memory_area::presets);
            (void)committed; // the buffer is written; a failed commit only loses it at power-off
        }
    } catch (...) {
        qDebug() << "live buffer clear failed:" << currentExceptionText();
        ok = false; // shown as "Clear failed"
    }
    if (gone(self))
        co_return;
    toast(ok ? QStringLiteral("Live buffer cleared") : QStringLiteral("Clear failed"));
    changed();
    if (!ok)
        readPattern(index); // show what the device still holds
}

void DovrelPageController::exportMid()
{
    const PatternMode mode = patternModeFrom(glob.seq.modes[static_cast<std::size_t>(patternIndex())].value);
    FileExport op;
    op.title = exportDialogTitle(mode);
    op.defaultName = exportFileName(mode);
    op.extension = midExtension;
    op.suffixTest = op.suffixAppend = QStringLiteral(".mid");
    op.content = [bytes = exportPattern(mode, pattern())]() -> QCoro::Task<ExportContent> {
        return readyContent(bytes);
    };
    op.savedNotice = [mode](const QString&) { return exportedNotice(mode); };
    runExport(std::move(op));
}

void DovrelPageController::importMid()
{
    const int index = patternIndex();
    const PatternMode mode = patternModeFrom(glob.seq.modes[static_cast<std::size_t>(index)].value);
    FileImport op = cappedImport(importDialogTitle(mode), midExtension);
    op.rewritesDevice = true;
    op.apply = [this, index, mode](Bytes bytes) { return importMidBytes(index, mode, std::move(bytes)); };
    runImport(std::move(op));
}

QCoro::Task<void> DovrelPageController::importMidBytes(int index, PatternMode mode, Bytes bytes)
{
    const Guard self = guard();
    // A large file is read and imported a part at a time, the window repainting under
    // "Importing…" between the parts.
    SmfReading reading(bytes);
    if (!co_await inSteps(reading, smfEventsPerTurn))
        co_return;
    const SmfReadResult read = reading.take();
    if (read.error == SmfReadError::Truncated) {
        toast(QStringLiteral("Import failed: ") + QString::fromUtf8(smfReadErrorText(read.error)));
        co_return;
    }
    if (!read.ok()) {
        toast(QString::fromUtf8(smfReadErrorText(read.error)));
        co_return;
    }
    const std::vector<SmfNoteOn>& notes = read.data.firstNoteTrack();
    if (notes.empty()) {
        toast(QStringLiteral("No notes found in file"));
        co_return;
    }
    // The record may go while the dialog is open or the file is imported.
    const auto held = [this, index] { return recordState(index) == RecordState::Loaded; };
    if (!held())
        co_return;
    DovrelUsr& record = usr.presets[static_cast<std::size_t>(index)];
    PatternImport import(mode, record, notes);
    if (!co_await inSteps(import, smfNotesPerTurn) || !held())
        co_return;
    PatternBlock block = patternBlock(mode, record);
    const bool ok = co_await connection().flashWrite(memory_area::presets, block.addr, std::move(block.bytes));
    if (ok && !gone(self)) {
        const bool committed = co_await connection().flashSave0(memory_area::presets);
        (void)committed; // written; a failed commit only loses it at power-off
    }
    if (gone(self))
        co_return;
    changed();
    toast(ok ? importedNotice(notes.size()) : QStringLiteral("Import write failed"));
    if (!ok)
        readPattern(index); // show what the device holds
}

const QStringList& DovrelPageController::patchNames()
{
    static const QStringList names = [] {
        QStringList list;
        for (int n = 1; n <= 4; ++n)
            list << QStringLiteral("rom%1a").arg(n) << QStringLiteral("rom%1b").arg(n);
        for (int n = 101; n <= 112; ++n)
            list << QStringLiteral("vrc%1a").arg(n) << QStringLiteral("vrc%1b").arg(n);
        return list;
    }();
    return names;
}

void DovrelPageController::choosePatch(int index)
{
    if (index < 0 || index > patchNames().size())
        return;
    patchIndex = index;
    changed();
    if (index > 0)
        sendPatch(patchNames()[index - 1]);
}

void DovrelPageController::sendPatch(const QString& name)
{
    const QString path = patchFolder + QLatin1Char('/') + name + QStringLiteral(".syx");
    const FileContents in = readFileCapped(path, patchSizeCap);
    if (in.status != FileReadStatus::Ok) {
        const QString why = !QFileInfo::exists(path)                 ? path + QStringLiteral(" is missing")
                            : in.status == FileReadStatus::TooLarge ? path + QStringLiteral(" is too large")
                                                                    : in.error;
        toast(QStringLiteral("Patch load failed: ") + why);
        return;
    }
    const QString notice = QStringLiteral("Sent %1 (%2 B)").arg(name).arg(in.bytes.size());
    sendWhole(in.bytes, notice);
}

void DovrelPageController::importSyx()
{
    FileImport op = cappedImport(QStringLiteral("Send .syx to device"), QStringLiteral("syx"));
    // Sent past the request queue, so it neither waits for nor holds back the page's work.
    op.whileBusy = WhileBusy::Proceed;
    op.holdsBusy = false; // the send holds the page itself
    op.apply = [this](Bytes bytes) {
        const QString notice = QStringLiteral("Sent %1 bytes").arg(bytes.size());
        return sendWhole(std::move(bytes), notice);
    };
    runImport(std::move(op));
}

QCoro::Task<void> DovrelPageController::sendWhole(Bytes bytes, QString sentNotice)
{
    const Guard self = guard();
    // Cut off half-way, the keyboard would be left with part of a patch: Back waits, and closing
    // the window asks first.
    const BusyHold sending = holdRewrite(QStringLiteral("Sending\u2026"));
    // A large file is checked a part at a time, the window repainting under "Sending…" between
    // the parts; nothing goes before all of it is found to be whole messages the port carries.
    MidiWireChecking checking(std::move(bytes));
    if (!co_await inSteps(checking, wireBytesPerTurn))
        co_return;
    const MidiWireCheck& check = checking.check();
    const std::optional<std::size_t> limit = transport().maxMessageSize();
    if (!check.fault.isEmpty()) {
        toast(QStringLiteral("Not sent: ") + check.fault);
        co_return;
    }
    if (limit && check.longest > *limit) {
        toast(QStringLiteral("Not sent: a message of %1 bytes is longer than the MIDI port carries (%2 bytes)")
                  .arg(check.longest)
                  .arg(*limit));
        co_return;
    }
    std::optional<CheckedMidiWire> wire = checking.take();
    const bool sent = co_await transport().sendRawConfirmed(std::move(*wire));
    if (gone(self))
        co_return;
    toast(sent ? sentNotice : QStringLiteral("Send failed"));
}

void DovrelPageController::farewell()
{
    // The keyboard leaves its sequencer screen with the page.
    if (m_section == dovrel_section::sequencer)
        setSeqSoft(0);
}

void DovrelPageController::onMidi(const Bytes& packet)
{
    if (disposed())
        return;
    const int shown = patternIndex();
    if (recordBeingRead(shown))
        for (Bytes& update : dovrel_seq::sequencerUpdates(packet))
            m_editsDuringRead[static_cast<std::size_t>(shown)].push_back(std::move(update));
    // Only the sequencer section shows the steps the edits change.
    if (dovrel_seq::handleSeqMidi(glob, usr, packet) && m_section == dovrel_section::sequencer)
        changed();
}

void DovrelPageController::decodeRecord(int index, const Bytes& bytes)
{
    usr.setData(index, bytes);
    std::vector<Bytes> edits = std::exchange(m_editsDuringRead[static_cast<std::size_t>(index)], {});
    DovrelUsr& record = usr.presets[static_cast<std::size_t>(index)];
    for (const Bytes& edit : edits)
        dovrel_seq::applySeqUpdate(record, edit);
}

void DovrelPageController::recordReadFailed(int index)
{
    m_editsDuringRead[static_cast<std::size_t>(index)].clear();
}

} // namespace quirrel
