/*
 * Runs the cabinet page's device traffic and keeps its entry model in step with the box. Loading
 * and polling read the names, edit buffer and preset index from flash; preset changes, EQ and
 * volume edits, IR uploads, saves, imports, exports and the factory restore each change entry,
 * redraw, and write through the base controller's helpers. Most operations are coroutines that
 * take a guard first and test gone() after each await, ending quietly once the page has closed.
 * m_presetChanges counts preset changes, so a poll or change that finishes late drops its result
 * when a newer change has begun, and operations that must not stop half-way keep a holdRewrite for
 * their whole span.
 */
#include "desktop/pages/orlun/orlun_page_controller.h"

#include "core/devices/orlun/wav_resampler.h"
#include "core/exception_text.h"
#include "core/files.h"

#include <QDebug>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace quirrel {

namespace {

using namespace orlun;

// area5 is used for the edit buffer, names, refresh, store and cabinet writes; area4 is used for
// the preset index and the select.
constexpr int area5 = memory_area::presets;
constexpr int area4 = memory_area::global;
constexpr int maxVolume = 127;
// What one turn of the event loop reads and resamples of a WAV file: some milliseconds' work.
constexpr qint64 wavBytesPerTurn = qint64{1} << 20;
// 1 << 20 is 1 MiB of file per turn, and 1 << 18 is 262144 samples per turn.
constexpr std::size_t wavSamplesPerTurn = std::size_t{1} << 18;

// Made outside the coroutines: g++ 12 cannot take a braced list as a coroutine's argument.
Bytes oneByte(std::uint8_t byte)
{
    return Bytes(1, byte);
}

int clampPreset(int byte)
{
    // Any index from the device or a caller is forced into range; -3 becomes 0, and anything past
    // the end becomes the last preset.
    return std::clamp(byte, 0, presetCount - 1);
}

// The cabinet part written ahead of the samples: "CAB", a zero byte, 14 zero bytes, the header
// byte 2 and the volume; it covers edit buffer bytes 24 to 43.
Bytes irUpload(std::uint8_t volume, const Bytes& image)
{
    Bytes upload{'C', 'A', 'B', 0};
    // The resize pads with zeros after the four tag bytes up to cabHeaderByteOffset - cabTagOffset
    // bytes, so when the upload is written at the tag's address the header byte lands at its
    // offset in the edit buffer.
    upload.resize(cabHeaderByteOffset - cabTagOffset, 0);
    upload.push_back(2);
    upload.push_back(volume);
    upload.insert(upload.end(), image.begin(), image.end());
    return upload;
}

} // namespace

EditorPageSetup orlunSetup()
{
    EditorPageSetup setup;
    setup.windowSize = {1180, 820};
    return setup;
}

OrlunPageController::OrlunPageController(MidiPortService& ports, MidiPort port, DesktopFilterDevice row, QObject* parent)
    : EditorPageController(orlunSetup(), ports, std::move(port), std::move(row), parent)
{
}

QCoro::Task<std::optional<Bytes>> OrlunPageController::readEditBuffer()
{
    return connection().flashRead(area5, editBufferAddress, editBufferSize);
}

QCoro::Task<std::optional<QString>> OrlunPageController::loadModel()
{
    // The guard is taken before the first await; each gone() check ends the task without touching
    // entry if the page closed during that read.
    const Guard self = guard();
    const auto names = co_await connection().flashRead(area5, namesAddress, namesSize);
    if (gone(self))
        co_return std::nullopt;
    const auto buffer = co_await readEditBuffer();
    if (gone(self))
        co_return std::nullopt;
    const auto index = co_await connection().flashRead(area4, presetIndexAddress, 1);
    if (gone(self))
        co_return std::nullopt;
    // All three reads must succeed; any failure gives one error text and leaves entry and m_loaded
    // as they were.
    if (!names || !buffer || !index || index->empty())
        co_return QStringLiteral("Failed to read Orlun data");
    entry.setNameData(*names);
    entry.setData(*buffer);
    m_preset = clampPreset(index->front());
    m_loaded = true;
    co_return std::nullopt;
}

