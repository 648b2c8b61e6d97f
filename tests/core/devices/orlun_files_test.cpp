/*
 * Drives the Orlun file helpers against an emulated device on a fake MIDI port. Covered are
 * default file names, the file menu and busy texts, export reads, import file checks, and the
 * request sequences of preset, EQ, all-presets and factory imports. Reloads and stopping once the
 * page is gone are checked too. The fixture connects a UsbConnect over a MidiTransport to the
 * emulated box, exposes the box's memory for setup and checks, and counts erase, write and read
 * commands in the box's request log. Contiguous write requests are merged, so a transfer sent in
 * pieces compares as one range. Fault flags on the device refuse requests or fail a numbered
 * write.
 */
#include "core/devices/orlun/orlun_files.h"
#include "core/usb/midi_transport.h"
#include "core/usb/usb_connect.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/emulated_models.h"
#include "support/fake_midi_port_service.h"
#include "support/file_faults.h"
#include "support/orlun_memory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;
using namespace quirrel::orlun;
using namespace quirrel::orlun_files;

namespace {

// Command codes as they appear in the emulated device's request log; the tests filter and count
// requests by them.
constexpr int eraseCommand = 0x21;
constexpr int writeCommand = 0x22;
constexpr int readCommand = 0x23;

// Deterministic filler: byte i is (31 i + i / 251 + seed) mod 256. Different seeds and positions
// give different bytes, so a shifted or truncated copy fails the comparison.
Bytes pattern(std::size_t size, int seed)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 31 + i / 251 + static_cast<std::size_t>(seed)) & 0xFF);
    return bytes;
}

// Copies length bytes starting at at; the caller keeps the range inside bytes.
Bytes range(const Bytes& bytes, std::size_t at, std::size_t length)
{
    return Bytes(bytes.begin() + static_cast<long long>(at), bytes.begin() + static_cast<long long>(at + length));
}

// A cabinet box on a fake port and the link a page would use, with a folder for files.
class OrlunFilesTest : public testing::Test {
protected:
    // Sets the box up as the ORLUN model and fetches its memory view. It then attaches the box to
    // the fake port service and connects the transport, before any test sends.
    void SetUp() override
    {
        ASSERT_TRUE(configureEmulatedModel(device, "ORLUN"));
        memory = orlunMemory(device);
        ASSERT_NE(memory, nullptr);
        await(transport.connect({device.attach(service, "ORLUN"), "ORLUN"}));
        ASSERT_TRUE(dir.isValid());
    }

    // Writes the bytes to a file of that name in the temporary folder and returns its path. The
    // QFile closes when it leaves scope, so the file is complete before the path is used.
    QString writeFile(const QString& name, const Bytes& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(toQByteArray(bytes));
        return path;
    }

    // Filters the device log by command code and keeps log order.
    std::vector<EmulatedDevice::Request> requestsOf(int command) const
    {
        std::vector<EmulatedDevice::Request> out;
        for (const auto& r : device.log())
            if (r.command == command)
                out.push_back(r);
        return out;
    }

    // The writes' pieces joined again where they follow on from each other.
    struct Written {
        long long address;
        Bytes bytes;
    };
    // A write starting exactly where the previous merged one ends is appended to it. The eight
    // pieces of a preset import therefore show as one range at 0, while the refresh write
    // elsewhere stays separate.
    std::vector<Written> writes() const
    {
        std::vector<Written> out;
        for (const auto& r : requestsOf(writeCommand)) {
            if (!out.empty() && out.back().address + static_cast<long long>(out.back().bytes.size()) == r.address)
                out.back().bytes.insert(out.back().bytes.end(), r.data.begin(), r.data.end());
            else
                out.push_back({r.address, r.data});
        }
        return out;
    }

    // From the next request on, every request the box answers is refused once `count` requests
    // of that command have been answered.
    void refuseAfter(int command, int count)
    {
        // m_handled counts for the whole test, so a second refuseAfter call would share the same
        // counter. Once set, refuse stays on for every later request of any command.
        QObject::connect(&device, &EmulatedDevice::requestHandled, &device, [this, command, count](int handled) {
            if (handled == command && ++m_handled == count)
                device.faults.refuse = true;
        });
    }

