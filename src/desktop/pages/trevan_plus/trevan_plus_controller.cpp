/*
 * Drives the TrevanPlus editor page on top of ImageEditorController. Each model cell carries its
 * device address, and each write helper encodes one part of the model and sends it with writeAt,
 * starting at that part's first address. Loading the model also records whether the device reports
 * old firmware. Import writes a whole image from a file to the global memory area at offset 0, and
 * the model adopts the image only if that write succeeds. Export refuses until the device has been
 * read. Both use guard() and gone() to stop when the controller disappears during an await.
 */
#include "desktop/pages/trevan_plus/trevan_plus_controller.h"

#include "core/devices/trevan_plus/trvp_file.h"

#include <algorithm>
#include <exception>

namespace quirrel {

namespace {

using L = TrevanPlusLayout;

// Versions 1 through 10 count as old. Version 11 and above count as current, and a version of 0 or
// no version at all is never flagged.
constexpr int firstCurrentFirmware = 11;
const QString importBusyText = QStringLiteral("Importing\u2026");

// Only the window size differs from the default setup.
EditorPageSetup trevanPlusSetup()
{
    EditorPageSetup setup;
    setup.windowSize = QSize(1240, 860);
    return setup;
}

} // namespace

TrevanPlusPageController::TrevanPlusPageController(MidiPortService& ports, MidiPort port, DesktopFilterDevice row,
                                                   QObject* parent)
    : ImageEditorController(trevanPlusSetup(), L::imageSize, ports, std::move(port), std::move(row), parent)
{
}

// Clamps the mode into 0..trevanPlusTileCount-1, so a mode of -3 gives 0 and a mode past the last
// tile gives the last tile.
int TrevanPlusPageController::state() const
{
    return static_cast<int>(std::clamp<std::int64_t>(model.mode.value, 0, trevanPlusTileCount - 1));
}

QCoro::Task<std::optional<QString>> TrevanPlusPageController::loadModel()
{
    const auto version = firmwareVersion();
    // The flag is set before the base load starts, and the base task is returned unchanged.
    m_oldFirmware = version && *version >= 1 && *version < firstCurrentFirmware;
    return ImageEditorController::loadModel();
}

// Sends the single byte of one cell to that cell's own address.
void TrevanPlusPageController::writeField(const AddrUnsigned8Data& cell)
{
    writeAt(static_cast<int>(cell.addr), {cell.byte()});
}

// Stores the value, notifies, then sends the byte, in that order.
void TrevanPlusPageController::setField(AddrUnsigned8Data& cell, std::int64_t value)
{
    cell.value = value;
    changed();
    writeField(cell);
}

void TrevanPlusPageController::writeMode(int mode)
{
    setField(model.mode, mode);
}

// The whole encoded record goes out in one write, starting at the address of workingMode.
void TrevanPlusPageController::writeAdv(const AdvCustomStruct& record)
{
    writeAt(static_cast<int>(record.workingMode.addr), record.encodeForBle());
}

void TrevanPlusPageController::writeMix(const MixKeyStruct& key)
{
    writeAt(static_cast<int>(key.function.addr), key.encodeForBle());
}

// Packs five bytes per row, in the order enable, channel, type, data1, data2, and puts the rows
// back to back. With N rows, that is 5N bytes, sent in one write starting at the first row's
// enable address.
void TrevanPlusPageController::writeTap()
{
    Bytes rows;
    rows.reserve(L::interfaceCodesSize);
    for (const MidiCodeStruct& row : model.interfaceCodes)
        for (const auto* cell : {&row.enable, &row.channel, &row.type, &row.data1, &row.data2})
            rows.push_back(cell->byte());
    writeAt(static_cast<int>(model.interfaceCodes[0].enable.addr), std::move(rows));
}

// The busy hold lasts for the whole file picker. A cancelled pick or an empty path ends the import
// quietly.
QCoro::Task<void> TrevanPlusPageController::importOnce()
{
    const Guard self = guard();
    const BusyHold hold = holdBusy();
    EditorPageUi* screen = ui();
    if (!screen)
        co_return;
    const auto chosen = co_await screen->chooseOpenFile(QString(), QString());
    if (gone(self) || !chosen || chosen->isEmpty())
        co_return;
    co_await importFile(*chosen);
}

QCoro::Task<void> TrevanPlusPageController::importFile(QString path)
{
    const Guard self = guard();
    try {
        trvp_file::ImportFile file = trvp_file::readImportFile(path);
        // A file that is refused yields no image, and its refusal text is shown instead.
        if (!file.image) {
            toast(file.refusal);
            co_return;
        }
        const BusyHold writing = holdRewrite(importBusyText);
        // Counted before it is sent, so a poll the write overlaps is dropped; whatever the
        // outcome, the next poll decodes what the device then holds.
        const bool written = co_await quietWrite(memory_area::global, 0, *file.image);
        if (gone(self))
            co_return;
        // The cached read is forgotten whether or not the write succeeded.
        forgetLastRead();
        if (written) {
            model.setData(*file.image);
            changed();
        }
        toast(trvp_file::importNotice(written));
    } catch (const std::exception& e) {
        // Any exception from reading or writing becomes a toast, unless the controller is already
        // gone.
        if (!gone(self))
            toast(QStringLiteral("Import failed: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> TrevanPlusPageController::exportOnce()
{
    const Guard self = guard();
    // A blank model is not the device's settings: saving it would look like a backup.
    if (!deviceRead()) {
        toast(QStringLiteral("Export failed: could not read config"));
        co_return;
    }
    // A failure from building the image stops the export before any file dialog opens.
    const trvp_file::ExportImage image = trvp_file::exportImage(model);
    if (image.failure) {
        toast(*image.failure);
        co_return;
    }
    EditorPageUi* screen = ui();
    if (!screen)
        co_return;
    const auto chosen =
        co_await screen->chooseSaveFile(trvp_file::exportDialogTitle, trvp_file::exportFileNameNow(), QString());
    if (gone(self) || !chosen || chosen->isEmpty())
        co_return;
    toast(trvp_file::saveExport(*chosen, image.bytes));
}

} // namespace quirrel
