// The Dovrel page's screen on the offscreen platform: edits through its real rows reaching the
// emulated keyboard, the rows a button's type shows, the SysEx field, the monitor, a record still
// being read or failed, and screenshots of every section.

#include "desktop/pages/dovrel/dovrel_desktop_page.h"

#include "core/devices/dovrel/dovrel_seq_edits.h"
#include "desktop/navigation.h"
#include "desktop/theme.h"
#include "desktop/widgets/busy_spinner.h"
#include "desktop/widgets/floating_notice.h"
#include "desktop/widgets/switch.h"
#include "desktop/widgets/sysex_field.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/emulated_dovrel.h"
#include "support/fake_midi_port_service.h"
#include "support/dovrel_page_fixture.h"
#include "support/page_probe.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

using Request = EmulatedDevice::Request;
// Preset fields live in area 5 at base plus their offset in the preset, for example the wheels
// channel at base + 2686; global settings use plain addresses in area 4.
constexpr long long base = 2LL * DovrelLayout::presetSize; // preset 3

// The window, page, emulated device and row helpers used below come from DovrelPageFixture.
class DovrelScreen : public DovrelPageFixture {};

// One expected write, compared in order against the area, address and data of what writes()
// returns.
struct Write {
    int area;
    long long address;
    Bytes bytes;
};

TEST_F(DovrelScreen, EachSectionsEditsReachTheDeviceAtTheirAddresses)
{
    openPage();
    struct Edit {
        int section;
        const char* row;
        int occurrence;
        const char* item;
        std::vector<Write> expected;
    };
    // The shown item differs from the stored byte: Pad Curve 4 stores 3 and Channel 16 stores 15.
    // Tempo takes two bytes, low first, so 120 is 0x78 0x00 and 300 is 0x2C 0x01. Choosing the Dim
    // chord writes two addresses, 26 and 27.
    const Edit edits[] = {
        {dovrel_section::global, "Pad Curve", 0, "4", {{4, 1, {3}}}},
        {dovrel_section::global, "Key Curve", 0, "2", {{4, 2, {1}}}},
        {dovrel_section::arp, "Octave", 0, "4", {{4, 10, {3}}}},
        {dovrel_section::arp, "Time", 0, "1/16T", {{4, 13, {5}}}},
        {dovrel_section::arp, "Tempo", 0, "120", {{4, 14, {0x78, 0x00}}}},
        {dovrel_section::arp, "Gate", 0, "20", {{4, 11, {20}}}},
        {dovrel_section::repeat, "Tempo", 0, "300", {{4, 20, {0x2C, 0x01}}}},
        {dovrel_section::repeat, "Swing", 0, "75", {{4, 19, {75}}}},
        {dovrel_section::repeat, "Time", 0, "1/32T", {{4, 22, {7}}}},
        {dovrel_section::shift, "Root Note", 0, "F#", {{4, 25, {6}}}},
        {dovrel_section::shift, "Chord", 0, "Dim", {{4, 26, {2}}, {4, 27, {0}}}},
        {dovrel_section::pedal, "Type", 0, "Expression", {{4, 86, {1}}}},
        {dovrel_section::pedal, "Up", 0, "127", {{4, 89, {127}}}},
        {dovrel_section::wheels, "Channel", 0, "Channel 3", {{5, base + 2686, {2}}}},
        {dovrel_section::wheels, "Max", 0, "100", {{5, base + 2690, {100}}}},
        {dovrel_section::buttons, "Channel", 0, "Channel 16", {{5, base + 42 + 1, {15}}}},
        {dovrel_section::buttons, "Type", 0, "Momentary", {{5, base + 42, {2}}}},
        {dovrel_section::buttons, "Down", 0, "9", {{5, base + 42 + 4, {9}}}},
    };
    // Each edit clears the log first, so writes() counts only the writes its choice causes; a
    // missing row prints the rows shown, to help find it.
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.row);
        section(e.section);
        DropdownRow* row = findDropdown(rows(), QString::fromLatin1(e.row), e.occurrence);
        ASSERT_TRUE(row) << shown().join(" | ").toStdString();
        device.clearLog();
        choose(*row, QString::fromUtf8(e.item));
        const auto got = writes(e.expected.size());
        ASSERT_EQ(got.size(), e.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(std::tie(got[i].area, got[i].address, got[i].data),
                      std::tie(e.expected[i].area, e.expected[i].address, e.expected[i].bytes));
    }
    // The last edit set Down to 9, and after the write the row shows it.
    EXPECT_EQ(findDropdown(rows(), QStringLiteral("Down"))->shownText(), "9");

    // A switch: the arpeggiator's latch on, then off.
    section(dovrel_section::arp);
    // The Latch switch is found by its label among the rows of the arpeggiator section.
    SwitchRow* latch = nullptr;
    for (int i = 0; i < rows().rowCount(); ++i)
        if (auto* sw = qobject_cast<SwitchRow*>(rows().row(i)); sw && sw->label() == "Latch")
            latch = sw;
    ASSERT_TRUE(latch);
    device.clearLog();
    // Two clicks turn latch on and then off, writing 1 and then 0 at global address 16.
    latch->switchButton()->click();
    latch->switchButton()->click();
    const auto toggles = writes(2);
    EXPECT_EQ(toggles[0].data, Bytes{1});
    EXPECT_EQ(toggles[1].data, Bytes{0});
    EXPECT_EQ(toggles[1].address, 16);
}

