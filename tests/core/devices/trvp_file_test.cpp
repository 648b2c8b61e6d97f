/*
 * Tests the TrevanPlus image file path from disk to device. readCheckedFile with
 * trvp_file::importCheck takes a file by its name suffix and exact length. TrvpModel decodes those
 * bytes and exports them again, and exportImage and exportFileName build what is saved. A Device
 * fixture of emulated MIDI port, transport and UsbConnect receives a flashWrite of the imported
 * bytes. The round-trip test chains these in order (export, atomic save, checked read, then write
 * to the device) and checks from the device's request log how the image was cut into pieces.
 */
#include "core/devices/trevan_plus/trvp_file.h"
#include "core/usb/midi_transport.h"
#include "core/usb/usb_connect.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/emulated_foot_controllers.h"
#include "support/fake_midi_port_service.h"
#include "support/record_fields.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

using namespace quirrel;
using namespace quirrel::test;

namespace {

// Every accepted image has exactly this length; the import cases derive the too-short and too-long
// files from it by one byte either way.
constexpr int imageSize = TrevanPlusLayout::imageSize;

// Writes the bytes under the given name in the temporary folder and returns the path. A failed
// open is recorded as a test failure, but the path is still returned, so the caller's later read
// reports its own refusal.
QString writeFile(const QTemporaryDir& dir, const QString& name, const Bytes& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(toQByteArray(bytes));
    return path;
}

TEST(TrvpFile, ImportChecksTheNameThenTheBytesRead)
{
    const struct {
        const char* name;
        int size; // -1: no such file
        const char* refusal; // empty: accepted
    } cases[] = {
        {"SETUP.TRVP", imageSize, ""},
        {"a.trvp", imageSize, ""},
        {"a.trvp", imageSize - 1, "File is not a valid TrevanPlus image"},
        {"a.trvp", imageSize + 1, "File is not a valid TrevanPlus image"},
        {"a.trvp", 0, "File is not a valid TrevanPlus image"},
        {"image.bin", imageSize, "Please pick a .trvp file"},
        {"a.trvp.bak", imageSize, "Please pick a .trvp file"},
        {"image.bin", -1, "Please pick a .trvp file"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size));
        // std::max keeps the -1 "no such file" marker from reaching patterned as a negative
        // length.
        const Bytes content = patterned(std::max(c.size, 0));
        // For size -1 nothing is written, so the name is judged before the file is opened:
        // "image.bin" is refused for its suffix, not for being absent.
        const QString path = c.size < 0 ? dir.filePath(c.name) : writeFile(dir, c.name, content);
        const CheckedFile file = readCheckedFile(path, trvp_file::importCheck());
        EXPECT_EQ(file.refusal, QString::fromLatin1(c.refusal));
        // A non-empty refusal means the check refused, and then no bytes may come back; an empty
        // one means the exact file content is returned.
        if (*c.refusal)
            EXPECT_FALSE(file.bytes.has_value());
        else
            EXPECT_EQ(file.bytes, content);
        // All cases share one folder, so the file is removed here; otherwise a later case with the
        // same name would still find the earlier bytes.
        QFile::remove(path);
    }
    // A .trvp name passes the suffix rule, but the file does not exist, so the refusal comes from
    // the read itself and carries the system's reason after the prefix rather than a fixed text.
    const CheckedFile missing = readCheckedFile(dir.filePath("gone.trvp"), trvp_file::importCheck());
    EXPECT_FALSE(missing.bytes.has_value());
    EXPECT_TRUE(missing.refusal.startsWith("Import failed: ")) << missing.refusal.toStdString();
    EXPECT_GT(missing.refusal.size(), QString("Import failed: ").size()) << "the reason follows";
}

// Truncated and bit-flipped files: only whole images pass, and each decodes and exports unchanged.
TEST(TrvpFile, DamagedFilesAreRefusedOrTakenWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("damaged.trvp");
    std::mt19937 random(20261216);
    for (int round = 0; round < 200; ++round) {
        Bytes bytes = patterned(imageSize);
        // Even rounds resize to anything from empty to 64 bytes past an image, filling any growth
        // with a constant byte. Odd rounds keep the length and flip eight random bits, which no
        // length check can notice.
        if (round % 2 == 0) {
            bytes.resize(std::uniform_int_distribution<std::size_t>(0, imageSize + 64)(random), 0x5A);
        } else {
            for (int flips = 0; flips < 8; ++flips)
                bytes[std::uniform_int_distribution<std::size_t>(0, imageSize - 1)(random)] ^=
                    static_cast<std::uint8_t>(1u << std::uniform_int_distribution<int>(0, 7)(random));
        }
        writeFile(dir, "damaged.trvp", bytes);
        const CheckedFile file = readCheckedFile(path, trvp_file::importCheck());
        SCOPED_TRACE(round);
        // A random resize can land on exactly imageSize, so the outcome is decided from the final
        // length rather than from the round's parity.
        if (static_cast<int>(bytes.size()) != imageSize) {
            EXPECT_FALSE(file.bytes.has_value());
            EXPECT_EQ(file.refusal, "File is not a valid TrevanPlus image");
            continue;
        }
        ASSERT_TRUE(file.bytes.has_value());
        TrvpModel model;
        // A bit-flipped image of the right length must still decode, and exportData must give back
        // every byte, flipped ones included.
        ASSERT_TRUE(model.setData(*file.bytes));
        EXPECT_EQ(model.exportData(), bytes);
    }
}

