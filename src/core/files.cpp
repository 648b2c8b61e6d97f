#include "core/files.h"

#include <QFile>
#include <QSaveFile>
#include <chrono>

namespace quirrel {

FileContents readFileCapped(const QString& path, qint64 maxSize)
{
    FileContents result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    result.size = file.size();
    if (result.size > maxSize) {
        result.status = FileReadStatus::TooLarge;
        return result;
    }
    // Read one byte past the cap, so a file that grew since its size was taken is seen.
    const QByteArray data = file.read(maxSize + 1);
    if (file.error() != QFileDevice::NoError) {
        result.error = file.errorString();
        return result;
    }
    result.size = data.size();
    if (result.size > maxSize) {
        result.status = FileReadStatus::TooLarge;
        return result;
    }
    result.bytes = toBytes(data);
    result.status = FileReadStatus::Ok;
    return result;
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