TEST_F(DovrelScreen, AButtonsStoredTypePicksItsRows)
{
    openPage();
    section(dovrel_section::buttons);
    // The left button's record, the one marked in the chips; its type and first value are set
    // directly, and changed() rebuilds the rows.
    auto& button = ctl().preset().buttons[0];
    const std::pair<int, QStringList> cases[] = {
        {0, {"Type=Note", "Channel=Channel 1", "Note=60", "hint:C (4)", "MinVel=0", "MaxVel=0"}},
        {1, {"Type=CC Toggle", "Channel=Channel 1", "CC=60", "hint:Undefined", "Value1=0", "Value2=0"}},
        {2, {"Type=Momentary", "Channel=Channel 1", "CC=60", "hint:Undefined", "Up=0", "Down=0"}},
        {3, {"Type=Program", "Channel=Channel 1", "LSB=60", "MSB=0", "Program=0"}},
        {4, {"Type=MCP", "Channel=Channel 1", "Note=60", "hint:C (4)"}},
        {5, {"Type=Custom", "Channel=Channel 1", "sysex"}},
        {9, {"Type=Comb MCP", "Channel=Channel 1", "CC=60", "Value1=0", "Value2=0"}},
    };
    for (const auto& [type, expected] : cases) {
        button.type.value = type;
        button.values[0].value = 60;
        ctl().changed();
        const QStringList got = shown();
        // The first two rows stay the same for every type: the Left/Right chips with Left marked,
        // and the button's label.
        EXPECT_EQ(got.mid(0, 2), (QStringList{"chips:Left*,Right", "label:LEFT BUTTON"}));
        EXPECT_EQ(got.mid(2), expected) << type << ": " << got.join(" | ").toStdString();
    }
    // MCP still shows its note row but disables it.
    button.type.value = 4;
    ctl().changed();
    EXPECT_FALSE(findDropdown(rows(), QStringLiteral("Note"))->comboBox()->isEnabled()) << "MCP's note is greyed";

    button.type.value = 1;
    button.values[0].value = 200;
    ctl().changed();
    EXPECT_EQ(findDropdown(rows(), QStringLiteral("CC"))->shownText(), "127");
    EXPECT_FALSE(shown().join(' ').contains("hint:")) << "no name for a value past 127";
}