QCoro::Task<bool> OrlunPageController::pollModel()
{
    const Guard self = guard();
    // This snapshot of the change counter lets the poll notice a preset change that started while
    // its reads were pending, and give way to it.
    const std::uint64_t changes = m_presetChanges;
    const auto index = co_await connection().flashRead(area4, presetIndexAddress, 1);
    if (gone(self) || !index || index->empty() || changes != m_presetChanges)
        co_return false;
    const int n = clampPreset(index->front());
    // An unchanged index skips the edit buffer read and reports no change.
    if (n == m_preset)
        co_return false;
    const auto buffer = co_await readEditBuffer();
    // A preset change that started meanwhile owns the page; a failed read is retried next time.
    if (gone(self) || !buffer || changes != m_presetChanges)
        co_return false;
    entry.setData(*buffer);
    showPreset(n);
    co_return true;
}

QCoro::Task<void> OrlunPageController::reread(std::optional<int>, std::vector<WrittenBytes>)
{
    const Guard self = guard();
    const auto buffer = co_await readEditBuffer();
    if (!gone(self) && buffer)
        entry.setData(*buffer);
}

void OrlunPageController::changePreset(int index)
{
    // The task is started and not awaited; its result reaches the screen through entry and the
    // loading state.
    changePresetOnce(clampPreset(index));
}

QCoro::Task<void> OrlunPageController::changePresetOnce(int index)
{
    const Guard self = guard();
    const int before = m_preset;
    // The increment marks this change as the newest, which also makes any poll already in flight
    // drop its result.
    const std::uint64_t change = ++m_presetChanges;
    // The new number is shown at once while loading; the code below puts the old one back if no
    // edit buffer arrives.
    showPreset(index);
    showLoading(true);
    std::optional<Bytes> buffer;
    try {
        // The select writes the preset's own index as its byte, at selectAddress plus that index;
        // preset 3 writes byte 3 at selectAddress + 3.
        const bool selected =
            co_await writeReturningResult(area4, selectAddress + index, oneByte(static_cast<std::uint8_t>(index)));
        if (gone(self))
            co_return;
        if (selected)
            buffer = co_await readEditBuffer();
        else
            showWriteFailed();
    } catch (...) {
        // The page goes back to the preset it showed; a failed select has shown "Write failed".
        qDebug() << "preset change failed:" << currentExceptionText();
    }
    if (gone(self) || change != m_presetChanges)
        co_return; // closed, or a later change owns the page now
    // The new index counts only with its edit buffer, so the screen never shows one preset's
    // number over another's values; the poll picks up a select that worked.
    if (buffer)
        entry.setData(*buffer);
    else
        showPreset(before);
    // Only the change that still owns the page clears the loading state; a superseded one leaves
    // that to the newer change.
    showLoading(false);
}

void OrlunPageController::refresh(Refresh code)
{
    writeReturningResult(area5, refreshAddress, oneByte(static_cast<std::uint8_t>(code))); // not waited for
}

void OrlunPageController::enableIr(bool on)
{
    // The model changes and redraws before the write, so the switch shows the new state even while
    // the write is pending or after it fails.
    AddrUnsigned8Data& cell = entry.patchHead.irEnable;
    cell.value = on ? 1 : 0;
    redraw();
    sendRefreshedWrites({{cell.addr, oneByte(cell.byte()), Refresh::head}});
}

void OrlunPageController::setVolume(int value)
{
    // Only stores and redraws; writing is left to sendVol, so the value can follow a control
    // without writing on every step.
    entry.cab.volume.value = std::clamp(value, 0, maxVolume);
    redraw();
}

void OrlunPageController::sendVol()
{
    const AddrUnsigned8Data& cell = entry.cab.volume;
    sendRefreshedWrites({{cell.addr, oneByte(cell.byte()), Refresh::volume}});
}