    // Declaration order matters: transport takes the service and conn takes the transport, so each
    // is built after, and destroyed before, what it refers to.
    ShortTimings timings;
    FakeMidiPortService service;
    EmulatedDevice device{"ORLUN_3"};
    OrlunMemory* memory = nullptr;
    MidiTransport transport{service};
    UsbConnect conn{transport};
    QTemporaryDir dir;

private:
    int m_handled = 0;
};

} // namespace

TEST(OrlunFiles, NamesMenuAndBusyTexts)
{
    // With a fixed time of 9:05:07.250 the name is built from the date, the time with dashes and
    // the milliseconds. For all presets the extra number 42 is appended as 042.
    const QDateTime at(QDate(2026, 3, 1), QTime(9, 5, 7, 250));
    EXPECT_EQ(defaultFileName(FileKind::preset, at, 0), "OrlunPreset_2026-03-01T09-05-07.250.olx");
    EXPECT_EQ(defaultFileName(FileKind::eq, at, 0), "OrlunEQ_2026-03-01T09-05-07.250.oeq");
    EXPECT_EQ(defaultFileName(FileKind::allPresets, at, 42), "OrlunAll_2026-03-01T09-05-07.250042.aolx");
    EXPECT_TRUE(defaultFileNameNow(FileKind::eq).startsWith("OrlunEQ_"));
    EXPECT_TRUE(defaultFileNameNow(FileKind::eq).endsWith(".oeq"));

    QStringList menu;
    // A group start is marked by a leading bar, so the expected list shows both the order and the
    // three group breaks.
    for (const MenuEntry& e : menuEntries())
        menu << (e.startsGroup ? "| " : "") + e.text + "=" + e.value;
    EXPECT_EQ(menu, (QStringList{"Import preset (.olx)=imp_preset", "Export preset (.olx)=exp_preset",
                                 "| Import EQ (.oeq)=imp_eq", "Export EQ (.oeq)=exp_eq",
                                 "| Import all presets (.aolx)=imp_all", "Export all presets (.aolx)=exp_all",
                                 "| Restore factory=factory"}));

    // Preset and EQ exports show no busy text; only the all-presets export and every import do.
    EXPECT_EQ(exportBusyText(FileKind::preset), std::nullopt);
    EXPECT_EQ(exportBusyText(FileKind::eq), std::nullopt);
    EXPECT_EQ(exportBusyText(FileKind::allPresets), QString("Exporting\u2026"));
    EXPECT_EQ(importBusyText(FileKind::preset), QString("Importing\u2026"));
    EXPECT_EQ(importBusyText(FileKind::eq), QString("Importing\u2026"));
    EXPECT_EQ(importBusyText(FileKind::allPresets), QString("Importing all\u2026"));
    EXPECT_EQ(restoreBusyText, QString("Restoring\u2026"));
}

