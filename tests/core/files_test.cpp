#include "core/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quirrel;

namespace {

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(data);
    return path;
}

TEST(Files, ReadWithACap)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "a.bin", QByteArray(10, '\x07'));
    const FileContents whole = readFileCapped(path, 10);
    EXPECT_EQ(whole.status, FileReadStatus::Ok);
    EXPECT_EQ(whole.bytes, Bytes(10, 7));

    const FileContents large = readFileCapped(path, 9);
    EXPECT_EQ(large.status, FileReadStatus::TooLarge);
    EXPECT_EQ(large.size, 10) << "the real length, for the format error";
    EXPECT_TRUE(large.bytes.empty());

    EXPECT_EQ(readFileCapped(dir.filePath("none.bin"), 10).status, FileReadStatus::Failed);
    EXPECT_EQ(readFileCapped(dir.path(), 10).status, FileReadStatus::Failed) << "a folder is no file";
}

TEST(Files, AtomicSaveReplacesWholeOrReportsFailure)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "out.bin", "old");
    ASSERT_TRUE(saveFileAtomically(path, {1, 2, 3}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(toBytes(file.readAll()), Bytes({1, 2, 3}));

    EXPECT_FALSE(saveFileAtomically(dir.filePath("missing/folder/out.bin"), {1}));
    EXPECT_FALSE(saveFileAtomically(dir.path(), {1})) << "a folder cannot be replaced by a file";
    EXPECT_TRUE(QDir(dir.path()).exists());
}

TEST(Files, SuffixIsAppendedOnlyWhenMissing)
{
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"out", "out.brxII"},
        {"OUT.BRXII", "OUT.BRXII"},
        {"x.brxii.txt", "x.brxii.txt.brxII"},
        {"x.brx", "x.brx.brxII"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withSuffix(c.path, ".brxii", ".brxII"), QString::fromLatin1(c.expected)) << c.path;
}

TEST(Files, TimeStampIsLocalIsoWithDashes)
{
    const QDateTime at(QDate(2026, 3, 1), QTime(9, 5, 7, 250));
    EXPECT_EQ(fileTimeStamp(at, 0), "2026-03-01T09-05-07.250");
    EXPECT_EQ(fileTimeStamp(at, 6), "2026-03-01T09-05-07.250006");
    EXPECT_EQ(fileTimeStamp(QDateTime(QDate(2025, 1, 31), QTime(14, 5, 9, 123)), 456),
              "2025-01-31T14-05-09.123456");
}

} // namespace