TEST_F(DovrelScreen, TheSysexFieldWritesTheCountAndTheBytesTyped)
{
    // The right button's type byte lies 70 bytes past the left's at base + 42; 5 is Custom, set
    // before the page reads the record.
    device.ram(5)[base + 42 + 70] = 5; // the right button is Custom
    openPage();
    section(dovrel_section::buttons);
    // Selecting the right button needs changed() to rebuild the rows before its SysEx field
    // exists.
    ctl().button = 1;
    ctl().changed();
    ASSERT_TRUE(shown().contains("sysex")) << shown().join(" | ").toStdString();
    SysexField* field = nullptr;
    for (int i = 0; i < rows().rowCount(); ++i)
        if (auto* f = qobject_cast<SysexField*>(rows().row(i)))
            field = f;
    ASSERT_TRUE(field);
    device.clearLog();
    // Lower-case hex is accepted, and Return commits it.
    field->editor()->setPlainText(QStringLiteral("f0 7e 7f f7"));
    QTest::keyClick(field->editor(), Qt::Key_Return);
    const auto got = writes(1);
    // The write starts 5 bytes into the right button's record with the count 4 followed by the
    // four bytes, and the field shows them back in upper case with a trailing space.
    EXPECT_EQ(std::tie(got[0].area, got[0].address), std::tuple(5, base + 42 + 70 + 5));
    EXPECT_EQ(got[0].data, (Bytes{0x04, 0xF0, 0x7E, 0x7F, 0xF7}));
    EXPECT_EQ(field->text(), "F0 7E 7F F7 ");
    EXPECT_EQ(ctl().preset().buttons[1].sys.length.value, 4);
}

TEST_F(DovrelScreen, TheMonitorListsNotesButNotTheSequencerEditsWhichChangeThePattern)
{
    // Pattern index 2 makes presets[2] the record shown, so the sequencer edit lands in the rows
    // checked below.
    device.ram(4)[DovrelLayout::Global::pattern] = 2; // pattern 3: the record shown
    openPage();
    MidiMonitorModel& monitor = *page->monitor();
    // The 0x80 cuts the note-on after one data byte, so only the note-off 80 3C 00 is listed.
    device.sendRaw({0x90, 0x3C, 0x80, 0x3C, 0x00});
    // Sent as the hardware would send it, this edit changes the key part but is not listed by the
    // monitor; afterwards step 4 row 48 holds 127, step 5 holds 0 and step 7 holds 128.
    device.sendAsHardware(dovrel_seq::keyUpdate(4, 7, 48, dovrel_seq::setOne));
    device.sendRaw({0xF0, 0x7E, 0x7F, 0xF7});
    ASSERT_TRUE(waitUntil([&] { return monitor.entries().size() >= 2; }));
    QStringList lines;
    for (const MidiEntry& entry : monitor.entries())
        lines.append(entry.text);
    EXPECT_EQ(lines, (QStringList{"Note OFF - 80 3C 00", "SysEx - F0 7E 7F F7"}));
    const auto& rowsOfNote = ctl().usr.presets[2].keySteps;
    EXPECT_EQ(rowsOfNote[4].rows[48].value, 127);
    EXPECT_EQ(rowsOfNote[5].rows[48].value, 0);
    EXPECT_EQ(rowsOfNote[7].rows[48].value, 128);
}

