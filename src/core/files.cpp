#include "core/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <cerrno>
#include <io.h>
#endif

namespace quirrel {

namespace {

const QString notRegularFile = QStringLiteral("not a regular file");

// Some disks tell of a failed write only when the bytes are forced out (a full quota, a network
// file system). The rename waits for that answer, which the commit itself does not give; the
// reason, or none when the bytes are on the disk.
std::optional<QString> syncToDisk(QFileDevice& file)
{
#if defined(Q_OS_UNIX)
    if (::fsync(file.handle()) != 0)
        return qt_error_string(errno);
#elif defined(Q_OS_WIN)
    if (::_commit(file.handle()) != 0)
        return qt_error_string(errno);
#endif
    return std::nullopt;
}

// Qt refuses an existing file that may not be written with a sentence of its own; the system's
// reason is the one a new file in the same folder is refused with.
QString openFailure(const QString& path, const QSaveFile& out)
{
    if (QFileInfo::exists(path)) {
#if defined(Q_OS_UNIX)
        if (::access(QFile::encodeName(path).constData(), W_OK) != 0)
            return qt_error_string(errno);
#elif defined(Q_OS_WIN)
        if (::_waccess(QDir::toNativeSeparators(path).toStdWString().c_str(), 2) != 0)
            return qt_error_string(errno);
#endif
    }
    return out.errorString();
}

// A FIFO, a device or a folder; a missing path is not one.
bool existsButIsNoRegularFile(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isFile();
}

#if defined(Q_OS_UNIX)
// Opened non-blocking, so a FIFO swapped in after the check cannot hold the open, and checked
// again once open.
bool openNativeRegularFile(QFile& file, const QString& path, QString& error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = qt_error_string(errno);
        return false;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        error = notRegularFile;
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        error = file.errorString();
        return false;
    }
    return true;
}
#endif

// Opens the file for reading only when it is a regular file: a FIFO or a device could hold the
// open or the read for ever, and opening a device can act on it.
bool openRegularFile(QFile& file, const QString& path, QString& error)
{
    if (existsButIsNoRegularFile(path)) {
        error = notRegularFile;
        return false;
    }
#if defined(Q_OS_UNIX)
    if (QFileInfo(path).isNativePath()) // not one of the program's own resources
        return openNativeRegularFile(file, path, error);
#endif
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

// The file's bytes when its length is at least `least`: at most `most` bytes are read, and a
// longer file is TooLarge unless `keepStart`, which reads its first `most` bytes. A file that
// grew since its length was taken is read on, as far as one byte past the most; so is one whose
// file system gives 0 for a file that holds bytes (/proc, some FUSE and network ones).
struct FileReading::State {
    QFile file;
    FileContents result;
    qint64 least = 0;
    qint64 most = 0;
    qint64 length = 0;        // what the file's length promises, at most the most
    bool readOn = false;      // past the length, to the file's end
    bool lengthUnknown = false; // given as 0: only a read that gives nothing ends the file
    bool keepStart = false;
    bool done = false;

    void finish(FileReadStatus status)
    {
        result.status = status;
        if (status != FileReadStatus::Ok)
            result.bytes = {};
        done = true;
    }

    // True when nothing more is to be read.
    bool readPart(qint64 count)
    {
        const auto have = static_cast<qint64>(result.bytes.size());
        const bool past = have >= length;
        if (past && (!readOn || (!lengthUnknown && file.atEnd())))
            return true;
        const qint64 cap = keepStart ? most : most + 1;
        const qint64 wanted = std::min(count, (past ? cap : length) - have);
        if (wanted <= 0)
            return true;
        result.bytes.resize(static_cast<std::size_t>(have + wanted));
        // A read may stop short with the bytes it got before a failure; the next gives the failure.
        const qint64 got = file.read(reinterpret_cast<char*>(result.bytes.data()) + have, wanted);
        if (got < 0 || file.error() != QFileDevice::NoError) {
            result.error = file.errorString();
            finish(FileReadStatus::Failed);
            return true;
        }
        result.bytes.resize(static_cast<std::size_t>(have + got));
        if (got > 0)
            return false;
        // What came first is not taken for the whole file.
        if (have < length) {
            result.error = QStringLiteral("only %1 of its %2 bytes could be read").arg(have).arg(length);
            finish(FileReadStatus::Failed);
        }
        return true;
    }

    void end()
    {
        if (lengthUnknown) {
            result.size = static_cast<qint64>(result.bytes.size());
            if (result.size < least) {
                finish(FileReadStatus::TooSmall);
                return;
            }
        } else if (readOn) {
            result.size = static_cast<qint64>(result.bytes.size());
        }
        finish(result.size > most && !keepStart ? FileReadStatus::TooLarge : FileReadStatus::Ok);
    }
};

FileReading::FileReading(const QString& path, qint64 least, qint64 most, bool keepStart)
    : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    if (!openRegularFile(s.file, path, s.result.error)) {
        s.finish(FileReadStatus::Failed);
        return;
    }
    s.result.size = s.file.size();
    s.lengthUnknown = s.result.size == 0;
    if (s.result.size < least && !s.lengthUnknown) {
        s.finish(FileReadStatus::TooSmall);
        return;
    }
    if (s.result.size > most && !keepStart) {
        s.finish(FileReadStatus::TooLarge);
        return;
    }
    s.least = least;
    s.most = most;
    s.keepStart = keepStart;
    s.length = std::min(s.result.size, most);
    s.readOn = !keepStart || s.lengthUnknown;
    s.result.bytes.reserve(static_cast<std::size_t>(s.length));
}

FileReading::FileReading(FileReading&&) noexcept = default;
FileReading::~FileReading() = default;

FileReading FileReading::whole(const QString& path, qint64 maxSize)
{
    return FileReading(path, 0, maxSize, false);
}

FileReading FileReading::start(const QString& path, qint64 size)
{
    return FileReading(path, size, size, true);
}

bool FileReading::done() const
{
    return m_state->done;
}

void FileReading::step(qint64 bytes)
{
    State& s = *m_state;
    for (qint64 left = bytes; !s.done && left > 0;) {
        const auto before = static_cast<qint64>(s.result.bytes.size());
        if (s.readPart(left)) {
            if (!s.done)
                s.end();
            return;
        }
        left -= static_cast<qint64>(s.result.bytes.size()) - before;
    }
}

FileContents FileReading::take()
{
    return std::move(m_state->result);
}

namespace {

FileContents readAtOnce(FileReading reading)
{
    while (!reading.done())
        reading.step(std::numeric_limits<qint64>::max());
    return reading.take();
}

} // namespace

FileContents readFileCapped(const QString& path, qint64 maxSize)
{
    return readAtOnce(FileReading::whole(path, maxSize));
}

FileContents readFileStart(const QString& path, qint64 size)
{
    return readAtOnce(FileReading::start(path, size));
}

CheckedFileReading::CheckedFileReading(const QString& path, FileCheck check) : m_check(std::move(check))
{
    if (!m_check.nameSuffix.isEmpty() && !QFileInfo(path).fileName().toLower().endsWith(m_check.nameSuffix))
        return;
    m_reading.emplace(m_check.sizeRule == FileSize::AtLeast ? FileReading::start(path, m_check.size)
                                                            : FileReading::whole(path, m_check.size));
}

bool CheckedFileReading::done() const
{
    return !m_reading || m_reading->done();
}

void CheckedFileReading::step(qint64 bytes)
{
    if (m_reading)
        m_reading->step(bytes);
}

CheckedFile CheckedFileReading::take()
{
    if (!m_reading)
        return {std::nullopt, m_check.wrongNameText};
    FileContents in = m_reading->take();
    if (in.status == FileReadStatus::Failed)
        return {std::nullopt, QStringLiteral("Import failed: ") + in.error};
    const bool sizeFits = in.status == FileReadStatus::Ok
        && (m_check.sizeRule != FileSize::Exact || static_cast<qint64>(in.bytes.size()) == m_check.size);
    if (!sizeFits)
        return {std::nullopt, m_check.wrongSizeText(in.size)};
    return {std::move(in.bytes), {}};
}

CheckedFile readCheckedFile(const QString& path, const FileCheck& check)
{
    CheckedFileReading reading(path, check);
    while (!reading.done())
        reading.step(std::numeric_limits<qint64>::max());
    return reading.take();
}

bool saveFileAtomically(const QString& path, const Bytes& bytes, QString* error)
{
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    // Renaming over a FIFO or a device would replace it, not write to it.
    if (existsButIsNoRegularFile(path))
        return fail(notRegularFile);
    // Unbuffered: a buffered save file writes its last bytes only at commit, and a failure
    // there goes unseen, so a short file would replace the old one. Every write is checked here.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(openFailure(path, out));
    const QByteArray data = toQByteArray(bytes);
    for (qint64 done = 0; done < data.size();) {
        // A short write is followed by another, which gives the reason when it fails.
        const qint64 written = out.write(data.constData() + done, data.size() - done);
        if (written <= 0)
            return fail(out.errorString()); // the temporary goes with `out`
        done += written;
    }
    if (const auto unsynced = syncToDisk(out))
        return fail(*unsynced);
    return out.commit() || fail(out.errorString());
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
