/*
 * Drives the TrevanPlus page against the device. It loads the settings image, flags firmware older
 * than 11 for the page's banner, and writes edits back to the global memory area. Single cells go
 * through setField, which stores, redraws and writes. Records and the interface code table are
 * encoded and written as blocks. Import and export of .trvp files run through the base
 * controller's file operations, with writeImage as the import's last step.
 */
#include "desktop/pages/foot/trevan_plus_controller.h"

#include "core/devices/trevan_plus/trvp_file.h"

#include <algorithm>

namespace quirrel {

namespace {

using L = TrevanPlusLayout;

constexpr int firstCurrentFirmware = 11;
const QString importBusyText = QStringLiteral("Importing\u2026");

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

int TrevanPlusPageController::state() const
{
    return static_cast<int>(std::clamp<std::int64_t>(model.mode.value, 0, trevanPlusTileCount - 1));
}

QCoro::Task<std::optional<QString>> TrevanPlusPageController::loadModel()
{
    const auto version = firmwareVersion();
    // A missing version or version 0 counts as current, so the flag is set only for a known
    // version 1..10. It is set before the base class loads the image.
    m_oldFirmware = version && *version >= 1 && *version < firstCurrentFirmware;
    return ImageEditorController::loadModel();
}

void TrevanPlusPageController::setField(AddrUnsigned8Data& cell, std::int64_t value)
{
    cell.value = value;
    changed();
    wGlob8(cell);
}

void TrevanPlusPageController::writeMode(int mode)
{
    setField(model.mode, mode);
}

void TrevanPlusPageController::writeAdv(const AdvCustomStruct& record)
{
    // The record's encoded bytes are written starting at the address of its workingMode cell.
    startWriteShowingFailure(memory_area::global, record.workingMode.addr, record.encodeForBle());
}

void TrevanPlusPageController::writeMix(const MixKeyStruct& key)
{
    startWriteShowingFailure(memory_area::global, key.function.addr, key.encodeForBle());
}

void TrevanPlusPageController::writeTap()
{
    Bytes rows;
    rows.reserve(L::interfaceCodesSize);
    // Five bytes per row, in the order enable, channel, type, data1, data2, written as one block
    // from row 0's enable address.
    for (const MidiCodeStruct& row : model.interfaceCodes)
        for (const auto* cell : {&row.enable, &row.channel, &row.type, &row.data1, &row.data2})
            rows.push_back(cell->byte());
    startWriteShowingFailure(memory_area::global, model.interfaceCodes[0].enable.addr, std::move(rows));
}

void TrevanPlusPageController::importImage()
{
    FileImport op;
    op.check = trvp_file::importCheck();
    op.whileBusy = WhileBusy::HoldFromStart;
    op.rewritesDevice = true;
    op.busyText = importBusyText;
    op.apply = [this](Bytes image) { return writeImage(std::move(image)); };
    runImport(std::move(op));
}

QCoro::Task<void> TrevanPlusPageController::writeImage(Bytes image)
{
    // The guard lets the coroutine see whether the controller was destroyed while the write was
    // awaited; if it was, nothing else is touched.
    const Guard self = guard();
    // Counted before it is sent, so a poll the write overlaps is dropped; whatever the outcome,
    // the next poll decodes what the device then holds. The import's notice tells the outcome.
    const bool written = co_await writeReturningResult(memory_area::global, 0, image);
    if (gone(self))
        co_return;
    forgetLastRead();
    // Only a successful write is decoded into the model; after a failed one the model stays as it
    // was.
    if (written) {
        model.setData(image);
        changed();
    }
    toast(trvp_file::importNotice(written));
}

void TrevanPlusPageController::exportImage()
{
    FileExport op;
    op.title = trvp_file::exportDialogTitle;
    op.defaultName = trvp_file::exportFileNameNow();
    op.content = [this] { return imageForExport(); };
    op.savedNotice = [](const QString& path) { return QStringLiteral("Saved to ") + path; };
    runExport(std::move(op));
}

QCoro::Task<ExportContent> TrevanPlusPageController::imageForExport()
{
    // A blank model is not the device's settings: saving it would look like a backup.
    if (!deviceRead())
        co_return ExportContent{std::nullopt, QStringLiteral("Export failed: could not read config")};
    trvp_file::ExportImage image = trvp_file::exportImage(model);
    if (image.failure)
        co_return ExportContent{std::nullopt, *image.failure};
    co_return ExportContent{std::move(image.bytes), {}};
}

} // namespace quirrel
