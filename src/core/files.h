#pragma once

// The file steps every page's export and import share.

#include "core/bytes.h"

#include <QDateTime>
#include <QString>

namespace quirrel {

enum class FileReadStatus { Ok, Failed, TooLarge };

struct FileContents {
    FileReadStatus status = FileReadStatus::Failed;
    qint64 size = 0; // the file's length, also when it was too large to read
    Bytes bytes;     // the whole file when the status is Ok
    QString error;   // why it could not be read, when the status is Failed
};

// Reads the whole file when it is at most maxSize bytes long. A larger file is not read (its
// length is given); a file that cannot be opened or read gives Failed.
FileContents readFileCapped(const QString& path, qint64 maxSize);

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
