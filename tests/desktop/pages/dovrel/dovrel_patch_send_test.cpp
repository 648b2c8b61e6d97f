// Sound patches and .syx files sent from the Patch section: "Sent …" only once the bytes are out,
// the page held while they go, a message longer than the port carries refused before anything is
// sent, bytes that are not whole MIDI messages refused with the reason, and a send the port cuts
// said to have failed.

#include "desktop/pages/dovrel/dovrel_desktop_page.h"

#include "desktop/widgets/app_bar.h"
#include "desktop/widgets/floating_notice.h"
#include "support/async.h"
#include "support/dovrel_page_fixture.h"
#include "support/file_faults.h"
#include "support/page_probe.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <cstdio>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

Bytes sysex(std::size_t length)
{
    Bytes message(length, 0x11);
    message.front() = 0xF0;
    message.back() = 0xF7;
    return message;
}

class DovrelPatchSend : public DovrelPageFixture {
protected:
    DovrelPatchSend()
    {
        openPage();
        ctl().patchFolder = folder.path();
        section(dovrel_section::patch);
        device.clearLog();
    }

    void writeFile(const QString& name, const Bytes& bytes)
    {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    void choosePatch(const QString& name) { choose(*findDropdown(rows(), QStringLiteral("ROM")), name); }
    void importSyx(const QString& name)
    {
        QPushButton* import = nullptr;
        for (auto* button : rows().findChildren<QPushButton*>())
            if (button->isVisible() && button->text() == QStringLiteral("Import .syx…"))
                import = button;
        ASSERT_TRUE(import);
        import->click();
        ASSERT_TRUE(typeIntoFileDialog(window, folder.filePath(name)));
    }
    QString notice() { return floatingNoticeText(&window); }
    void clearNotice() { showFloatingNotice(&window, QString()); } // so the same text shown again is seen
    bool backEnabled() { return page->appBar()->backButton()->isEnabled(); }

    QTemporaryDir folder;
};

TEST_F(DovrelPatchSend, SentIsShownOnlyOnceTheBytesAreOutAndThePageIsHeldMeanwhile)
{
    const Bytes patch = sysex(3000);
    writeFile(QStringLiteral("vrc101a.syx"), patch);
    writeFile(QStringLiteral("mine.syx"), patch);
    const struct {
        const char* what;
        std::function<void()> start;
        QString sent;
    } cases[] = {
        {"a built-in patch", [&] { choosePatch(QStringLiteral("vrc101a")); }, QStringLiteral("Sent vrc101a (3000 B)")},
        {"a .syx file", [&] { importSyx(QStringLiteral("mine.syx")); }, QStringLiteral("Sent 3000 bytes")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device.clearLog();
        service.holdOutput(portId, true);
        c.start();
        ASSERT_TRUE(waitUntil([&] { return service.heldSends(portId) == 1; }));
        drainEvents();
        EXPECT_NE(notice(), c.sent) << "not out yet";
        EXPECT_TRUE(ctl().rewritingDevice());
        EXPECT_FALSE(backEnabled()) << "Back cannot cut it";
        service.holdOutput(portId, false);
        ASSERT_TRUE(waitUntil([&] { return notice() == c.sent; }));
        EXPECT_EQ(device.wireReceived(), patch);
        EXPECT_TRUE(backEnabled());
    }
}

TEST_F(DovrelPatchSend, AMessageLongerThanThePortCarriesIsRefusedBeforeAnythingIsSent)
{
    service.setMaxMessageSize(portId, 32000);
    Bytes tooLong = sysex(100);
    const Bytes big = sysex(32768);
    tooLong.insert(tooLong.end(), big.begin(), big.end());
    writeFile(QStringLiteral("rom2a.syx"), tooLong);
    writeFile(QStringLiteral("big.syx"), tooLong);
    Bytes manySmall;
    for (int i = 0; i < 4; ++i) {
        const Bytes one = sysex(32000);
        manySmall.insert(manySmall.end(), one.begin(), one.end());
    }
    writeFile(QStringLiteral("small.syx"), manySmall);
    const QString refusal =
        QStringLiteral("Not sent: a message of 32768 bytes is longer than the MIDI port carries (32000 bytes)");

    importSyx(QStringLiteral("big.syx"));
    ASSERT_TRUE(waitUntil([&] { return notice() == refusal; }));
    EXPECT_TRUE(device.wireReceived().empty()) << "none of the bytes go";

    importSyx(QStringLiteral("small.syx"));
    ASSERT_TRUE(waitUntil([&] { return notice() == QStringLiteral("Sent 128000 bytes"); }));
    choosePatch(QStringLiteral("rom2a"));
    ASSERT_TRUE(waitUntil([&] { return notice() == refusal; }));
    drainEvents();
    EXPECT_EQ(device.wireReceived(), manySmall);
}

// A large file is checked a part at a time before anything of it goes: between the parts the
// event loop turns, with the page held under "Sending…"; then all of it goes.
TEST_F(DovrelPatchSend, ALargeFileIsCheckedBetweenTurnsOfTheEventLoopBeforeAnythingGoes)
{
    service.setMaxMessageSize(portId, 32000);
    const Bytes clocks(4 * 1024 * 1024, 0xF8); // each byte a message of its own
    writeFile(QStringLiteral("clocks.syx"), clocks);
    TurnCounter checking([&] { return ctl().busyText() == QStringLiteral("Sending\u2026") && device.wireReceived().empty(); });
    importSyx(QStringLiteral("clocks.syx"));
    ASSERT_TRUE(waitUntil([&] { return notice() == QStringLiteral("Sent 4194304 bytes"); }));
    checking.stop();
    EXPECT_GT(checking.held, 0) << "the whole file was checked in one turn";
    EXPECT_TRUE(device.wireReceived() == clocks);
}

// A large file is read a part at a time too: between the dialog's close and the check, the event
// loop turns between the parts of the read.
TEST_F(DovrelPatchSend, ALargeFileIsReadBetweenTurnsOfTheEventLoop)
{
    const Bytes clocks(4 * 1024 * 1024, 0xF8);
    writeFile(QStringLiteral("clocks.syx"), clocks);
    importSyx(QStringLiteral("clocks.syx"));
    bool checkBegun = false;
    TurnCounter reading([&] {
        checkBegun = checkBegun || ctl().busyText() == QStringLiteral("Sending\u2026");
        return !checkBegun;
    });
    ASSERT_TRUE(waitUntil([&] { return notice() == QStringLiteral("Sent 4194304 bytes"); }));
    reading.stop();
    EXPECT_GE(reading.held, 2) << "the file was read in one turn";
    EXPECT_TRUE(device.wireReceived() == clocks);
}

// The child's half of the next test: a .syx file of two messages sent from a disk whose reads
// fail part-way; the notice and how many bytes the keyboard received.
TEST_F(DovrelPatchSend, DISABLED_SendFromAFailingDisk)
{
    ASSERT_TRUE(applyParentsFileFaults());
    Bytes twoMessages = sysex(2500);
    const Bytes second = sysex(2500);
    twoMessages.insert(twoMessages.end(), second.begin(), second.end());
    writeFile(QStringLiteral("mine.syx"), twoMessages);
    importSyx(QStringLiteral("mine.syx"));
    ASSERT_TRUE(waitUntil([&] { return !notice().isEmpty() && !ctl().rewritingDevice(); }));
    drainEvents();
    std::printf("notice: %s\nreceived: %zu\n", qPrintable(notice()), device.wireReceived().size());
    std::fflush(stdout);
}

TEST(DovrelPatchSendFromAFailingDisk, AReadThatFailsPartWaySendsNothingAndSaysWhy)
{
    QTemporaryDir disk; // the child's temporary folder, whose reads give 4096 bytes, then fail
    QTemporaryDir settings; // the file dialog's state, which Qt keeps, is written here
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), disk.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), settings.path());
    const auto child = startTestWithFailingReads(QStringLiteral("DovrelPatchSend.DISABLED_SendFromAFailingDisk"),
                                                 {disk.path(), 4096, EIO}, environment);
    EXPECT_EQ(childLineAfter(*child, QStringLiteral("notice: ")).toStdString(), "Import failed: Input/output error")
        << child->errors().toStdString();
    EXPECT_EQ(childLineAfter(*child, QStringLiteral("received: ")).toStdString(), "0");
    EXPECT_TRUE(child->waitForCleanExit(generousWaitMs));
}

