#pragma once

// The cabinet box's files and factory restore, apart from the page. A file is the raw bytes of a
// device memory range, without header or checksum: one preset (.olx, the edit buffer's first 7208
// bytes), the equaliser set (.oeq, its 40-byte block) and all stored presets (.aolx, the whole
// 262144-byte image). The factory restore writes the image assets/bin/ZOF.bin, which is the
// maker's data and not shipped: it is looked for at run time in the application's assets folder.
//
// The page's flows (device steps here, dialogs, notices and busy holds in the page):
// - Export: hold exportBusyText when there is one, until the file is saved; readForExport ("Read
//   failed" when it gives none); the save dialog titled exportDialogTitle starting at
//   defaultFileNameNow, no filter; the whole file on a chosen path ("Saved to " and the path, or
//   "Export failed: " and why). A cancelled dialog shows nothing.
// - Import: the open dialog (any file); importCheck (a refusal is shown, nothing is sent); hold
//   importBusyText; importFile; then finish below.
// - Factory restore: confirm with the factory texts; loadFactoryImage (a refusal is shown, nothing
//   is erased); hold restoreBusyText; restoreFactory; then finish below.
// - Finish, still in the hold: a failure's notice is shown at once; reload what the outcome asks,
//   apply it; a success's notice is shown after that. A stopped outcome shows and reads nothing.
//
// Every device sequence takes a stillShown test: it is asked after each wait, and once it answers
// false the sequence sends nothing more and ends stopped (the page and its link may be gone).

#include "core/bytes.h"
#include "core/devices/orlun/orlun_data.h"
#include "core/files.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace quirrel {

class UsbConnect;

namespace orlun_files {

enum class FileKind { preset, eq, allPresets };

// What a file holds: the range of area 5 it is read from and written to.
struct FileFormat {
    QString title;     // the default name's start, e.g. "OrlunPreset"
    QString extension; // without the dot, e.g. "olx"
    long long address = 0;
    int size = 0; // bytes exported; an import needs at least this many and writes only these
};
const FileFormat& fileFormat(FileKind kind);

// The overflow menu, in order; a divider stands before an entry that starts a group.
struct MenuEntry {
    QString text;
    QString value;
    bool startsGroup = false;
};
const std::vector<MenuEntry>& menuEntries();

inline const QString importPresetValue = QStringLiteral("imp_preset");
inline const QString exportPresetValue = QStringLiteral("exp_preset");
inline const QString importEqValue = QStringLiteral("imp_eq");
inline const QString exportEqValue = QStringLiteral("exp_eq");
inline const QString importAllValue = QStringLiteral("imp_all");
inline const QString exportAllValue = QStringLiteral("exp_all");
inline const QString factoryValue = QStringLiteral("factory");

inline const QString exportDialogTitle = QStringLiteral("Export");
inline const QString readFailedText = QStringLiteral("Read failed");
inline const QString restoreBusyText = QStringLiteral("Restoring\u2026");

// "Exporting…" for all presets; the other exports run without a busy text.
std::optional<QString> exportBusyText(FileKind kind);
// "Importing…", or "Importing all…" for all presets.
QString importBusyText(FileKind kind);

// The title, "_", the local time stamp (core/files fileTimeStamp), "." and the extension, e.g.
// OrlunPreset_2026-03-01T09-05-07.250.olx.
QString defaultFileName(FileKind kind, const QDateTime& localTime, int microseconds);
QString defaultFileNameNow(FileKind kind);

// The export's bytes as the device holds them, or none when the read failed.
QCoro::Task<std::optional<Bytes>> readForExport(UsbConnect& conn, FileKind kind);

// A file's bytes for an import or the restore, or the notice refusing it.
struct LoadedFile {
    std::optional<Bytes> bytes;
    QString refusal;
};

// The checks before anything is sent (core/files readCheckedFile). The file's name, lower-cased,
// must end with "." and the extension ("Pick a .olx file"); a file shorter than the format's size
// is refused ("File too small") before anything is read, and only the first size bytes are read
// (a read that ends before them is a failed import).
FileCheck importCheck(FileKind kind);

// The factory restore's texts.
inline const QString factoryConfirmTitle = QStringLiteral("Restore factory IR?");
inline const QString factoryConfirmText = QStringLiteral("Overwrites ALL presets with the factory defaults (ZOF.bin).");
inline const QString factoryCancelText = QStringLiteral("Cancel");
inline const QString factoryConfirmButton = QStringLiteral("Restore");

// The application's assets folder: "assets" next to the executable.
QString defaultAssetsDir();
// assetsDir + "/bin/ZOF.bin".
QString factoryImagePath(const QString& assetsDir);

// The first 262144 bytes of the factory image. A missing image gives "Factory data invalid (0
// bytes)", a shorter one "Factory data invalid", one that cannot be read "Import failed: " and why.
LoadedFile loadFactoryImage(const QString& assetsDir);

// What the page is to re-read after a device sequence, so it shows what the device holds.
enum class Reread {
    none,
    editBuffer,  // the edit buffer
    everything,  // the names block, the edit buffer and the current preset index
};

using StillShown = std::function<bool()>;

struct DeviceOutcome {
    bool stopped = false; // the page went away: show nothing, read nothing
    bool succeeded = false;
    QString notice;
    Reread reread = Reread::none;
};

// Writes an import's first size bytes to its range. One preset or the equaliser set: on success
// the refresh code 1 and "Imported", on failure "Import failed"; either way the edit buffer is to
// be re-read. All presets: as restoreFactory, with the notice "Imported". Fewer bytes than the
// format's size send nothing ("File too small").
QCoro::Task<DeviceOutcome> importFile(UsbConnect& conn, FileKind kind, Bytes bytes, StillShown stillShown = {});

// Erases the all-presets image sector by sector (64 of 4096 bytes, in order; the first failure
// ends it with "Erase failed" and writes nothing), then writes the image's first 262144 bytes
// ("Write failed" when that fails); "Factory restored" on success. Either way everything is to be
// re-read. No refresh code is written.
QCoro::Task<DeviceOutcome> restoreFactory(UsbConnect& conn, Bytes image, StillShown stillShown = {});

// What a re-read brought: each part read successfully, or none.
struct Reloaded {
    std::optional<Bytes> names;
    std::optional<Bytes> editBuffer;
    std::optional<int> preset; // clamped to 0..31

    // Decodes what was read into the model and the preset index; the rest stays as it was.
    void applyTo(OrlunEntry& entry, int& presetIndex) const;
};

// The reads of a re-read, one after another: names block, edit buffer, preset index (or only the
// edit buffer). A read that fails is left out without a notice.
QCoro::Task<Reloaded> reload(UsbConnect& conn, Reread what, StillShown stillShown = {});

} // namespace orlun_files

} // namespace quirrel
