#include "core/files.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <chrono>

namespace quirrel {

namespace {

// The file's bytes when its length is at least `least`: at most `most` bytes are read, and a
// longer file is TooLarge unless `keepStart`, which reads its first `most` bytes. Lengths are
// checked again after the read, so a file that changed since its length was taken is seen.
FileContents readBounded(const QString& path, qint64 least, qint64 most, bool keepStart)
{
    FileContents result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    result.size = file.size();
    if (result.size < least) {
        result.status = FileReadStatus::TooSmall;
        return result;
    }
    if (result.size > most && !keepStart) {
        result.status = FileReadStatus::TooLarge;
        return result;
    }
    const QByteArray data = file.read(keepStart ? most : most + 1);
    if (file.error() != QFileDevice::NoError) {
        result.error = file.errorString();
        return result;
    }
    result.size = data.size();
    if (result.size < least || result.size > most) {
        result.status = result.size < least ? FileReadStatus::TooSmall : FileReadStatus::TooLarge;
        return result;
    }
    result.bytes = toBytes(data);
    result.status = FileReadStatus::Ok;
    return result;
}

} // namespace

FileContents readFileCapped(const QString& path, qint64 maxSize)
{
    return readBounded(path, 0, maxSize, false);
}

FileContents readFileStart(const QString& path, qint64 size)
{
    return readBounded(path, size, size, true);
}

CheckedFile readCheckedFile(const QString& path, const FileCheck& check)
{
    if (!check.nameSuffix.isEmpty() && !QFileInfo(path).fileName().toLower().endsWith(check.nameSuffix))
        return {std::nullopt, check.wrongNameText};
    FileContents in =
        check.sizeRule == FileSize::AtLeast ? readFileStart(path, check.size) : readFileCapped(path, check.size);
    if (in.status == FileReadStatus::Failed)
        return {std::nullopt, QStringLiteral("Import failed: ") + in.error};
    const bool sizeFits = in.status == FileReadStatus::Ok
        && (check.sizeRule != FileSize::Exact || static_cast<qint64>(in.bytes.size()) == check.size);
    if (!sizeFits)
        return {std::nullopt, check.wrongSizeText(in.size)};
    return {std::move(in.bytes), {}};
}

bool saveFileAtomically(const QString& path, const Bytes& bytes, QString* error)
{
    QSaveFile out(path);
    const auto fail = [&out, error] {
        if (error)
            *error = out.errorString();
        return false;
    };
    if (!out.open(QIODevice::WriteOnly))
        return fail();
    if (out.write(toQByteArray(bytes)) != static_cast<qint64>(bytes.size())) {
        fail();
        out.cancelWriting();
        return false;
    }
    return out.commit() || fail();
}

QString withSuffix(const QString& path, const QString& suffixTest, const QString& suffixAppend)
{
    return path.toLower().endsWith(suffixTest) ? path : path + suffixAppend;
}

QString fileTimeStamp(const QDateTime& localTime, int microseconds)
{
    QString stamp = localTime.toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss.zzz"));
    if (microseconds > 0)
        stamp += QStringLiteral("%1").arg(microseconds, 3, 10, QLatin1Char('0'));
    return stamp;
}

QString fileTimeStampNow()
{
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(sinceEpoch / 1000);
    return fileTimeStamp(local, static_cast<int>(sinceEpoch % 1000));
}

} // namespace quirrel
