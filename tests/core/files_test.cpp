/*
 * Tests the file helpers that imports and exports use. readFileCapped and readFileStart give a
 * FileContents with status, length and error text. readCheckedFile applies a FileCheck of name
 * suffix and size rule and gives either bytes or a refusal. FileReading and CheckedFileReading do
 * the same reads in steps, and saveFileAtomically writes through a temporary and a sync. Failures
 * are injected in two ways: child processes run one DISABLED_ test of this program under a size
 * limit, reduced permissions or failing reads and print result lines for the parent, while sync
 * failures come from replacing fsync in this process.
 */
#include "core/files.h"

#include "core/devices/factory_defaults.h"

#include "support/async.h"
#include "support/file_faults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <functional>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {
// The error the next syncs to disk report, as a disk that tells of a failed write only then; 0:
// they pass through to the system.
std::atomic<int> failingSyncError{0};
// A folder that the next sync removes with all it holds, before it syncs, as a disk pulled out or
// another program cleaning up while a save runs; null: none.
std::atomic<const QString*> folderRemovedAtSync{nullptr};
} // namespace

// Takes the place of the C library's for the whole test program, so the save's own sync meets it.
extern "C" int fsync(int fd)
{
    // The exchange with null lets the removal happen at only the first sync after the pointer is
    // set, and lets the test see afterwards that a sync came.
    if (const QString* folder = folderRemovedAtSync.exchange(nullptr))
        QDir(*folder).removeRecursively();
    // Reports the injected error the way the C library does, -1 with errno set, so the save sees
    // what a real failing disk would give.
    if (const int error = failingSyncError.load()) {
        errno = error;
        return -1;
    }
    // Without an injected error, the system call is made directly, because calling fsync by name
    // would reach this function again.
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

// Writes data under name in the temporary folder and returns the path, replacing any earlier file
// of that name.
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

    // A cap one byte below the length refuses the read and returns no bytes.
    const FileContents large = readFileCapped(path, 9);
    EXPECT_EQ(large.status, FileReadStatus::TooLarge);
    EXPECT_EQ(large.size, 10) << "the real length, for the format error";
    EXPECT_TRUE(large.bytes.empty());

    // The factory image path names a resource, which must read like a file on disk, here under a 1
    // MiB cap.
    EXPECT_EQ(readFileCapped(factoryImagePath("BRF.bin"), 1 << 20).status, FileReadStatus::Ok) << "a resource";
    EXPECT_EQ(readFileCapped(dir.filePath("none.bin"), 10).status, FileReadStatus::Failed);
    EXPECT_EQ(readFileCapped(dir.path(), 10).status, FileReadStatus::Failed) << "a folder is no file";
}

// The process's own command line: /proc gives its length as 0, and it does not change while the
// test runs.
const QString unsizedFile = QStringLiteral("/proc/self/cmdline");

// An import's check of a file, each length refused with the length it was refused for.
FileCheck checkOf(FileSize rule, qint64 size)
{
    FileCheck check;
    check.sizeRule = rule;
    check.size = size;
    // The refusal names the length it was refused for, so a test can see which length the check
    // judged.
    check.wrongSizeText = [](qint64 length) { return QStringLiteral("wrong size %1").arg(length); };
    return check;
}

TEST(Files, AFileWhoseLengthIsGivenAsZeroIsReadToItsEndWithinTheCap)
{
    // The precondition: the file reports length 0, so a reader that trusted the length would read
    // nothing.
    ASSERT_EQ(QFileInfo(unsizedFile).size(), 0);
    std::ifstream in(unsizedFile.toStdString(), std::ios::binary);
    // The true content is read to its end with std::ifstream, apart from the code under test.
    const Bytes whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto n = static_cast<qint64>(whole.size());
    ASSERT_GT(n, 1);
    const QString wrongSize = QStringLiteral("wrong size %1").arg(n);
    const struct {
        FileSize rule;
        qint64 size;
        std::optional<Bytes> bytes;
        QString refusal;
    } cases[] = {
        {FileSize::AtMost, n, whole, {}},
        {FileSize::AtMost, n - 1, std::nullopt, wrongSize},
        {FileSize::Exact, n, whole, {}},
        {FileSize::Exact, n + 1, std::nullopt, wrongSize},
        {FileSize::AtLeast, n - 1, Bytes(whole.begin(), whole.end() - 1), {}},
        {FileSize::AtLeast, n + 1, std::nullopt, wrongSize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "rule " << static_cast<int>(c.rule) << ", size " << c.size);
        const CheckedFile checked = readCheckedFile(unsizedFile, checkOf(c.rule, c.size));
        EXPECT_EQ(checked.bytes, c.bytes);
        EXPECT_EQ(checked.refusal, c.refusal);
    }
}