void OrlunPageController::commitVolumeText(const QString& text)
{
    bool ok = false;
    const long long typed = text.trimmed().toLongLong(&ok);
    // Unparsable text keeps the current volume, which is still written again; "200" becomes 127
    // and "abc" leaves the value unchanged.
    const long long value = ok ? typed : entry.cab.volume.value;
    setVolume(static_cast<int>(std::clamp<long long>(value, 0, maxVolume)));
    sendVol();
}

void OrlunPageController::pickWav()
{
    pickWavOnce();
}

QCoro::Task<void> OrlunPageController::pickWavOnce()
{
    const Guard self = guard();
    EditorPageUi* screen = ui();
    // Without a screen there is no file dialog, so nothing is picked.
    if (!screen)
        co_return;
    const auto chosen = co_await screen->chooseOpenFile(QString(), QStringLiteral("wav"));
    if (gone(self) || !chosen || chosen->isEmpty())
        co_return;
    PickedFile picked;
    picked.name = QFileInfo(*chosen).fileName();
    picked.path = *chosen;
    // The pick is appended to the list with its file name for display; resampling happens later,
    // through resample().
    m_wavFiles.push_back(std::move(picked));
    redraw();
}

void OrlunPageController::resample(PickedFile file)
{
    resampleOnce(std::move(file));
}

QCoro::Task<void> OrlunPageController::resampleOnce(PickedFile file)
{
    const Guard self = guard();
    // The upload spans many chunks and is followed by its refresh: it may not stop half-way.
    const BusyHold hold = holdRewrite(QStringLiteral("Resampling…"));
    try {
        // A long file is read and resampled a part at a time, the window repainting between.
        FileReading reading = FileReading::whole(file.path, wav::maxFileSize);
        // When a step run reports false, the task ends here with no toast.
        if (!co_await inSteps(reading, wavBytesPerTurn))
            co_return;
        const FileContents in = reading.take();
        // Read failures are thrown as WavError so the single catch below turns every failure into
        // one kind of toast.
        if (in.status == FileReadStatus::TooLarge)
            throw WavError("file too large");
        if (in.status == FileReadStatus::Failed)
            throw WavError(in.error.toStdString());
        WavResampling resampling(in.bytes);
        if (!co_await inSteps(resampling, wavSamplesPerTurn))
            co_return;
        const auto image = resampling.take();
        // No image means the resampler could not handle this WAV.
        if (!image) {
            toast(QStringLiteral("Resample failed (unsupported WAV)"));
            co_return;
        }
        // The cabinet header carries the volume the page holds now, and the whole upload is
        // written from the cabinet tag's address.
        const Bytes upload = irUpload(entry.cab.volume.byte(), *image);
        const bool ok = co_await writeReturningResult(area5, entry.cab.cabTag[0].addr, upload);
        if (gone(self))
            co_return;
        if (!ok) {
            showWriteFailed();
            co_return;
        }
        // The refresh is sent only after the upload has been written, and it is not awaited.
        refresh(Refresh::head);
        toast(QStringLiteral("IR loaded"));
    } catch (const std::exception& error) {
        if (!gone(self))
            toast(QStringLiteral("Resample failed: ") + QString::fromUtf8(error.what()));
    }
}

void OrlunPageController::showSaveDialog()
{
    // The dialog opens only when saving is allowed and a dialog host has been set.
    if (saveAllowed() && m_dialogs)
        showSaveDialogOnce();
}

QCoro::Task<void> OrlunPageController::showSaveDialogOnce()
{
    const Guard self = guard();
    // The slot is read before the dialog opens, so the dialog offers the preset that was current
    // when Save was chosen.
    const int slot = m_preset;
    const auto choice = co_await m_dialogs->askSavePreset(entry.names, slot, stripPrefix(entry.names.value(slot)));
    if (gone(self) || !choice)
        co_return;
    // Surrounding spaces are trimmed from the chosen name before it is saved.
    saveEffect(choice->slot, choice->name.trimmed());
}

