#include "desktop/widgets/pad_calibration.h"

#include <gtest/gtest.h>

using namespace quirrel;

namespace {

TEST(PadCalibrationLevels, StoredValuesToLevels)
{
    const std::pair<int, int> cases[] = {{0, 0}, {49, 0}, {149, 0}, {150, 1}, {249, 1}, {750, 7}, {800, 7}, {65535, 7}};
    for (const auto& [value, level] : cases)
        EXPECT_EQ(pad_calibration::levelOfValue(value), level) << value;
    EXPECT_EQ(pad_calibration::levelBytes(2), (Bytes{0xFA, 0x00}));
    EXPECT_EQ(pad_calibration::levelBytes(7), (Bytes{0xEE, 0x02}));
}

TEST(PadCalibrationLevels, DecodesLittleEndianRecordsOrNothing)
{
    Bytes read(30, 0xAA);
    read[0] = 0x96; read[1] = 0x00;  // 150
    read[10] = 0x20; read[11] = 0x03; // 800
    read[20] = 0x00; read[21] = 0x00;
    EXPECT_EQ(pad_calibration::decodeLevels(read, 3), (std::vector<int>{1, 7, 0}));
    EXPECT_EQ(pad_calibration::decodeLevels(Bytes(29), 3), std::nullopt) << "a short read is no grid";
    EXPECT_EQ(pad_calibration::decodeLevels(std::nullopt, 3), std::nullopt);
}

} // namespace

// ---- the dialog against the emulated controller ----------------------------------------------

#include "core/usb/midi_transport.h"
#include "core/usb/usb_connect.h"
#include "desktop/widgets/floating_notice.h"
#include "desktop/widgets/modal_dialog.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/fake_midi_port_service.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace quirrel::test;

namespace {

class PadCalibrationDialogTest : public ::testing::Test {
protected:
    PadCalibrationDialogTest() : device("BRENKII_3")
    {
        device.addArea(memory_area::calibration, 256);
        const QString id = device.attach(service, "BRENKII");
        await(transport.connect({id, "BRENKII"}));
        window.resize(1000, 700);
        window.show();
    }

    void storeValue(int pad, int value, int base = 8)
    {
        device.setBytes(memory_area::calibration, base + 10 * pad,
                        {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)});
    }

    // Opens the dialog and waits for its load; the task completes when it is closed.
    QCoro::Task<void> open(PadCalibrationConfig profile)
    {
        auto task = showPadCalibration(&window, conn, std::move(profile));
        EXPECT_TRUE(waitUntil([&] { return !ModalDialog::openDialogs(&window).isEmpty(); }));
        EXPECT_TRUE(waitUntil([&] { return device.log().size() == 1u && !loading(); }));
        return task;
    }

    QWidget* content() const
    {
        const auto dialogs = ModalDialog::openDialogs(const_cast<QWidget*>(&window));
        return dialogs.isEmpty() ? nullptr : dialogs.back()->content();
    }
    bool loading() const
    {
        const auto* grid = content() ? content()->findChild<QWidget*>("calibrationGrid") : nullptr;
        const auto* error = content() ? content()->findChild<QLabel*>("calibrationError") : nullptr;
        return !(grid && grid->isVisible()) && !(error && error->isVisible());
    }
    // As the user does: the list shows the item, then reports the choice.
    void choose(int pad, int level)
    {
        padCombo(pad)->setCurrentIndex(level);
        emit padCombo(pad)->activated(level);
    }
    QComboBox* padCombo(int pad) const { return content()->findChild<QComboBox*>(QStringLiteral("pad%1").arg(pad)); }
    void closeIt() { content()->findChild<QToolButton*>("calibrationClose")->click(); }

    ShortTimings timings;
    FakeMidiPortService service;
    EmulatedDevice device;
    MidiTransport transport{service};
    UsbConnect conn{transport};
    QWidget window;
};