// A read in steps of a third of the file ends as the read at once does.
TEST(Files, AReadInStepsGivesTheWholeRead)
{
    QTemporaryDir dir;
    // Byte i is i × 31 modulo 256, so a shifted or repeated block in a stepped read changes the
    // comparison.
    QByteArray data(3000, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 31);
    const QString path = writeFile(dir, "a.bin", data);
    const struct {
        const char* what;
        std::function<FileReading()> reading;
        FileContents whole;
        int leastSteps;
    } cases[] = {
        {"whole", [&] { return FileReading::whole(path, 3000); }, readFileCapped(path, 3000), 3},
        {"start", [&] { return FileReading::start(path, 2500); }, readFileStart(path, 2500), 3},
        {"too large", [&] { return FileReading::whole(path, 2999); }, readFileCapped(path, 2999), 0},
        {"too small", [&] { return FileReading::start(path, 3001); }, readFileStart(path, 3001), 0},
        {"missing", [&] { return FileReading::whole(dir.filePath("none.bin"), 10); },
         readFileCapped(dir.filePath("none.bin"), 10), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FileReading reading = c.reading();
        int steps = 0;
        for (; !reading.done(); ++steps)
            reading.step(1000);
        EXPECT_GE(steps, c.leastSteps);
        const FileContents got = reading.take();
        EXPECT_EQ(got.status, c.whole.status);
        EXPECT_EQ(got.size, c.whole.size);
        EXPECT_EQ(got.bytes, c.whole.bytes);
        EXPECT_EQ(got.error, c.whole.error);
    }
    // readFileStart takes the first 2500 bytes of a 3000-byte file rather than refusing the longer
    // file.
    EXPECT_EQ(readFileStart(path, 2500).bytes, Bytes(data.begin(), data.begin() + 2500));
}

// A checked read in steps of a third of the file ends as the checked read at once does.
TEST(Files, ACheckedReadInStepsGivesTheCheckedRead)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "a.syx", QByteArray(3000, '\x5A'));
    // Each check here also demands the .syx suffix, so the a.bin case is refused by its name.
    const auto named = [](FileSize rule, qint64 size) {
        FileCheck check = checkOf(rule, size);
        check.nameSuffix = QStringLiteral(".syx");
        check.wrongNameText = QStringLiteral("wrong name");
        return check;
    };
    const struct {
        const char* what;
        QString path;
        FileCheck check;
        int leastSteps;
    } cases[] = {
        {"at most", path, named(FileSize::AtMost, 3000), 3},
        {"exact", path, named(FileSize::Exact, 3000), 3},
        {"at least", path, named(FileSize::AtLeast, 2500), 3},
        {"too large", path, named(FileSize::AtMost, 2999), 0},
        {"not exact", path, named(FileSize::Exact, 2999), 0},
        {"wrong name", dir.filePath("a.bin"), named(FileSize::AtMost, 3000), 0},
        {"missing", dir.filePath("none.syx"), named(FileSize::AtMost, 3000), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CheckedFileReading reading(c.path, c.check);
        int steps = 0;
        for (; !reading.done(); ++steps)
            reading.step(1000);
        EXPECT_GE(steps, c.leastSteps);
        const CheckedFile got = reading.take();
        const CheckedFile whole = readCheckedFile(c.path, c.check);
        EXPECT_EQ(got.bytes, whole.bytes);
        EXPECT_EQ(got.refusal, whole.refusal);
    }
}