void OrlunPageController::saveEffect(int slot, QString name)
{
    saveEffectOnce(clampPreset(slot), std::move(name));
}

// The head written before the store: the name (17 bytes), the IR and EQ enables, "patch".
QCoro::Task<void> OrlunPageController::saveEffectOnce(int slot, QString name)
{
    const Guard self = guard();
    // The head and the store are one save: stopped between them, the preset is left unstored.
    const BusyHold hold = holdRewrite(QStringLiteral("Saving\u2026"));
    // The name is padded or cut to nameSize bytes, then the IR and EQ enable bytes and the five
    // letters of "patch" follow.
    Bytes head = stringToBytes(name);
    head.push_back(entry.patchHead.irEnable.byte());
    head.push_back(entry.patchHead.eqEnable.byte());
    for (const char c : {'p', 'a', 't', 'c', 'h'})
        head.push_back(static_cast<std::uint8_t>(c));
    const bool headWritten = co_await writeReturningResult(area5, nameOffset, head);
    if (gone(self))
        co_return;
    if (!headWritten) {
        showWriteFailed();
        co_return;
    }
    // The store, a zero byte at storeAddress plus the slot, runs only after the head has been
    // written.
    const bool stored = co_await writeReturningResult(area5, storeAddress + slot, oneByte(0));
    if (gone(self))
        co_return;
    if (!stored) {
        showWriteFailed();
        co_return;
    }
    // The local name list changes only after both writes have succeeded.
    entry.names[slot] = OrlunEntry::slotLabel(slot, name);
    redraw();
    toast(QStringLiteral("Saved"));
}

