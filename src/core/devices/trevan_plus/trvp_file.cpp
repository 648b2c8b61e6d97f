#include "core/devices/trevan_plus/trvp_file.h"

#include "core/files.h"

#include <QFileInfo>

namespace quirrel::trvp_file {

namespace {

const QString extension = QStringLiteral(".trvp");

QString importFailed(const QString& reason)
{
    return QStringLiteral("Import failed: ") + reason;
}

} // namespace

QString exportFileName(const QDateTime& localTime, int microseconds)
{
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
    if (static_cast<int>(out.bytes.size()) != imageSize) {
        out.bytes.clear();
        out.failure = QStringLiteral("Export failed (bad size)");
    }
    return out;
}

QString saveExport(const QString& path, const Bytes& image)
{
    QString reason;
    if (!saveFileAtomically(path, image, &reason))
        return QStringLiteral("Export failed: ") + reason;
    return QStringLiteral("Saved to ") + path;
}

ImportFile readImportFile(const QString& path)
{
    if (!QFileInfo(path).fileName().toLower().endsWith(extension))
        return {std::nullopt, QStringLiteral("Please pick a .trvp file")};
    FileContents file = readFileCapped(path, imageSize);
    if (file.status == FileReadStatus::Failed)
        return {std::nullopt, importFailed(file.error)};
    if (file.status == FileReadStatus::TooLarge || static_cast<int>(file.bytes.size()) != imageSize)
        return {std::nullopt, QStringLiteral("File is not a valid TrevanPlus image")};
    return {std::move(file.bytes), {}};
}

QString importNotice(bool written)
{
    return written ? QStringLiteral("Imported") : QStringLiteral("Import failed");
}

} // namespace quirrel::trvp_file