TEST(Files, AtomicSaveReplacesWholeOrReportsFailure)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "out.bin", "old");
    // The file held "old" before, so reading back exactly three bytes shows it was replaced, not
    // written over at its start.
    ASSERT_TRUE(saveFileAtomically(path, {1, 2, 3}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(toBytes(file.readAll()), Bytes({1, 2, 3}));

    // A save into a folder that does not exist fails.
    EXPECT_FALSE(saveFileAtomically(dir.filePath("missing/folder/out.bin"), {1}));
    EXPECT_FALSE(saveFileAtomically(dir.path(), {1})) << "a folder cannot be replaced by a file";
    EXPECT_TRUE(QDir(dir.path()).exists());
}

// Reads the whole file, or gives empty bytes when it cannot be opened.
Bytes readBack(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? toBytes(file.readAll()) : Bytes{};
}

// The reads an import makes, and why each refused the path.
QStringList readRefusals(const QString& path)
{
    // The checked read's refusal carries an "Import failed: " prefix that the two plain reads
    // lack.
    return {readFileCapped(path, 10).error, readFileStart(path, 10).error,
            readCheckedFile(path, checkOf(FileSize::AtMost, 10)).refusal};
}

TEST(Files, APathThatIsNoRegularFileIsRefusedWithoutWaitingOnIt)
{
    QTemporaryDir dir;
    // A FIFO nobody answers: a read that opened it and waited for data would hang, so the test
    // shows the file type is checked first.
    const UnansweredFifo fifo(dir.filePath("pipe.mid"));
    const QString reason = "not a regular file";
    const QStringList refused{reason, reason, "Import failed: " + reason};
    // A FIFO, a device that never ends and a directory all get the same reason from all three
    // reads.
    for (const QString& path : {fifo.path(), QStringLiteral("/dev/zero"), dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(readRefusals(path), refused);
    }
    // A missing path is refused with the system's own text instead.
    EXPECT_EQ(readRefusals(dir.filePath("none.mid")).first(), "No such file or directory");

    QString why;
    // A save onto the FIFO is refused for the same reason, and the FIFO stays.
    EXPECT_FALSE(saveFileAtomically(fifo.path(), {1}, &why));
    EXPECT_EQ(why, reason);
    QFileInfo kept(fifo.path());
    EXPECT_FALSE(kept.isFile()) << "the FIFO is not replaced by a file";
}

// The child's half of the tests below: one save of QUIRREL_TEST_SIZE bytes to QUIRREL_TEST_PATH.
TEST(FilesUnderAFileSizeLimit, DISABLED_SaveOnce)
{
    ASSERT_TRUE(applyParentsFileFaults());
    // Path and size come from the environment, so one child test serves every case.
    const Bytes bytes(qEnvironmentVariable("QUIRREL_TEST_SIZE").toULongLong(), 0x5A);
    QString reason;
    const bool saved = saveFileAtomically(qEnvironmentVariable("QUIRREL_TEST_PATH"), bytes, &reason);
    std::printf("result: %s\n", saved ? "saved" : qPrintable("failed: " + reason));
    // Flushing sends the line to the parent at once, before the child exits.
    std::fflush(stdout);
}

TEST(FilesUnderAFileSizeLimit, AFailedSaveKeepsTheOldFileByteForByteAndSaysWhy)
{
    // The child runs with a 4096-byte file size limit, so saves up to 4096 bytes succeed and any
    // larger one fails while writing.
    constexpr qint64 limit = 4096;
    const Bytes old(3000, 0x01);
    const struct {
        qint64 size;
        bool oldFile;
        const char* result;
    } cases[] = {
        {100, true, "saved"},
        {limit, true, "saved"},
        {limit + 1, true, "failed: File too large"}, // only the last write fails
        {limit + 1, false, "failed: File too large"},
        {40000, true, "failed: File too large"}, // more than one buffer's worth
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << (c.oldFile ? " over an old file" : " as a new file"));
        QTemporaryDir dir;
        const QString path = dir.filePath("out.bin");
        if (c.oldFile) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(toQByteArray(old)), static_cast<qint64>(old.size()));
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUIRREL_TEST_PATH", path);
        environment.insert("QUIRREL_TEST_SIZE", QString::number(c.size));
        // The child is this test program running only DISABLED_SaveOnce, under the limit and with
        // the case's environment.
        const auto child = startTestUnderFileSizeLimit("FilesUnderAFileSizeLimit.DISABLED_SaveOnce", limit, environment);
        EXPECT_EQ(childLineAfter(*child, "result: ").toStdString(), c.result) << child->errors().toStdString();
        EXPECT_TRUE(child->waitForCleanExit(generousWaitMs));

        const bool saved = QString::fromLatin1(c.result) == "saved";
        // Hidden and system entries are listed too, so a leftover temporary with a dot name would
        // still be found.
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        EXPECT_EQ(left, saved || c.oldFile ? QStringList{"out.bin"} : QStringList{}) << "no temporary is left";
        if (saved || c.oldFile) {
            // After a failed save over an old file, all 3000 old bytes must remain, not a cut or
            // partly overwritten file.
            EXPECT_EQ(readBack(path), saved ? Bytes(static_cast<std::size_t>(c.size), 0x5A) : old);
        }
    }
}