TEST_F(PadCalibrationDialogTest, ShowsEachPadsLevel)
{
    const int values[] = {0, 149, 150, 750, 800, 250, 350, 450};
    for (int pad = 0; pad < 8; ++pad)
        storeValue(pad, values[pad]);
    auto task = open(pad_profiles::BRENK);
    ASSERT_EQ(device.log()[0].command, 0x23);
    EXPECT_EQ(device.log()[0].area, 3);
    EXPECT_EQ(device.log()[0].address, 8);
    EXPECT_EQ(device.log()[0].length, 80);
    const char* shown[] = {"Level 1", "Level 1", "Level 2", "Level 8", "Level 8", "Level 3", "Level 4", "Level 5"};
    for (int pad = 0; pad < 8; ++pad)
        EXPECT_EQ(padCombo(pad)->currentText(), QString::fromLatin1(shown[pad])) << pad;
    EXPECT_EQ(content()->findChild<QWidget*>("calibrationGrid")->width(), 4 * 96 + 3 * 12);

    closeIt();
    await(std::move(task));
    EXPECT_EQ(device.log().size(), 1u) << "closing writes nothing";
}

TEST_F(PadCalibrationDialogTest, GridFollowsTheProfilesOrder)
{
    auto task = open(pad_profiles::ZARN_PAD);
    auto* grid = content()->findChild<QWidget*>("calibrationGrid");
    auto* layout = qobject_cast<QGridLayout*>(grid->layout());
    ASSERT_NE(layout, nullptr);
    const auto tileText = [&](int row, int column) {
        return layout->itemAtPosition(row, column)->widget()->findChild<QLabel*>()->text();
    };
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(tileText(0, column), QStringLiteral("PAD %1").arg(13 + column));
        EXPECT_EQ(tileText(3, column), QStringLiteral("PAD %1").arg(1 + column));
    }
    EXPECT_EQ(layout->itemAtPosition(0, 0)->widget()->size(), QSize(96, 92));
    closeIt();
    await(std::move(task));
}

TEST_F(PadCalibrationDialogTest, ChoosingALevelWritesItsValueAndCommits)
{
    PadCalibrationConfig profile = pad_profiles::BRENK_II; // base address 8
    auto task = open(profile);
    device.clearLog();
    choose(5, 2); // "Level 3" on the tile "PAD 6"
    ASSERT_TRUE(waitUntil([&] { return device.log().size() == 2u; }));
    const auto& write = device.log()[0];
    EXPECT_EQ(write.command, 0x22);
    EXPECT_EQ(write.area, 3);
    EXPECT_EQ(write.address, 58);
    EXPECT_EQ(write.data, (Bytes{0xFA, 0x00}));
    const auto& commit = device.log()[1];
    EXPECT_EQ(commit.command, 0x22);
    EXPECT_EQ(commit.area, 3);
    EXPECT_EQ(commit.length, 0);
    EXPECT_EQ(device.committed(3)[58], 0xFA);
    drainEvents(); // the commit's reply reaches the dialog
    EXPECT_EQ(floatingNoticeText(&window), "");
    closeIt();
    await(std::move(task));
}

TEST_F(PadCalibrationDialogTest, AFailedWriteOrCommitIsReported)
{
    auto task = open(pad_profiles::BRENK);
    device.faults.refuse = true;
    choose(1, 6);
    EXPECT_TRUE(waitUntil([&] { return floatingNoticeText(&window) == "Write failed"; }));
    EXPECT_EQ(padCombo(1)->currentText(), "Level 7") << "the chosen level stays";
    closeIt();
    await(std::move(task));
}

TEST_F(PadCalibrationDialogTest, AShortReadShowsTheErrorInsteadOfAGrid)
{
    device.faults.shortReply = true;
    auto task = open(pad_profiles::BRENK);
    auto* error = content()->findChild<QLabel*>("calibrationError");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), "Failed to read calibration data");
    EXPECT_FALSE(content()->findChild<QWidget*>("calibrationGrid")->isVisible());
    closeIt();
    await(std::move(task));
}

} // namespace
