/*
 * Builds the file names, export image, import check and notices of the TrevanPlus image file from
 * the model and the shared file helpers.
 */
#include "core/devices/trevan_plus/trvp_file.h"

#include "core/files.h"


namespace quirrel::trvp_file {

namespace {

const QString extension = QStringLiteral(".trvp");

} // namespace

QString exportFileName(const QDateTime& localTime, int microseconds)
{
    // The two name builders differ only in where the time stamp comes from. Both use the same
    // prefix and extension.
    return QStringLiteral("TrevanPlus_") + fileTimeStamp(localTime, microseconds) + extension;
}

QString exportFileNameNow()
{
    return QStringLiteral("TrevanPlus_") + fileTimeStampNow() + extension;
}

ExportImage exportImage(const TrvpModel& model)
{
    ExportImage out;
    out.bytes = model.exportData();
    // The exported size is checked again. On a mismatch the bytes are dropped, so the caller gets
    // only the failure notice and nothing to save.
    if (static_cast<int>(out.bytes.size()) != imageSize) {
        out.bytes.clear();
        out.failure = QStringLiteral("Export failed (bad size)");
    }
    return out;
}

FileCheck importCheck()
{
    FileCheck check;
    check.nameSuffix = extension;
    check.wrongNameText = QStringLiteral("Please pick a .trvp file");
    check.sizeRule = FileSize::Exact;
    check.size = imageSize;
    // The size read is ignored, so every wrong size gets the same text.
    check.wrongSizeText = [](qint64) { return QStringLiteral("File is not a valid TrevanPlus image"); };
    return check;
}

QString importNotice(bool written)
{
    return written ? QStringLiteral("Imported") : QStringLiteral("Import failed");
}

} // namespace quirrel::trvp_file