TEST(FilesBoundByPermissions, ASaveToAFolderThatCannotBeWrittenSaysTheSystemsReasonAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("locked");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString old = writeFile(dir, "locked/old.bin", "old");
    // The old file is read-only, and the folder may be listed and entered but not written. Neither
    // replacing old.bin nor creating new.bin can succeed.
    ASSERT_TRUE(QFile::setPermissions(old, QFile::ReadOwner));
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    for (const char* name : {"old.bin", "new.bin"}) {
        SCOPED_TRACE(name);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUIRREL_TEST_PATH", folder + '/' + name);
        environment.insert("QUIRREL_TEST_SIZE", "3");
        const auto child = startTestBoundByPermissions("FilesUnderAFileSizeLimit.DISABLED_SaveOnce", environment);
        EXPECT_EQ(childLineAfter(*child, "result: ").toStdString(), "failed: Permission denied")
            << child->errors().toStdString();
        EXPECT_TRUE(child->waitForCleanExit(generousWaitMs));
        // Only old.bin remains, with its old content, whichever name was saved.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"old.bin"});
        EXPECT_EQ(readBack(old), Bytes({'o', 'l', 'd'}));
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); // so it can be removed
}

// What a read gives, for the child's report.
QString readResult(const FileContents& in)
{
    return in.status == FileReadStatus::Ok ? QStringLiteral("%1 bytes").arg(in.bytes.size()) : in.error;
}

// What an import's read gives, for the child's report.
void printCheckedRead(const CheckedFile& checked)
{
    std::printf("checked: %s\n",
                qPrintable(checked.bytes ? QStringLiteral("%1 bytes").arg(checked.bytes->size()) : checked.refusal));
    std::fflush(stdout);
}

// The child's half of the next test: each way an import reads QUIRREL_TEST_PATH, whose whole
// length it takes.
TEST(FilesOnAFailingDisk, DISABLED_ReadOnce)
{
    ASSERT_TRUE(applyParentsFileFaults());
    const QString path = qEnvironmentVariable("QUIRREL_TEST_PATH");
    // The Exact check takes the file's length as measured here, so each read asks for the whole
    // file and a read that stops early is short.
    const FileCheck exact = checkOf(FileSize::Exact, QFileInfo(path).size());
    std::printf("capped: %s\n", qPrintable(readResult(readFileCapped(path, exact.size))));
    std::printf("start: %s\n", qPrintable(readResult(readFileStart(path, exact.size))));
    printCheckedRead(readCheckedFile(path, exact));
}

// The child's half of the test after the next: an import of a file whose length is given as 0.
TEST(FilesOnAFailingDisk, DISABLED_ReadUnsizedOnce)
{
    ASSERT_TRUE(applyParentsFileFaults());
    printCheckedRead(readCheckedFile(unsizedFile, checkOf(FileSize::AtMost, 1 << 20)));
}

TEST(FilesOnAFailingDisk, AReadThatEndsBeforeTheFilesLengthIsAFailedReadWithTheSystemsReason)
{
    const struct {
        qint64 goodBytes;
        int error;
        const char* result;
    } cases[] = {
        {4096, EIO, "Input/output error"},
        {4096, 0, "only 4096 of its 5000 bytes could be read"}, // cut short, no error given
        {5000, EIO, "5000 bytes"},                               // every byte there: the read is whole
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.goodBytes << " good bytes, then error " << c.error);
        QTemporaryDir dir;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUIRREL_TEST_PATH", writeFile(dir, "two messages.syx", QByteArray(5000, '\x01')));
        const auto child = startTestWithFailingReads("FilesOnAFailingDisk.DISABLED_ReadOnce",
                                                     {dir.path(), c.goodBytes, c.error}, environment);
        const std::string result = c.result;
        // Plain reads print their result unchanged. The checked read prefixes refusals with
        // "Import failed: " but prints a whole read as a byte count, like the others.
        const std::string refusal = result.ends_with(" bytes") ? result : "Import failed: " + result;
        EXPECT_EQ(childLineAfter(*child, "capped: ").toStdString(), result) << child->errors().toStdString();
        EXPECT_EQ(childLineAfter(*child, "start: ").toStdString(), result);
        EXPECT_EQ(childLineAfter(*child, "checked: ").toStdString(), refusal);
        EXPECT_TRUE(child->waitForCleanExit(generousWaitMs));
    }
}