TEST_F(DovrelPatchSend, BytesThatAreNotWholeMessagesAreRefusedWithTheReason)
{
    service.setMaxMessageSize(portId, 32000);
    const struct {
        const char* what;
        Bytes bytes;
        QString refusal;
    } cases[] = {
        {"a status byte inside a SysEx message", {0xF0, 0x01, 0x02, 0x90, 0x3C, 0x64, 0xF7},
         QStringLiteral("Not sent: the SysEx message at offset 0 is interrupted by the status byte 0x90 at offset 3")},
        {"data bytes with no status", {0xF0, 0x01, 0xF7, 0x3C, 0x64},
         QStringLiteral("Not sent: data bytes with no status byte at offset 3")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(QStringLiteral("rom3a.syx"), c.bytes);
        writeFile(QStringLiteral("odd.syx"), c.bytes);
        importSyx(QStringLiteral("odd.syx"));
        ASSERT_TRUE(waitUntil([&] { return notice() == c.refusal; }));
        clearNotice();
        choosePatch(QStringLiteral("rom3a"));
        ASSERT_TRUE(waitUntil([&] { return notice() == c.refusal; }));
        clearNotice();
    }
    drainEvents();
    EXPECT_TRUE(device.wireReceived().empty()) << "none of the bytes go";
}

TEST_F(DovrelPatchSend, ASendThePortCutsSaysItFailed)
{
    writeFile(QStringLiteral("rom1b.syx"), sysex(500));
    service.holdOutput(portId, true);
    choosePatch(QStringLiteral("rom1b"));
    ASSERT_TRUE(waitUntil([&] { return service.heldSends(portId) == 1; }));
    service.removePort(portId); // unplugged with the bytes still queued
    ASSERT_TRUE(waitUntil([&] { return notice() == QStringLiteral("Send failed"); }));
    EXPECT_TRUE(device.wireReceived().empty());
    EXPECT_FALSE(ctl().rewritingDevice());
}

} // namespace