TEST_F(OrlunFilesTest, EachExportIsTheDeviceBytes)
{
    // Distinct patterns in the edit buffer and the all-presets area keep the export ranges apart.
    memory->editBuffer() = pattern(editBufferSize, 1);
    memory->allPresets() = pattern(allPresetsSize, 2);
    struct Row {
        FileKind kind;
        Bytes expected;
    };
    // The preset is the first 7208 bytes of the edit buffer, the EQ is its 40 bytes from 7168, and
    // all presets is the whole area.
    const Row rows[] = {
        {FileKind::preset, range(memory->editBuffer(), 0, 7208)},
        {FileKind::eq, range(memory->editBuffer(), 7168, 40)},
        {FileKind::allPresets, memory->allPresets()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(fileFormat(row.kind).extension.toStdString());
        const auto bytes = await(readForExport(conn, row.kind));
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(*bytes, row.expected);
    }
    // Exports only read, so any write request would fail this check.
    EXPECT_TRUE(requestsOf(writeCommand).empty());

    // When the box refuses requests, the export gives no bytes at all.
    device.faults.refuse = true;
    EXPECT_EQ(await(readForExport(conn, FileKind::eq)), std::nullopt);
}

TEST_F(OrlunFilesTest, ImportFilesAreCheckedBeforeAnythingIsSent)
{
    struct Row {
        QString name;
        std::size_t size;
        FileKind kind;
        QString refusal; // empty: accepted
    };
    // Extensions match regardless of case and must be the last suffix. Files at least the format's
    // size pass and only that many bytes are kept, while smaller files, empty ones included, are
    // refused.
    const Row rows[] = {
        {"PRESET.OLX", 7208, FileKind::preset, ""},
        {"big.olx", 8192, FileKind::preset, ""},
        {"short.olx", 7207, FileKind::preset, "File too small"},
        {"preset.olx.bak", 7208, FileKind::preset, "Pick a .olx file"},
        {"preset.oeq", 7208, FileKind::preset, "Pick a .olx file"},
        {"eq.oeq", 40, FileKind::eq, ""},
        {"eq.Oeq", 41, FileKind::eq, ""},
        {"eq39.oeq", 39, FileKind::eq, "File too small"},
        {"empty.oeq", 0, FileKind::eq, "File too small"},
        {"all.aolx", 262144, FileKind::allPresets, ""},
        {"short.aolx", 262143, FileKind::allPresets, "File too small"},
        {"all.olx", 262144, FileKind::allPresets, "Pick a .aolx file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        const Bytes content = pattern(row.size, 3);
        // Each file is written to disk and then checked with the same check the import uses.
        const CheckedFile file = readCheckedFile(writeFile(row.name, content), importCheck(row.kind));
        EXPECT_EQ(file.refusal, row.refusal);
        if (row.refusal.isEmpty()) {
            ASSERT_TRUE(file.bytes.has_value());
            EXPECT_EQ(*file.bytes, range(content, 0, static_cast<std::size_t>(fileFormat(row.kind).size)))
                << "only the bytes the import needs";
        } else {
            EXPECT_FALSE(file.bytes.has_value());
        }
    }
    // A file that cannot be opened is refused with the Import failed prefix and a reason after it,
    // not with a size message.
    const CheckedFile missing = readCheckedFile(dir.filePath("gone.olx"), importCheck(FileKind::preset));
    EXPECT_FALSE(missing.bytes.has_value());
    EXPECT_TRUE(missing.refusal.startsWith("Import failed: ")) << missing.refusal.toStdString();
    // Checking files never talks to the box.
    EXPECT_TRUE(device.log().empty());
}

TEST_F(OrlunFilesTest, PresetAndEqImportsWriteTheirRangeThenRefreshOne)
{
    struct Row {
        FileKind kind;
        long long address;
        std::size_t size;
        std::size_t pieces;
    };
    // The preset goes to 0 in eight write pieces and the EQ to 7168 in one, and each is followed
    // by a single refresh write.
    const Row rows[] = {
        {FileKind::preset, 0, 7208, 8},
        {FileKind::eq, 7168, 40, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(fileFormat(row.kind).extension.toStdString());
        // The log is cleared for each row, so the counts cover only this import.
        device.clearLog();
        const Bytes before = pattern(editBufferSize, 4);
        memory->editBuffer() = before;
        // The 8192-byte file is longer than both formats, which checks that only the needed prefix
        // is written.
        const Bytes file = pattern(8192, 5); // longer than the import needs
        const std::size_t refreshesBefore = memory->refreshCodes().size();

        const DeviceOutcome out = await(importFile(conn, row.kind, file));
        EXPECT_FALSE(out.stopped);
        EXPECT_TRUE(out.succeeded);
        EXPECT_EQ(out.notice, "Imported");
        EXPECT_EQ(out.reread, Reread::editBuffer);

        const auto written = writes();
        ASSERT_EQ(written.size(), 2u);
        EXPECT_EQ(written[0].address, row.address);
        EXPECT_EQ(written[0].bytes, range(file, 0, row.size));
        // The one extra write request is the refresh, which writes the byte 1 at refreshAddress
        // and adds one refresh code in the memory.
        EXPECT_EQ(requestsOf(writeCommand).size(), row.pieces + 1);
        EXPECT_EQ(written[1].address, refreshAddress);
        EXPECT_EQ(written[1].bytes, (Bytes{1}));
        EXPECT_EQ(memory->refreshCodes().size(), refreshesBefore + 1);

        // The expected buffer is the old one with the file's first size bytes copied at the import
        // address, so every byte outside that range must keep pattern 4.
        Bytes expected = before;
        std::copy_n(file.begin(), row.size, expected.begin() + row.address);
        EXPECT_EQ(memory->editBuffer(), expected) << "nothing past the range changes";
        EXPECT_TRUE(memory->allPresets() == Bytes(allPresetsSize, 0)) << "no store command";
    }
}

TEST_F(OrlunFilesTest, RefusedAndFailedImports)
{
    // Too short: nothing is sent.
    for (FileKind kind : {FileKind::preset, FileKind::eq, FileKind::allPresets}) {
        const auto size = static_cast<std::size_t>(fileFormat(kind).size);
        const DeviceOutcome out = await(importFile(conn, kind, pattern(size - 1, 6)));
        EXPECT_EQ(out.notice, "File too small");
        EXPECT_EQ(out.reread, Reread::none);
    }
    EXPECT_EQ(await(restoreFactory(conn, pattern(allPresetsSize - 1, 6))).notice, "Factory data invalid");
    EXPECT_TRUE(device.log().empty());

    // A failed write: no refresh, and the edit buffer is to be re-read.
    device.faults.failWriteNumber = device.writeCount() + 1;
    const DeviceOutcome out = await(importFile(conn, FileKind::eq, pattern(40, 7)));
    EXPECT_FALSE(out.succeeded);
    EXPECT_EQ(out.notice, "Import failed");
    EXPECT_EQ(out.reread, Reread::editBuffer);
    EXPECT_EQ(requestsOf(writeCommand).size(), 1u);
    EXPECT_TRUE(memory->refreshCodes().empty());
}

TEST_F(OrlunFilesTest, AllPresetsAreErasedSectorBySectorThenWritten)
{
    memory->allPresets() = Bytes(allPresetsSize, 0x5A); // a write without its erase would show
    memory->editBuffer() = pattern(editBufferSize, 8);
    const Bytes image = pattern(allPresetsSize + 100, 9);

    struct Row {
        bool factory;
        QString notice;
    };
    for (const Row& row : {Row{false, "Imported"}, Row{true, "Factory restored"}}) {
        SCOPED_TRACE(row.notice.toStdString());
        device.clearLog();
        // Reset for each row, so the factory run starts from the same filled memory as the import
        // run.
        memory->allPresets() = Bytes(allPresetsSize, 0x5A);
        const DeviceOutcome out = await(row.factory ? restoreFactory(conn, image)
                                                    : importFile(conn, FileKind::allPresets, image));
        EXPECT_TRUE(out.succeeded);
        EXPECT_EQ(out.notice, row.notice);
        EXPECT_EQ(out.reread, Reread::everything);

        const auto& log = device.log();
        // First come 64 erases of 4096-byte sectors in area 5, then 256 writes of 1024 bytes. Both
        // cover 262144 bytes from allPresetsAddress.
        ASSERT_EQ(log.size(), 64u + 256u);
        for (std::size_t i = 0; i < 64; ++i) {
            EXPECT_EQ(log[i].command, eraseCommand) << i;
            EXPECT_EQ(log[i].area, 5) << i;
            EXPECT_EQ(log[i].address, allPresetsAddress + static_cast<long long>(i) * 4096) << i;
        }
        for (std::size_t i = 0; i < 256; ++i) {
            EXPECT_EQ(log[64 + i].command, writeCommand) << i;
            EXPECT_EQ(log[64 + i].address, allPresetsAddress + static_cast<long long>(i) * 1024) << i;
            EXPECT_EQ(log[64 + i].length, 1024) << i;
        }
        // Only the first allPresetsSize bytes of the longer image reach the box, and the edit
        // buffer is left untouched.
        EXPECT_TRUE(memory->allPresets() == range(image, 0, allPresetsSize));
        EXPECT_TRUE(memory->refreshCodes().empty()) << "no refresh code after all presets";
        EXPECT_TRUE(memory->editBuffer() == pattern(editBufferSize, 8));
    }
}

TEST_F(OrlunFilesTest, AFailedEraseStopsAndWritesNothing)
{
    memory->allPresets() = Bytes(allPresetsSize, 0x5A);
    // The box answers ten erase requests and refuses from the eleventh on.
    refuseAfter(eraseCommand, 10);
    const DeviceOutcome out = await(importFile(conn, FileKind::allPresets, pattern(allPresetsSize, 10)));
    EXPECT_FALSE(out.succeeded);
    EXPECT_EQ(out.notice, "Erase failed");
    EXPECT_EQ(out.reread, Reread::everything) << "names and edit buffer are read again";
    EXPECT_EQ(requestsOf(eraseCommand).size(), 11u) << "it stops at the eleventh sector";
    EXPECT_TRUE(requestsOf(writeCommand).empty());
    // The ten erased sectors read 0xFF, while the first byte after them keeps its old 0x5A.
    EXPECT_TRUE(range(memory->allPresets(), 0, 10 * 4096) == Bytes(10 * 4096, 0xFF));
    EXPECT_EQ(memory->allPresets()[10 * 4096], 0x5A);
}

TEST_F(OrlunFilesTest, AFailedImageWriteIsReported)
{
    // The fifth write from now fails. It comes after all 64 erases, so four image pieces are
    // written before it.
    device.faults.failWriteNumber = device.writeCount() + 5;
    const DeviceOutcome out = await(restoreFactory(conn, pattern(allPresetsSize, 11)));
    EXPECT_FALSE(out.succeeded);
    EXPECT_EQ(out.notice, "Write failed");
    EXPECT_EQ(out.reread, Reread::everything);
    EXPECT_EQ(requestsOf(eraseCommand).size(), 64u);
    EXPECT_EQ(requestsOf(writeCommand).size(), 5u) << "the write stops at the failing piece";
}

TEST_F(OrlunFilesTest, ASequenceStopsOnceThePageIsGone)
{
    // asked counts the calls to the StillShown check. With three true answers the log ends at four
    // requests; with none, the EQ import sends its write but no refresh. So the check is asked
    // between requests, not before the first.
    int asked = 0;
    const StillShown shownForThreeWaits = [&asked] { return ++asked <= 3; };
    const DeviceOutcome out = await(restoreFactory(conn, pattern(allPresetsSize, 12), shownForThreeWaits));
    EXPECT_TRUE(out.stopped);
    EXPECT_TRUE(out.notice.isEmpty());
    EXPECT_EQ(device.log().size(), 4u) << "nothing is sent after the page went away";

    device.clearLog();
    asked = 0;
    const StillShown goneAfterTheWrite = [&asked] { return ++asked <= 0; };
    EXPECT_TRUE(await(importFile(conn, FileKind::eq, pattern(40, 13), goneAfterTheWrite)).stopped);
    EXPECT_EQ(device.log().size(), 1u) << "no refresh once the page is gone";
}

TEST_F(OrlunFilesTest, TheFactoryImageComesFromTheAssetsFolder)
{
    // The assets folder does not exist yet, so no image loads, and restoring with empty bytes
    // sends nothing and rereads nothing.
    const QString assets = dir.filePath("assets");
    const LoadedFile missing = loadFactoryImage(assets);
    EXPECT_FALSE(missing.bytes.has_value());
    EXPECT_EQ(missing.refusal, "Factory data invalid (0 bytes)");
    EXPECT_EQ(await(restoreFactory(conn, missing.bytes.value_or(Bytes{}))).reread, Reread::none);
    EXPECT_TRUE(device.log().empty()) << "nothing is erased without an image";

    ASSERT_TRUE(QDir().mkpath(assets + "/bin"));
    // The factory image is bin/ZOF.bin under the assets folder.
    EXPECT_EQ(factoryImagePath(assets), assets + "/bin/ZOF.bin");
    // An image one byte short is refused without a byte count, unlike the missing file's refusal,
    // which reports 0 bytes.
    writeFile("assets/bin/ZOF.bin", pattern(allPresetsSize - 1, 14));
    EXPECT_EQ(loadFactoryImage(assets).refusal, "Factory data invalid");

    // A longer image is accepted and cut to allPresetsSize.
    const Bytes image = pattern(allPresetsSize + 7, 15);
    writeFile("assets/bin/ZOF.bin", image);
    const LoadedFile loaded = loadFactoryImage(assets);
    EXPECT_TRUE(loaded.refusal.isEmpty());
    ASSERT_TRUE(loaded.bytes.has_value());
    EXPECT_TRUE(*loaded.bytes == range(image, 0, allPresetsSize));

    EXPECT_TRUE(defaultAssetsDir().endsWith("/assets"));
}

// The child's half of the next test: the factory image of the assets folder QUIRREL_TEST_PATH.
TEST(OrlunFactoryImageOnAFailingDisk, DISABLED_LoadOnce)
{
    // Takes on the read faults its parent passes in. The DISABLED_ prefix keeps gtest from running
    // this test in a normal run.
    ASSERT_TRUE(applyParentsFileFaults());
    const LoadedFile image = loadFactoryImage(qEnvironmentVariable("QUIRREL_TEST_PATH"));
    // The refusal is printed after a fixed prefix the parent looks for, and flushed so the text is
    // out before the process exits.
    std::printf("refusal: %s\n", qPrintable(image.refusal));
    std::fflush(stdout);
}

// An image that is there but cannot be read is refused with the system's reason, as any import's
// file is, not as a missing one.
TEST(OrlunFactoryImageOnAFailingDisk, AnImageThatCannotBeReadIsRefusedWithTheSystemsReason)
{
    // With EIO the read fails with that error's text. With 0 the read stops after 4096 bytes with
    // no error, and the refusal gives the byte counts.
    const struct {
        int error;
        const char* refusal;
    } cases[] = {
        {EIO, "Import failed: Input/output error"},
        {0, "Import failed: only 4096 of its 262144 bytes could be read"}, // cut short, no error given
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        QTemporaryDir disk;
        const QString assets = disk.filePath("assets");
        ASSERT_TRUE(QDir().mkpath(assets + "/bin"));
        QFile image(factoryImagePath(assets));
        ASSERT_TRUE(image.open(QIODevice::WriteOnly));
        // resize gives the file the full image size, so the size check passes and only the read
        // faults can refuse it.
        ASSERT_TRUE(image.resize(allPresetsSize)); // sparse: the bytes fail to be read anyway
        image.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUIRREL_TEST_PATH", assets);
        // The child runs the disabled test with reads under disk.path() failing past 4096 bytes
        // with the case's error, and finds the assets folder through QUIRREL_TEST_PATH.
        const auto child = startTestWithFailingReads("OrlunFactoryImageOnAFailingDisk.DISABLED_LoadOnce",
                                                     {disk.path(), 4096, c.error}, environment);
        EXPECT_EQ(childLineAfter(*child, "refusal: ").toStdString(), c.refusal) << child->errors().toStdString();
        EXPECT_TRUE(child->waitForCleanExit(generousWaitMs));
    }
}

TEST_F(OrlunFilesTest, AReloadReadsWhatItIsAskedInOrder)
{
    // Slot 2 holds a preset named Lead in its first four bytes. The reload shows it as (3)Lead,
    // with the one-based slot number before the name.
    memory->setSlot(2, [] {
        Bytes preset(editBufferSize, 0);
        const char name[] = "Lead";
        std::copy(name, name + 4, preset.begin());
        return preset;
    }());
    Bytes edit(editBufferSize, 0);
    // A volume of 99 in the edit buffer shows up as the cab volume after applyTo.
    edit[volumeOffset] = 99;
    memory->editBuffer() = edit;
    // The preset byte 40 lies above the highest index, and applyTo clamps it to 31.
    memory->setPresetByte(40);

    const Reloaded all = await(reload(conn, Reread::everything));
    const auto& log = device.log();
    // One names read comes first, then the edit buffer in nine reads, then one read of the preset
    // index in area 4. Every request is a read command.
    ASSERT_EQ(log.size(), 1u + 9u + 1u);
    EXPECT_EQ(log[0].address, namesAddress);
    EXPECT_EQ(log[1].address, editBufferAddress);
    EXPECT_EQ(log.back().area, 4);
    EXPECT_EQ(log.back().address, presetIndexAddress);
    for (const auto& r : log)
        EXPECT_EQ(r.command, readCommand);

    OrlunEntry entry;
    int preset = 0;
    all.applyTo(entry, preset);
    EXPECT_EQ(entry.names[2], "(3)Lead");
    EXPECT_EQ(entry.cab.volume.value, 99);
    EXPECT_EQ(preset, 31) << "the index is clamped";

    device.clearLog();
    // Rereading only the edit buffer skips the names and the preset index.
    EXPECT_FALSE(await(reload(conn, Reread::editBuffer)).names.has_value());
    EXPECT_EQ(device.log().size(), 9u);
    EXPECT_EQ(device.log().front().address, editBufferAddress);

    device.clearLog();
    EXPECT_FALSE(await(reload(conn, Reread::none)).editBuffer.has_value());
    EXPECT_TRUE(device.log().empty());

    // Failed reads leave the model as it was.
    device.faults.refuse = true;
    const Reloaded failed = await(reload(conn, Reread::everything));
    EXPECT_FALSE(failed.names || failed.editBuffer || failed.preset);
    failed.applyTo(entry, preset);
    EXPECT_EQ(entry.names[2], "(3)Lead");
    EXPECT_EQ(preset, 31);
}
