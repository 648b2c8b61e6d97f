#pragma once

// The file steps every page's export and import share.

#include "core/bytes.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace quirrel {

enum class FileReadStatus { Ok, Failed, TooLarge, TooSmall };

struct FileContents {
    FileReadStatus status = FileReadStatus::Failed;
    qint64 size = 0; // the file's length, also when it was too large to read
    Bytes bytes;     // the whole file when the status is Ok
    QString error;   // why it could not be read, when the status is Failed
};

// Reads the whole file when it is at most maxSize bytes long. A larger file is not read (its
// length is given); a file that cannot be opened or read gives Failed, and so does a read that
// ends before the file's length, with the system's reason when it gives one. A file whose file
// system gives its length as 0 (/proc, some FUSE and network file systems) is read to its end,
// and refused as larger once it passes maxSize.
FileContents readFileCapped(const QString& path, qint64 maxSize);

// Reads the first `size` bytes of the file, whatever its length. A shorter file is refused
// (TooSmall) before any byte is read, unless its length is given as 0, when it is read to learn
// it; a read that ends before the length given gives Failed.
FileContents readFileStart(const QString& path, qint64 size);

// Either read in steps, so that a long file can be read a part at a time between other work.
class FileReading {
public:
    // The read of readFileCapped.
    static FileReading whole(const QString& path, qint64 maxSize);
    // The read of readFileStart.
    static FileReading start(const QString& path, qint64 size);
    FileReading(FileReading&&) noexcept;
    ~FileReading();

    bool done() const;
    // Reads at most this many more bytes (until done).
    void step(qint64 bytes);
    // What the read gives, once done.
    FileContents take();

private:
    FileReading(const QString& path, qint64 least, qint64 most, bool keepStart);
    struct State;
    std::unique_ptr<State> m_state;
};

// How an import reads its file.
enum class FileSize {
    Exact,   // exactly size bytes
    AtLeast, // the first size bytes of a file of at least that length
    AtMost,  // the whole file, at most size bytes
};

// What an import asks of the chosen file before anything is sent.
struct FileCheck {
    QString nameSuffix;    // lower-case ending the file's name must have; empty: any name
    QString wrongNameText; // the refusal for another name
    FileSize sizeRule = FileSize::AtMost;
    qint64 size = 0;
    std::function<QString(qint64 length)> wrongSizeText; // the refusal for another length
};

// A checked file's bytes, or the notice that refuses it.
struct CheckedFile {
    std::optional<Bytes> bytes;
    QString refusal;
};

// The name is checked first, then the file is read as the size rule says. A file that cannot be
// read gives "Import failed: " and why.
CheckedFile readCheckedFile(const QString& path, const FileCheck& check);

// The read of readCheckedFile in steps, so that a long file is read a part at a time between
// other work.
class CheckedFileReading {
public:
    CheckedFileReading(const QString& path, FileCheck check);

    bool done() const;
    // Reads at most this many more bytes (until done).
    void step(qint64 bytes);
    // What the read gives, once done.
    CheckedFile take();

private:
    FileCheck m_check;
    std::optional<FileReading> m_reading; // none once the name is refused
};

// Writes the bytes through a temporary file that replaces the target only once it is complete,
// so a failure leaves the old file (or none) and never half a file. False on any failure, with
// the reason in *error when one is given.
bool saveFileAtomically(const QString& path, const Bytes& bytes, QString* error = nullptr);

// The path with the suffix appended unless its lower-cased form already ends with suffixTest
// (e.g. ".brxii" kept in any case, ".brxII" appended).
QString withSuffix(const QString& path, const QString& suffixTest, const QString& suffixAppend);

// A local date and time for default file names, in ISO 8601 form with "-" for ":":
// 2026-03-01T09-05-07.250, with three more digits of microseconds when they are not zero.
QString fileTimeStamp(const QDateTime& localTime, int microseconds);
// The time stamp of this moment.
QString fileTimeStampNow();

} // namespace quirrel