Bytes OrlunPageController::stringToBytes(const QString& name)
{
    // Zero-padded to nameSize and cut beyond it. Each character keeps only the low byte of its
    // UTF-16 unit: 'é' (U+00E9) becomes 0xE9, and '€' (U+20AC) becomes 0xAC.
    Bytes bytes(nameSize, 0);
    const int count = std::min<int>(nameSize, static_cast<int>(name.size()));
    for (int i = 0; i < count; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(name.at(i).unicode() & 0xFF);
    return bytes;
}

QString OrlunPageController::stripPrefix(const QString& label)
{
    // Every parenthesised run of digits is removed wherever it stands, and the spaces around it
    // are kept: "Clean (2)" becomes "Clean ".
    static const QRegularExpression slotNumber(QStringLiteral("\\([0-9]+\\)"));
    return QString(label).remove(slotNumber);
}

void OrlunPageController::showPreset(int index)
{
    if (index != m_preset)
        m_selectedFor = -1; // another preset's equaliser starts at LC
    m_preset = index;
}

int OrlunPageController::selectedBand() const
{
    // A selection counts only for the preset it was made on; any other preset reports LC.
    return m_selectedFor == m_preset ? m_selectedBand : LC;
}

void OrlunPageController::selectBand(int band)
{
    // A band outside the table is ignored, leaving both the selection and its preset unchanged.
    if (band < 0 || band >= eq::bandCount)
        return;
    m_selectedBand = band;
    m_selectedFor = m_preset;
    redraw();
}

QCoro::Task<void> OrlunPageController::sendRefreshedWrites(orlun_eq::EqWrites writes)
{
    // One edit: each write into the edit buffer ("Write failed" when it does not work), then its
    // refresh code whatever the outcome, so the device applies what it holds.
    std::vector<EditWrite> edit;
    // Every data write is followed by its refresh code, so two writes become four entries of one
    // edit.
    edit.reserve(2 * writes.size());
    for (orlun_eq::EqWrite& w : writes) {
        edit.push_back({area5, w.address, std::move(w.bytes)});
        edit.push_back({area5, refreshAddress, oneByte(static_cast<std::uint8_t>(w.refresh)), false});
    }
    co_await sendEdit(std::move(edit));
}

void OrlunPageController::setEqOn(bool on)
{
    setEqOnOnce(on);
}

QCoro::Task<void> OrlunPageController::setEqOnOnce(bool on)
{
    const Guard self = guard();
    // setEqOn changes the patch head and returns the writes; the first redraw shows the change at
    // once, and the second runs once the writes have finished.
    orlun_eq::EqWrites writes = orlun_eq::setEqOn(entry.patchHead, on);
    redraw();
    co_await sendRefreshedWrites(std::move(writes));
    if (!gone(self))
        redraw();
}

void OrlunPageController::resetEq()
{
    resetEqOnce();
}

QCoro::Task<void> OrlunPageController::resetEqOnce()
{
    const Guard self = guard();
    // The set is reset and written first; the screen is redrawn only after the writes finish, and
    // only while the page is still shown.
    co_await sendRefreshedWrites(orlun_eq::resetEq(entry.eqSet));
    if (!gone(self))
        redraw();
}

void OrlunPageController::enableBand(int band, bool on)
{
    orlun_eq::EqWrites writes = orlun_eq::enableBand(entry.eqSet, band, on);
    redraw();
    // The writes are sent without waiting; the redraw above already shows the new state.
    sendRefreshedWrites(std::move(writes));
}

void OrlunPageController::commitHz(int band, const QString& text)
{
    orlun_eq::EqWrites writes = orlun_eq::commitHz(entry.eqSet, band, text);
    redraw();
    sendRefreshedWrites(std::move(writes));
}

void OrlunPageController::commitGain(int band, const QString& text)
{
    orlun_eq::EqWrites writes = orlun_eq::commitGain(entry.eqSet, band, text);
    // No writes means the edit changed nothing, so there is neither a redraw nor a send; commitHz
    // redraws and sends in every case.
    if (writes.empty())
        return;
    redraw();
    sendRefreshedWrites(std::move(writes));
}

void OrlunPageController::commitQ(int band, const QString& text)
{
    orlun_eq::EqWrites writes = orlun_eq::commitQ(entry.eqSet, band, text);
    if (writes.empty())
        return;
    redraw();
    sendRefreshedWrites(std::move(writes));
}

void OrlunPageController::moveBand(int band, int hz, int tenthsDb)
{
    // A live move only stores and redraws; the write waits for releaseBand, so a drag writes the
    // band once.
    orlun_eq::moveBand(entry.eqSet, band, hz, tenthsDb);
    redraw();
}

void OrlunPageController::releaseBand(int band, int hz, int tenthsDb)
{
    orlun_eq::EqWrites writes = orlun_eq::releaseBand(entry.eqSet, band, hz, tenthsDb);
    redraw();
    sendRefreshedWrites(std::move(writes));
}

OrlunPageController::MenuAction OrlunPageController::menuAction(const QString& value)
{
    using namespace orlun_files;
    // Maps each menu value to a member function; an unknown value gives nullptr, which onMenu
    // ignores.
    static const std::pair<QString, MenuAction> actions[] = {
        {importPresetValue, &OrlunPageController::importPreset}, {exportPresetValue, &OrlunPageController::exportPreset},
        {importEqValue, &OrlunPageController::importEq},         {exportEqValue, &OrlunPageController::exportEq},
        {importAllValue, &OrlunPageController::importAll},       {exportAllValue, &OrlunPageController::exportAll},
        {factoryValue, &OrlunPageController::factoryReset},
    };
    for (const auto& [menuValue, action] : actions)
        if (menuValue == value)
            return action;
    return nullptr;
}

void OrlunPageController::onMenu(const QString& value)
{
    if (const MenuAction action = menuAction(value))
        (this->*action)();
}

void OrlunPageController::factoryReset()
{
    // A restore needs both an allowed menu and a dialog host, because it starts with a
    // confirmation.
    if (menuAllowed() && m_dialogs)
        factoryRestoreOnce();
}

orlun_files::StillShown OrlunPageController::stillShown()
{
    // The callable holds its own copy of the guard, so after the page closes it reports false
    // instead of touching the controller.
    return [self = guard()] { return !gone(self); };
}

void OrlunPageController::exportFile(orlun_files::FileKind kind)
{
    using namespace orlun_files;
    if (!menuAllowed())
        return;
    FileExport op;
    op.title = exportDialogTitle;
    op.defaultName = defaultFileNameNow(kind);
    op.busyText = exportBusyText(kind);
    // The content is read from the device only when runExport calls this, using the file kind
    // captured here.
    op.content = [this, kind] { return exportContent(kind); };
    op.savedNotice = [](const QString& path) { return QStringLiteral("Saved to ") + path; };
    runExport(std::move(op));
}

QCoro::Task<ExportContent> OrlunPageController::exportContent(orlun_files::FileKind kind)
{
    const auto bytes = co_await orlun_files::readForExport(connection(), kind);
    // The bytes come back with the read-failed text alongside them.
    co_return ExportContent{bytes, orlun_files::readFailedText};
}

void OrlunPageController::importFile(orlun_files::FileKind kind)
{
    if (!menuAllowed())
        return;
    FileImport op;
    // Any file: the extension is checked once it is chosen, so a wrong one is explained.
    op.check = orlun_files::importCheck(kind);
    op.rewritesDevice = true;
    op.busyText = orlun_files::importBusyText(kind);
    op.apply = [this, kind](Bytes bytes) { return importBytes(kind, std::move(bytes)); };
    runImport(std::move(op));
}

QCoro::Task<void> OrlunPageController::importBytes(orlun_files::FileKind kind, Bytes bytes)
{
    const Guard self = guard();
    const orlun_files::DeviceOutcome outcome =
        co_await orlun_files::importFile(connection(), kind, std::move(bytes), stillShown());
    // The reload and the notices run only while the page is still shown.
    if (!gone(self))
        co_await finishDeviceSequence(outcome);
}

QCoro::Task<void> OrlunPageController::factoryRestoreOnce()
{
    using namespace orlun_files;
    const Guard self = guard();
    try {
        const std::optional<bool> confirmed = co_await m_dialogs->confirmFactoryRestore();
        // Only an explicit yes goes on; a no, or a dialog closed without an answer, stops here.
        if (gone(self) || confirmed != true)
            co_return;
        LoadedFile image = loadFactoryImage(m_assetsDir);
        if (!image.bytes) {
            toast(image.refusal);
            co_return;
        }
        // Whether the menu is allowed is checked again here, because the page's state can change
        // while the dialog is open.
        if (!menuAllowed())
            co_return;
        // The hold covers both the restore and the reload that follows, so neither can be cut
        // short.
        const BusyHold hold = holdRewrite(restoreBusyText);
        const DeviceOutcome outcome = co_await restoreFactory(connection(), std::move(*image.bytes), stillShown());
        if (gone(self))
            co_return;
        co_await finishDeviceSequence(outcome);
    } catch (...) {
        if (!gone(self))
            toast(currentExceptionText());
    }
}

QCoro::Task<void> OrlunPageController::finishDeviceSequence(orlun_files::DeviceOutcome outcome)
{
    const Guard self = guard();
    // A stopped sequence shows nothing and reloads nothing.
    if (outcome.stopped)
        co_return;
    // A failure notice comes before the reload, and a success notice comes after it, once the
    // screen shows the reloaded data.
    if (!outcome.succeeded)
        toast(outcome.notice);
    const orlun_files::Reloaded reloaded = co_await orlun_files::reload(connection(), outcome.reread, stillShown());
    if (gone(self))
        co_return;
    int preset = m_preset;
    // applyTo may change the preset number; showPreset then clears the band selection if it did.
    reloaded.applyTo(entry, preset);
    showPreset(preset);
    redraw();
    if (outcome.succeeded)
        toast(outcome.notice);
}

} // namespace quirrel
