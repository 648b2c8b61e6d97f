#pragma once

// The TrevanPlus image file: the raw settings image (23646 bytes, no header) with the extension
// ".trvp". An export saves the page's model; an import writes a file to the device.
//
// The page's import, in order: hold the page busy (no poll starts); choose any file; importCheck
// (a refusal is shown and nothing is sent); raise the write counter and forget the last read, so a
// poll that overlaps the write is dropped and the next one decodes whatever the device holds;
// write the image with flashWrite at address 0 of area 4 (the link sends it in 24 requests, 23 of
// 1024 bytes and one of 94, and stops at the first that fails); on success decode the image into
// the model and redraw; show importNotice. The export: exportImage, the save dialog with
// exportDialogTitle and exportFileNameNow, then the whole file ("Saved to <path>", or
// "Export failed: <reason>").

#include "core/devices/trevan_plus/trevan_plus_data.h"
#include "core/files.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace quirrel::trvp_file {

inline constexpr int imageSize = TrevanPlusLayout::imageSize;

// The page menu's entries: the value the choice handler compares, and the label shown.
inline const QString importValue = QStringLiteral("import");
inline const QString exportValue = QStringLiteral("export");
inline const QString importLabel = QStringLiteral("Import .trvp\u2026");
inline const QString exportLabel = QStringLiteral("Export .trvp\u2026");
inline const QString exportDialogTitle = QStringLiteral("Export TrevanPlus preset");

// "TrevanPlus_" + the local time stamp + ".trvp", e.g. TrevanPlus_2025-01-31T14-05-09.123456.trvp
// (the three digits of microseconds only when they are not zero).
QString exportFileName(const QDateTime& localTime, int microseconds);
QString exportFileNameNow();

// What an export saves: the model's image, or the notice why there is none.
struct ExportImage {
    Bytes bytes;
    std::optional<QString> failure;
};
ExportImage exportImage(const TrvpModel& model);

// The checks before anything is sent (core/files readCheckedFile). The name, in any case, must
// end with ".trvp" ("Please pick a .trvp file"); the file is read once, and the bytes read must
// be exactly the image ("File is not a valid TrevanPlus image"), so a file that grows after its
// length was taken is refused too.
FileCheck importCheck();

// After the image's write: "Imported", or "Import failed".
QString importNotice(bool written);

} // namespace quirrel::trvp_file