TEST(TrvpFile, ExportNameCarriesTheLocalTimeStamp)
{
    // A fixed local time keeps the expected names exact. The name is the TrevanPlus_ prefix, the
    // same timestamp form that fileTimeStamp gives, and the .trvp suffix.
    const QDateTime at(QDate(2025, 1, 31), QTime(14, 5, 9, 123));
    EXPECT_EQ(trvp_file::exportFileName(at, 456), "TrevanPlus_2025-01-31T14-05-09.123456.trvp");
    // With 0 as the second argument, the name ends at the milliseconds with no extra digits.
    EXPECT_EQ(trvp_file::exportFileName(at, 0), "TrevanPlus_2025-01-31T14-05-09.123.trvp");
    // Small parts are zero-padded: 5 ms is written as 005, and the extra 7 as 007.
    EXPECT_EQ(trvp_file::exportFileName(QDateTime(QDate(2026, 12, 1), QTime(0, 0, 0, 5)), 7),
              "TrevanPlus_2026-12-01T00-00-00.005007.trvp");
    // exportFileNameNow depends on the clock, so only its shape is checked, with the three extra
    // digits optional.
    static const QRegularExpression now(
        R"(^TrevanPlus_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.\d{3}(\d{3})?\.trvp$)");
    EXPECT_TRUE(now.match(trvp_file::exportFileNameNow()).hasMatch()) << trvp_file::exportFileNameNow().toStdString();
}

TEST(TrvpFile, ExportIsTheModelAsEdited)
{
    TrvpModel model;
    const Bytes image = patterned(imageSize);
    ASSERT_TRUE(model.setData(image));
    model.polarity.value = 1; // an edit after the decode is saved too
    Bytes expected = image;
    expected[TrevanPlusLayout::polarity] = 1;

    // exportImage encodes from the model's fields, so the edited polarity appears at its layout
    // offset while every other byte equals the decoded image.
    const trvp_file::ExportImage out = trvp_file::exportImage(model);
    ASSERT_FALSE(out.failure.has_value());
    EXPECT_EQ(out.bytes, expected);
}

// Members are built in declaration order, so the service exists before the transport that refers
// to it, and the transport exists before conn.
struct Device {
    ShortTimings timings;
    FakeMidiPortService service;
    EmulatedDevice device{"TREVANPLUS_11"};
    MidiTransport transport{service};
    UsbConnect conn{transport};

    // Configures the emulated model, attaches it to the service under a port name, and blocks
    // until the transport has connected, so every test starts with a live link.
    Device()
    {
        configureEmulatedModel(device, FootControllerModel::TrevanPlus);
        const QString id = device.attach(service, "TREVANPLUS");
        await(transport.connect({id, "TREVANPLUS"}));
    }

    // Keeps from the device's request log only the requests with command 0x22 and a nonzero
    // length, which the tests count as the pieces of a write.
    std::vector<EmulatedDevice::Request> writes() const
    {
        std::vector<EmulatedDevice::Request> out;
        for (const auto& r : device.log())
            if (r.command == 0x22 && r.length > 0)
                out.push_back(r);
        return out;
    }
};

// Export, then import of that file, sends the exported image back in the link's 24 pieces.
TEST(TrvpFile, RoundTripWritesTheExportInTwentyFourPieces)
{
    TrvpModel model;
    const Bytes image = patterned(imageSize);
    model.setData(image);
    QTemporaryDir dir;
    // Saving under the generated name also shows that exportFileNameNow's output passes
    // importCheck's suffix rule.
    const QString path = dir.filePath(trvp_file::exportFileNameNow());
    ASSERT_TRUE(saveFileAtomically(path, trvp_file::exportImage(model).bytes));

    const CheckedFile file = readCheckedFile(path, trvp_file::importCheck());
    ASSERT_TRUE(file.bytes.has_value()) << file.refusal.toStdString();
    Device d;
    const bool ok = await(d.conn.flashWrite(memory_area::global, 0, *file.bytes));
    EXPECT_EQ(trvp_file::importNotice(ok), "Imported");
    EXPECT_EQ(d.device.ram(memory_area::global), image);

    const auto pieces = d.writes();
    // The pieces sit at consecutive 1024-byte offsets, 23 full ones and a last one of 94. Since
    // the device then holds the whole image, the image is 23 × 1024 + 94 = 23646 bytes.
    ASSERT_EQ(pieces.size(), 24u);
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        EXPECT_EQ(pieces[k].area, memory_area::global);
        EXPECT_EQ(pieces[k].address, static_cast<long long>(1024 * k));
        EXPECT_EQ(pieces[k].length, k + 1 < pieces.size() ? 1024 : 94);
    }
}

// The device keeps the pieces before the one that failed; a read then shows what it really holds.
TEST(TrvpFile, ImportFailingAtPieceTenLeavesTheDevicePartlyWritten)
{
    Device d;
    // The emulated device fails its tenth write request.
    d.device.faults.failWriteNumber = 10;
    const Bytes image = patterned(imageSize);
    const bool ok = await(d.conn.flashWrite(memory_area::global, 0, image));
    EXPECT_EQ(trvp_file::importNotice(ok), "Import failed");
    // The failed request itself is in the log, so ten writes reached the device and no eleventh
    // followed.
    EXPECT_EQ(d.writes().size(), 10u) << "nothing is sent after the failed piece";

    const auto read = await(d.conn.flashRead(memory_area::global, 0, imageSize));
    ASSERT_TRUE(read.has_value());
    // Expected contents are the first nine 1024-byte pieces of the image, and zeros wherever no
    // piece landed.
    Bytes expected(imageSize, 0);
    std::copy_n(image.begin(), 9 * 1024, expected.begin());
    EXPECT_EQ(*read, expected);
}

} // namespace
