/*
 * Runs the device side of file export, import and factory restore, and the re-read that follows
 * them. Each sequence awaits UsbConnect reads, writes or erases one at a time and checks
 * stillShown after each wait, ending with a stopped outcome as soon as it answers false. Importing
 * all presets and the factory restore both go through writeAllPresets, which erases every sector
 * before a single image write. The single-range imports write their bytes and then a refresh code.
 * Each outcome names what to re-read, and reload with Reloaded::applyTo carries that back into the
 * model.
 */
#include "core/devices/orlun/orlun_files.h"

#include "core/files.h"
#include "core/usb/usb_connect.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>

namespace quirrel::orlun_files {

namespace {

using namespace orlun;

// tooSmallText serves both importCheck's refusal and importFile's own size check.
const QString tooSmallText = QStringLiteral("File too small");
const QString importedText = QStringLiteral("Imported");
const QString factoryInvalidText = QStringLiteral("Factory data invalid");
const QString factoryMissingText = QStringLiteral("Factory data invalid (0 bytes)");

bool shown(const StillShown& stillShown)
{
    // An empty function counts as still shown, so a caller relying on the default {} runs the
    // whole sequence.
    return !stillShown || stillShown();
}

DeviceOutcome stopped()
{
    // Leaves succeeded false, the notice empty and reread none, so the page shows and reads
    // nothing.
    DeviceOutcome out;
    out.stopped = true;
    return out;
}

DeviceOutcome ended(bool succeeded, QString notice, Reread reread)
{
    DeviceOutcome out;
    out.succeeded = succeeded;
    out.notice = std::move(notice);
    out.reread = reread;
    return out;
}

// 64 sector erases of the all-presets image, one after another; false at the first that fails.
QCoro::Task<std::optional<bool>> eraseAll(UsbConnect& conn, StillShown stillShown)
{
    // sectorCount is 262144 / 4096 = 64 sectors; sector i starts at 0x70000000 + i * 4096, the
    // last at 0x7003F000.
    for (int i = 0; i < sectorCount; ++i) {
        const bool ok = co_await conn.flashErase(allPresetsAddress + static_cast<long long>(i) * sectorSize);
        // stillShown is tested before ok, so a page gone during an erase gives nullopt rather than
        // false.
        if (!shown(stillShown))
            co_return std::nullopt;
        if (!ok)
            co_return false;
    }
    co_return true;
}

QCoro::Task<DeviceOutcome> writeAllPresets(UsbConnect& conn, Bytes image, QString successText, StillShown stillShown)
{
    const auto erased = co_await eraseAll(conn, stillShown);
    // nullopt means stopped, false means an erase failed, and true goes on to the write.
    if (!erased)
        co_return stopped();
    if (!*erased)
        co_return ended(false, QStringLiteral("Erase failed"), Reread::everything);
    // Both callers pass at least allPresetsSize bytes, so this never pads.
    image.resize(allPresetsSize);
    const bool written = co_await conn.flashWrite(memory_area::presets, allPresetsAddress, std::move(image));
    if (!shown(stillShown))
        co_return stopped();
    // A write failure still asks to re-read everything, as the erase failure does, because sectors
    // were already erased.
    if (!written)
        co_return ended(false, QStringLiteral("Write failed"), Reread::everything);
    co_return ended(true, std::move(successText), Reread::everything);
}

} // namespace

const FileFormat& fileFormat(FileKind kind)
{
    // eqOffset serves as an area-5 address because the edit buffer starts at address 0. The preset
    // range is bytes 0..7207 (7168 + 40).
    static const FileFormat preset{QStringLiteral("OrlunPreset"), QStringLiteral("olx"), editBufferAddress,
                                   presetDataSize};
    static const FileFormat eq{QStringLiteral("OrlunEQ"), QStringLiteral("oeq"), eqOffset, eqSize};
    static const FileFormat all{QStringLiteral("OrlunAll"), QStringLiteral("aolx"), allPresetsAddress, allPresetsSize};
    switch (kind) {
    case FileKind::preset: return preset;
    case FileKind::eq: return eq;
    // allPresets breaks out to the final return, which yields the all-presets format.
    case FileKind::allPresets: break;
    }
    return all;
}

const std::vector<MenuEntry>& menuEntries()
{
    // Dividers stand before Import EQ, Import all presets and Restore factory, giving four groups.
    static const std::vector<MenuEntry> entries{
        {QStringLiteral("Import preset (.olx)"), importPresetValue, false},
        {QStringLiteral("Export preset (.olx)"), exportPresetValue, false},
        {QStringLiteral("Import EQ (.oeq)"), importEqValue, true},
        {QStringLiteral("Export EQ (.oeq)"), exportEqValue, false},
        {QStringLiteral("Import all presets (.aolx)"), importAllValue, true},
        {QStringLiteral("Export all presets (.aolx)"), exportAllValue, false},
        {QStringLiteral("Restore factory"), factoryValue, true},
    };
    return entries;
}

std::optional<QString> exportBusyText(FileKind kind)
{
    if (kind == FileKind::allPresets)
        return QStringLiteral("Exporting\u2026");
    return std::nullopt;
}

QString importBusyText(FileKind kind)
{
    return kind == FileKind::allPresets ? QStringLiteral("Importing all\u2026") : QStringLiteral("Importing\u2026");
}

QString defaultFileName(FileKind kind, const QDateTime& localTime, int microseconds)
{
    const FileFormat& format = fileFormat(kind);
    // Same form as defaultFileNameNow, but with a time that is passed in.
    return format.title + QLatin1Char('_') + fileTimeStamp(localTime, microseconds) + QLatin1Char('.') + format.extension;
}

QString defaultFileNameNow(FileKind kind)
{
    const FileFormat& format = fileFormat(kind);
    return format.title + QLatin1Char('_') + fileTimeStampNow() + QLatin1Char('.') + format.extension;
}

QCoro::Task<std::optional<Bytes>> readForExport(UsbConnect& conn, FileKind kind)
{
    const FileFormat& format = fileFormat(kind);
    // The EQ export, for example, reads 40 bytes at 7168 in the presets area.
    co_return co_await conn.flashRead(memory_area::presets, format.address, format.size);
}

FileCheck importCheck(FileKind kind)
{
    const FileFormat& format = fileFormat(kind);
    FileCheck check;
    check.nameSuffix = QLatin1Char('.') + format.extension;
    check.wrongNameText = QStringLiteral("Pick a .") + format.extension + QStringLiteral(" file");
    // AtLeast accepts longer files; importFile later cuts them to format.size.
    check.sizeRule = FileSize::AtLeast;
    check.size = format.size;
    // The file's size is ignored; the refusal always reads "File too small".
    check.wrongSizeText = [](qint64) { return tooSmallText; };
    return check;
}

QString defaultAssetsDir()
{
    // Built from the executable's directory, not the working directory.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/assets");
}

QString factoryImagePath(const QString& assetsDir)
{
    return assetsDir + QStringLiteral("/bin/ZOF.bin");
}

LoadedFile loadFactoryImage(const QString& assetsDir)
{
    const QString path = factoryImagePath(assetsDir);
    FileContents file = readFileStart(path, allPresetsSize);
    // TooLarge, and a Failed read of a path that does not exist, both end in the "(0 bytes)"
    // notice after the switch.
    switch (file.status) {
    case FileReadStatus::Ok: return {std::move(file.bytes), {}};
    case FileReadStatus::TooSmall: return {std::nullopt, factoryInvalidText};
    case FileReadStatus::TooLarge: break;
    case FileReadStatus::Failed:
        // An image that is there but cannot be read fails as any import's file does.
        if (QFileInfo::exists(path))
            return {std::nullopt, QStringLiteral("Import failed: ") + file.error};
        break;
    }
    return {std::nullopt, factoryMissingText};
}

QCoro::Task<DeviceOutcome> importFile(UsbConnect& conn, FileKind kind, Bytes bytes, StillShown stillShown)
{
    const FileFormat& format = fileFormat(kind);
    if (bytes.size() < static_cast<std::size_t>(format.size))
        co_return ended(false, tooSmallText, Reread::none);
    // A 9000-byte .olx sends only its first 7208 bytes.
    bytes.resize(static_cast<std::size_t>(format.size));
    // All presets take the erase-then-write path and get no refresh code.
    if (kind == FileKind::allPresets)
        co_return co_await writeAllPresets(conn, std::move(bytes), importedText, std::move(stillShown));

    const bool written = co_await conn.flashWrite(memory_area::presets, format.address, std::move(bytes));
    if (!shown(stillShown))
        co_return stopped();
    if (!written)
        co_return ended(false, QStringLiteral("Import failed"), Reread::editBuffer);
    // The refresh's own result is not looked at: the re-read shows what the device holds.
    const Bytes refresh{static_cast<std::uint8_t>(Refresh::head)};
    // Code 1 is the one the header lists for preset and equaliser imports.
    co_await conn.flashWrite(memory_area::presets, refreshAddress, refresh);
    if (!shown(stillShown))
        co_return stopped();
    co_return ended(true, importedText, Reread::editBuffer);
}

QCoro::Task<DeviceOutcome> restoreFactory(UsbConnect& conn, Bytes image, StillShown stillShown)
{
    // Checked here too because the image reaches restoreFactory directly, not through importFile.
    if (image.size() < static_cast<std::size_t>(allPresetsSize))
        co_return ended(false, factoryInvalidText, Reread::none);
    co_return co_await writeAllPresets(conn, std::move(image), QStringLiteral("Factory restored"), std::move(stillShown));
}

void Reloaded::applyTo(OrlunEntry& entry, int& presetIndex) const
{
    // Each part is applied only if its read succeeded. setData leaves the names alone, so the
    // order of names and edit buffer does not matter.
    if (names)
        entry.setNameData(*names);
    if (editBuffer)
        entry.setData(*editBuffer);
    if (preset)
        presetIndex = *preset;
}

QCoro::Task<Reloaded> reload(UsbConnect& conn, Reread what, StillShown stillShown)
{
    Reloaded out;
    // none returns an empty Reloaded without touching the device.
    if (what == Reread::none)
        co_return out;
    if (what == Reread::everything) {
        out.names = co_await conn.flashRead(memory_area::presets, namesAddress, namesSize);
        if (!shown(stillShown))
            co_return Reloaded{};
    }
    out.editBuffer = co_await conn.flashRead(memory_area::presets, editBufferAddress, editBufferSize);
    if (!shown(stillShown))
        co_return Reloaded{};
    if (what == Reread::everything) {
        const auto byte = co_await conn.flashRead(memory_area::global, presetIndexAddress, 1);
        if (!shown(stillShown))
            co_return Reloaded{};
        // A failed or empty read leaves preset unset; a byte of 40 is clamped to 31.
        if (byte && !byte->empty())
            out.preset = std::clamp<int>((*byte)[0], 0, presetCount - 1);
    }
    co_return out;
}

} // namespace quirrel::orlun_files