TEST_F(DovrelScreen, AControlSectionWaitsForItsRecordAndOffersARetryWhenItsReadFailed)
{
    openPage();
    section(dovrel_section::wheels);
    // Requests with command 0x23 on area 5 stall, so the record of the preset chosen next stays
    // unread until its read fails.
    device.stallIf = [](const Request& r) { return r.command == 0x23 && r.area == 5; };
    section(dovrel_section::global);
    // Choosing Preset 6 makes index 5 the preset to read, the one that recordState(5) tracks
    // below.
    choose(*findDropdown(rows(), QStringLiteral("Preset")), QStringLiteral("Preset 6"));
    section(dovrel_section::wheels);
    const auto spinner = [&] {
        for (int i = 0; i < rows().rowCount(); ++i)
            if (!rows().row(i)->isHidden() && rows().row(i)->findChild<BusySpinner*>())
                return true;
        return false;
    };
    EXPECT_TRUE(spinner());
    // While the record is not held, the section shows a spinner and none of its rows.
    EXPECT_FALSE(findDropdown(rows(), QStringLiteral("Channel"))) << "no row of a record not held";

    ASSERT_TRUE(waitUntil([&] { return ctl().recordState(5) == RecordState::Failed; }));
    EXPECT_EQ(shown(), (QStringList{"label:Failed to read preset config", "button:Retry"}));
    applyDarkTheme(*qApp);
    const QString folder = QStringLiteral(QUIRREL_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/dovrel-record-failed.png")));
    device.stallIf = {};
    // Before the retry, preset 6's wheels channel is set to 4, which is shown as Channel 5.
    device.ram(5)[5LL * DovrelLayout::presetSize + 2686] = 4;
    // Row 1 is the Retry button, after the failure label.
    auto* retry = qobject_cast<QPushButton*>(rows().row(1));
    ASSERT_TRUE(retry);
    retry->click();
    ASSERT_TRUE(waitUntil([&] { return ctl().recordState(5) == RecordState::Loaded; }));
    EXPECT_EQ(findDropdown(rows(), QStringLiteral("Channel"))->shownText(), "Channel 5");
}

// The real save dialog: a name typed without the suffix is asked about as the file it becomes.
TEST_F(DovrelScreen, ExportAsksBeforeReplacingTheFileTheNameBecomes)
{
    openPage();
    QTemporaryDir dir;
    // A file with the suffix already exists; the name typed below lacks it, so the dialog must ask
    // about mine.dovrel.
    const QString written = dir.filePath(QStringLiteral("mine.dovrel"));
    {
        QFile old(written);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    ctl().exportPreset();
    QFileDialog* dialog = shownFileDialog(window);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Export Preset 3");
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    name->setFocus();
    name->setText(dir.filePath(QStringLiteral("mine")));
    // The question runs its own event loop inside the key press: answer it from a timer.
    bool asked = false;
    QTimer answer;
    // Polls every 10 ms for a visible message box and clicks Yes once; asked stops any second
    // click.
    QObject::connect(&answer, &QTimer::timeout, [&asked] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && !asked) {
                asked = true;
                box->button(QMessageBox::Yes)->click();
            }
    });
    answer.start(10);
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return asked; })) << "the dialog asks before replacing mine.dovrel";
    ASSERT_TRUE(waitUntil([&] { return floatingNoticeText(&window) == "Exported Preset 3"; }));
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The old three-byte file was replaced by a whole preset.
    EXPECT_EQ(file.size(), DovrelLayout::presetSize);
}

TEST_F(DovrelScreen, ScreenshotsOfEverySection)
{
    applyDarkTheme(*qApp);
    // Type 5 at the left button's address makes that button Custom.
    device.ram(5)[base + 42] = 5; // a Custom left button shows its SysEx field
    openPage();
    // A note-on, its note-off and a controller change, so the monitor has entries in the
    // screenshots.
    device.sendRaw({0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00, 0xB0, 0x01, 0x40});
    const QString folder = QStringLiteral(QUIRREL_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    for (int s = 0; s < dovrel_section::count; ++s) {
        section(s);
        // Each section's panel title is its rail entry in upper case.
        EXPECT_EQ(page->dashboard()->sectionPanel()->title(), page->dashboard()->rail()->entry(s)->text().toUpper());
        EXPECT_GT(rows().rowCount(), 0);
        QList<QRect> before;
        // Waits until the rows' geometry is the same on two polls in a row, so the grab shows a
        // settled layout.
        EXPECT_TRUE(waitUntil([&] {
            QList<QRect> now{rows().geometry()};
            for (int r = 0; r < rows().rowCount(); ++r)
                now.append(rows().row(r)->geometry());
            const bool settled = now == before;
            before = now;
            return settled;
        }));
        const QString path = QStringLiteral("%1/dovrel-%2.png").arg(folder).arg(s);
        EXPECT_TRUE(window.grab().save(path)) << path.toStdString();
    }
    // The loop ends on the last section, Patch.
    EXPECT_EQ(page->dashboard()->sectionPanel()->title(), "PATCH");
}

} // namespace