// Of a file whose length is given as 0 the read goes on to the file's end; a read that fails on
// the way is a failed read with the system's reason, not the bytes that came first.
TEST(FilesOnAFailingDisk, AReadOfAFileWhoseLengthIsGivenAsZeroFailsWithTheSystemsReason)
{
    const struct {
        int error;
        const char* result;
    } cases[] = {
        {EIO, "Import failed: Input/output error"},
        {0, "5 bytes"}, // the file ends there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // The injected failure applies to reads below /proc, so the read of the process's command
        // line stops after 5 bytes.
        const auto child = startTestWithFailingReads("FilesOnAFailingDisk.DISABLED_ReadUnsizedOnce",
                                                     {QStringLiteral("/proc"), 5, c.error},
                                                     QProcessEnvironment::systemEnvironment());
        EXPECT_EQ(childLineAfter(*child, "checked: ").toStdString(), c.result) << child->errors().toStdString();
        EXPECT_TRUE(child->waitForCleanExit(generousWaitMs));
    }
}

TEST(Files, ASaveTheDiskFailsOnlyAtItsSyncKeepsTheOldFileAndSaysWhy)
{
    for (const int error : {ENOSPC, EIO}) {
        SCOPED_TRACE(error);
        QTemporaryDir dir;
        const QString path = writeFile(dir, "out.bin", "old");
        // The injected error is cleared right after the save, so later syncs in this process reach
        // the disk as usual.
        failingSyncError = error;
        QString reason;
        const bool saved = saveFileAtomically(path, {1, 2, 3}, &reason);
        failingSyncError = 0;
        EXPECT_FALSE(saved);
        // The reason is Qt's text for the same errno, the system's own message.
        EXPECT_EQ(reason, qt_error_string(error));
        EXPECT_EQ(readBack(path), Bytes({'o', 'l', 'd'}));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"out.bin"})
            << "no temporary is left";
    }
}

// Every byte is written and synced; only the commit that puts the file in place fails, as its
// folder has gone meanwhile. The save says so and why.
TEST(Files, ASaveWhoseFolderGoesBeforeItsCommitFailsAndSaysWhy)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("stick");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The fsync replacement removes the folder during the save's sync, after its bytes are
    // written. The pointer to this local stays valid because the save ends within this scope.
    folderRemovedAtSync = &folder;
    QString reason;
    const bool saved = saveFileAtomically(folder + "/out.bin", {1, 2, 3}, &reason);
    ASSERT_EQ(folderRemovedAtSync.load(), nullptr) << "the save synced";
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(saved);
    EXPECT_FALSE(reason.isEmpty()) << "why it failed";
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
    // The suffix test ignores case and looks only at the end of the path. OUT.BRXII is kept, while
    // .brxii in the middle or the shorter .brx gets .brxII appended.
    for (const auto& c : cases)
        EXPECT_EQ(withSuffix(c.path, ".brxii", ".brxII"), QString::fromLatin1(c.expected)) << c.path;
}

TEST(Files, TimeStampIsLocalIsoWithDashes)
{
    const QDateTime at(QDate(2026, 3, 1), QTime(9, 5, 7, 250));
    // Dashes stand in place of ISO's colons, and the milliseconds always take three digits. A
    // nonzero second argument adds three more, zero-padded, and 0 adds none.
    EXPECT_EQ(fileTimeStamp(at, 0), "2026-03-01T09-05-07.250");
    EXPECT_EQ(fileTimeStamp(at, 6), "2026-03-01T09-05-07.250006");
    EXPECT_EQ(fileTimeStamp(QDateTime(QDate(2025, 1, 31), QTime(14, 5, 9, 123)), 456),
              "2025-01-31T14-05-09.123456");
}

} // namespace
