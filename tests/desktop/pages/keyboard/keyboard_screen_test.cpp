/*
 * Tests the desktop pages of the three 25-key keyboards as a user sees them. A harness shows a
 * page in a window, loaded from an emulated device, and turns the current section's rows into
 * strings such as "label:…", "Name=value", "hint:…" and "chips:…" to compare them. The tests pick
 * a section, change a parsed value and call changed(), or act on a dropdown or chip. They check
 * the rows shown, the bytes the device receives, and that polls and sections made ahead keep the
 * widgets on show. Further tests drive preset import and export through the file dialog, including
 * a child process under a file size limit, and save screenshots of every section to the build
 * folder.
 */
#include "desktop/pages/keyboard/brenk_desktop_page.h"
#include "desktop/pages/keyboard/brenkii_desktop_page.h"
#include "desktop/pages/keyboard/brenkmini_desktop_page.h"

#include "core/devices/factory_defaults.h"
#include "desktop/navigation.h"
#include "desktop/pages/railed_dashboard.h"
#include "desktop/theme.h"
#include "desktop/widgets/floating_notice.h"
#include "desktop/widgets/modal_dialog.h"
#include "desktop/widgets/sysex_field.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/emulated_models.h"
#include "support/fake_midi_port_service.h"
#include "support/file_faults.h"
#include "support/page_poll.h"
#include "support/page_probe.h"
#include "support/page_harness.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QToolButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

// A page of a 25-key keyboard in a window, loaded from an emulated device.
template <typename Page>
class KeyboardPage : public PageHarness<Page> {
public:
    // The device is named after the display name with "_5", configured with the model and the
    // given image (an empty one where a test passes {}), attached under the port name, and the
    // page is built and opened in a 1400×820 window.
    KeyboardPage(const QString& port, const QString& display, KeyboardModel model, const Bytes& image)
        : PageHarness<Page>(display + QStringLiteral("_5"), {1400, 820})
    {
        configureEmulatedModel(this->device, model, image);
        this->attach(port);
        this->open(this->built(display));
    }

    RowColumn& rows() { return *this->page->dashboard()->rows(); }
    QStringList shown() { return describeRows(rows()); }
    void section(int index) { this->page->dashboard()->setSection(index); }
};

// The index of each section in the BRENK page's rail, as passed to section(); the other models'
// tests use plain numbers because their rails differ (8 and 7 sections).
enum BrenkSection { Global, Shift, Arp, Pads, Knobs, Keyboard, Wheels, Pedal, Transport };

// Chip rows hold the selection of which pad or button is shown, so they are dropped where a test
// compares only the fields.
QStringList withoutChips(QStringList rows)
{
    rows.removeIf([](const QString& r) { return r.startsWith(QStringLiteral("chips:")); });
    return rows;
}

TEST(BrenkScreen, PadRowsFollowTheStoredType)
{
    KeyboardPage<BrenkDesktopPage> h("BRENK MIDI", "BRENK", KeyboardModel::Brenk, {});
    h.section(Pads);
    auto& pad = h.page->page().preset().pads[0];
    struct Case {
        int type;
        QStringList rows;
    };
    const QString colour = QStringLiteral("label:COLOR");
    // For each stored type, the rows between the pad's label and "label:COLOR" must be exactly
    // that type's fields, with the stored value 60 shown as a note with its hint or as a CC. Type
    // 7 shows as MCP with a channel and values, unlike type 4.
    const Case cases[] = {
        {0, {"label:PAD 1", "Type=Note", "Channel=Channel 1", "Note=60", "hint:C (4)", "MinVel=0", "MaxVel=0"}},
        {1, {"label:PAD 1", "Type=CC Toggle", "Channel=Channel 1", "CC=60", "hint:Undefined", "Value1=0", "Value2=0"}},
        {2, {"label:PAD 1", "Type=Momentary", "Channel=Channel 1", "CC=60", "hint:Undefined", "Up=0", "Down=0"}},
        {3, {"label:PAD 1", "Type=Program Change", "Channel=Channel 1", "LSB=60", "MSB=0", "Program Change=0"}},
        {4, {"label:PAD 1", "Type=MCP", "Note=60", "hint:C (4)"}},
        {7, {"label:PAD 1", "Type=MCP", "Channel=Channel 1", "CC=60", "Value1=0", "Value2=0"}},
    };
    for (const Case& c : cases) {
        pad.type.value = c.type;
        pad.values[0].value = 60;
        // The parsed value is changed directly, and changed() has the page redraw from it without
        // any device traffic.
        h.page->controller().changed();
        QStringList rows = withoutChips(h.shown());
        // The colour block is the fixed end of every pad type, so the list is split there and each
        // part is compared on its own.
        const auto colourAt = rows.indexOf(colour);
        ASSERT_GE(colourAt, 0) << c.type;
        EXPECT_EQ(rows.mid(0, colourAt), c.rows) << c.type << ": " << rows.join(" | ").toStdString();
        EXPECT_EQ(rows.mid(colourAt + 1), (QStringList{"swatch:RGB 0, 0, 0", "Red=0", "Green=0", "Blue=0"}));
    }
}

TEST(BrenkScreen, TransportRowsFollowTheStoredType)
{
    KeyboardPage<BrenkDesktopPage> h("BRENK", "BRENK", KeyboardModel::Brenk, {});
    h.section(Transport);
    auto& button = h.page->page().preset().buttons[0];
    // The first two rows never change with the type: the button chips with Play selected, then its
    // label.
    const std::pair<int, QStringList> cases[] = {
        {0, {"Type=CC Single", "Channel=Channel 1", "CC=7", "hint:Channel Volume MSB", "Value1=0"}},
        {2, {"Type=CC Push", "Channel=Channel 1", "CC=7", "hint:Channel Volume MSB", "Value1=0", "Value2=0"}},
        {4, {"Type=Custom", "sysex"}},
        {5, {"Type=MCP", "Note=7", "hint:G (-1)"}},
    };
    for (const auto& [type, expected] : cases) {
        button.type.value = type;
        button.values[0].value = 7;
        h.page->controller().changed();
        const QStringList rows = h.shown();
        ASSERT_GE(rows.size(), 2);
        EXPECT_EQ(rows[0], "chips:Play*,Pause,REC");
        EXPECT_EQ(rows[1], "label:Play BUTTON");
        EXPECT_EQ(rows.mid(2), expected) << type;
    }
}

TEST(BrenkScreen, AChoiceInTheComboBoxReachesTheDevice)
{
    KeyboardPage<BrenkDesktopPage> h("BRENK", "BRENK", KeyboardModel::Brenk, {});
    h.section(Global);
    // A null result would mean the Global section has no "Pad Curve" row, so the test stops there.
    DropdownRow* curve = findDropdown(h.rows(), "Pad Curve");
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->shownText(), "1") << "a stored 0 shows the first item";
    h.device.clearLog();
    choose(*curve, "1"); // re-choosing the shown item writes it
    // Area 4 byte 1 is the pad curve, as in the controller test above.
    ASSERT_TRUE(waitUntil([&] { return h.device.ram(4)[1] == 1; }));

    h.section(Arp);
    choose(*findDropdown(h.rows(), "Tempo"), "120");
    // Tempo 120 is 0x78, so the device must hold 0x78 then 0x00, low byte first.
    ASSERT_TRUE(waitUntil([&] { return h.device.bytes(4, 16, 2) == Bytes({0x78, 0x00}); }));

    h.section(Keyboard);
    // 0xBC is 0x80 plus 60: the row reads as enabled. Choosing note 61 must write 0xBD, 0x80 plus
    // 61, so the note changes and the top bit is kept, in byte 5 of area 5 for the first key of
    // preset 1.
    h.page->page().preset().key.keys[0].value = 0xBC;
    h.page->controller().changed();
    EXPECT_TRUE(h.shown().contains("Enabled:on"));
    choose(*findDropdown(h.rows(), "Note"), "61");
    ASSERT_TRUE(waitUntil([&] { return h.device.ram(5)[5] == 0xBD; }));
}

TEST(BrenkScreen, APollNeitherRecreatesRowsNorMovesTheScroll)
{
    KeyboardPage<BrenkDesktopPage> h("BRENK", "BRENK", KeyboardModel::Brenk, {});
    // In the short window the pads section is taller than the view, so there is a scroll range to
    // keep.
    h.resize({1400, 400}); // the pads section scrolls
    h.section(Pads);
    drainEvents(); // the layout settles, so the scroll range is the section's
    QScrollArea* scroll = h.page->dashboard()->scrollArea();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    const int scrolled = scroll->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0) << "the section scrolls in the short window";
    // widgetsMade counts the widgets the rows have built, and the Red dropdown's address tells
    // whether that row was replaced.
    const int made = h.rows().widgetsMade();
    DropdownRow* red = findDropdown(h.rows(), "Red");

    // The poll must take over the new pad curve while leaving the rows' widgets and the scroll
    // position as they were.
    h.device.setBytes(4, 1, {3}); // the pad curve changed on the hardware
    ASSERT_TRUE(h.pollOnce());
    EXPECT_EQ(h.page->page().glob.padCurve.value, 3);
    EXPECT_EQ(h.rows().widgetsMade(), made);
    EXPECT_EQ(findDropdown(h.rows(), "Red"), red);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
}

TEST(BrenkScreen, APresetChangedOnTheHardwareShowsThatPreset)
{
    Bytes image = brenkFactoryImage();
    // Presets are 474 bytes apart, so this is byte 0 of preset 4 (index 3). Channel 9 is expected
    // to show as "Channel 10", as the 0 of preset 1 shows as "Channel 1".
    image[3 * 474 + 0] = 9; // preset 4's keyboard channel
    KeyboardPage<BrenkDesktopPage> h("BRENK", "BRENK", KeyboardModel::Brenk, image);
    h.section(Keyboard);
    EXPECT_EQ(findDropdown(h.rows(), "Channel")->shownText(), "Channel 1");
    h.device.clearLog();
    // Setting the selected preset to index 3 on the hardware must switch the page to preset 4
    // after the next poll.
    h.device.setBytes(4, 0, {3});
    ASSERT_TRUE(h.pollOnce());
    ASSERT_TRUE(waitUntil([&] { return findDropdown(h.rows(), "Channel")->shownText() == "Channel 10"; }));
    // Every read after the switch must be in area 4, so the page shows preset 4 from the user
    // block it loaded at start.
    for (const auto& r : h.device.log())
        EXPECT_EQ(r.area, 4) << "nothing of the presets is read again";
}

TEST(BrenkIIScreen, BanksKeepThePlaceInsideTheBank)
{
    KeyboardPage<BrenkIIDesktopPage> h("BRENKII", "BRENKII", KeyboardModel::BrenkII, {});
    // The selection holds the pad and knob on show as indexes across both banks.
    auto& sel = h.page->selection;
    sel.pad = 4;
    sel.knob = 2;
    h.section(3);
    h.rows(); // pads
    // Row 0 of the pads section is the bank chips; clicking chip 1 selects Bank 2.
    auto* toggle = qobject_cast<ChipSet*>(h.rows().row(0));
    ASSERT_TRUE(toggle);
    toggle->chip(1)->click();
    // Bank 2 moves each index by one bank (16 pads, 8 knobs), keeping the place inside the bank.
    // Pad 4 becomes 20, shown as PAD 21, and knob 2 becomes 10, shown as KNOB 11. Bank 1 brings
    // back 4 and 2.
    EXPECT_EQ(sel.pad, 20);
    EXPECT_EQ(sel.knob, 10);
    QStringList rows = h.shown();
    EXPECT_EQ(rows[0], "chips:Bank 1,Bank 2*");
    EXPECT_TRUE(rows[1].startsWith("chips:17,18,19,20,21*,"));
    EXPECT_TRUE(rows.contains("label:PAD 21"));
    h.section(4);
    EXPECT_TRUE(h.shown().contains("label:KNOB 11"));
    qobject_cast<ChipSet*>(h.rows().row(0))->chip(0)->click();
    EXPECT_EQ(sel.pad, 4);
    EXPECT_EQ(sel.knob, 2);
}

TEST(BrenkIIScreen, SysexPadTypesShowTheFieldAfterTheLed)
{
    KeyboardPage<BrenkIIDesktopPage> h("BRENKII", "BRENKII", KeyboardModel::BrenkII, {});
    h.section(3);
    auto& pad = h.page->page().preset().pads[0];
    // Types 5 and 6 are the SysEx pad types on this model: their rows end with the colour block,
    // then Led, then the SysEx field, and they have no channel row.
    for (int type : {5, 6}) {
        pad.type.value = type;
        h.page->controller().changed();
        const QStringList rows = withoutChips(h.shown());
        const QStringList tail = rows.mid(rows.indexOf("label:COLOR"));
        EXPECT_EQ(tail, (QStringList{"label:COLOR", "swatch:RGB 0, 0, 0", "Red=0", "Green=0", "Blue=0", "Led=0", "sysex"}));
        EXPECT_FALSE(rows.contains("Channel=Channel 1"));
    }
    pad.type.value = 4;
    h.page->controller().changed();
    EXPECT_TRUE(h.shown().contains("Channel=Channel 1")) << "MCP keeps its channel on this model";
}

// The page makes its other sections' rows ahead while idle. That leaves the section on show as
// the user has it (an open dropdown, typed SysEx text, the same rows), and a section made ahead
// shows the device's values of its first visit, after a poll changed them, with no widget made.
TEST(BrenkIIScreen, SectionsMadeAheadLeaveTheShownOneAloneAndShowTheLatestValues)
{
    KeyboardPage<BrenkIIDesktopPage> h("BRENKII", "BRENKII", KeyboardModel::BrenkII, {});
    h.section(3);
    h.page->page().preset().pads[0].type.value = 5;
    h.page->controller().changed();
    auto* field = h.rows().findChild<SysexField*>();
    ASSERT_TRUE(field && field->isVisible());
    // The state a user has made on the section on show (typed text and an open popup) must outlast
    // the building of the other sections.
    field->editor()->setPlainText(QStringLiteral("F0 12 34"));
    DropdownRow* red = findDropdown(h.rows(), "Red");
    ASSERT_TRUE(red);
    red->findChild<QComboBox*>()->showPopup();
    ASSERT_TRUE(waitUntil([&] { return red->findChild<QComboBox*>()->view()->isVisible(); }));
    const QStringList shownBefore = h.shown();
    std::vector<QWidget*> rowsBefore;
    for (int i = 0; i < h.rows().rowCount(); ++i)
        rowsBefore.push_back(h.rows().row(i));

    RailedDashboard& dashboard = *h.page->dashboard();
    int sectionsAhead = 0;
    // buildNextSectionAhead builds one section per call and returns false once none is left, so
    // the loop builds all of them.
    while (dashboard.buildNextSectionAhead())
        ++sectionsAhead;
    // The BRENKII rail has 8 sections; all but the one on show must be built ahead.
    EXPECT_EQ(sectionsAhead, 7) << "every section but the one on show";
    EXPECT_TRUE(red->findChild<QComboBox*>()->view()->isVisible()) << "the open dropdown stays open";
    EXPECT_EQ(field->editor()->toPlainText(), QStringLiteral("F0 12 34"));
    EXPECT_EQ(h.shown(), shownBefore);
    ASSERT_EQ(h.rows().rowCount(), static_cast<int>(rowsBefore.size()));
    // The same widget at each index shows that no row on show was rebuilt.
    for (int i = 0; i < h.rows().rowCount(); ++i)
        EXPECT_EQ(h.rows().row(i), rowsBefore[static_cast<std::size_t>(i)]);
    // The popup is closed before the section change so it cannot outlive its rows.
    red->findChild<QComboBox*>()->hidePopup();

    const int tempoAt = static_cast<int>(h.page->page().glob.arp.tempo.addr);
    // The address is read from the parsed block instead of being written out; 0x63 is 99, low byte
    // first.
    h.device.setBytes(4, tempoAt, {0x63, 0x00}); // 99 bpm, set on the hardware
    ASSERT_TRUE(h.pollOnce());
    const auto widgets = h.rows().findChildren<QWidget*>().size();
    h.section(2); // the arpeggiator, first visited
    // The same widget count after the first visit shows that the section was built ahead and only
    // refilled. The shown tempo must still be the polled 99, not the value from the time it was
    // built.
    EXPECT_EQ(h.rows().findChildren<QWidget*>().size(), widgets) << "its rows were made ahead";
    DropdownRow* tempo = findDropdown(h.rows(), "Tempo");
    ASSERT_TRUE(tempo);
    EXPECT_EQ(tempo->shownText(), "99");
}

TEST(BrenkMiniScreen, PedalRowsOnlyWhileThePortIsAPedal)
{
    KeyboardPage<BrenkMiniDesktopPage> h("BRENKMINI", "BRENKMini", KeyboardModel::BrenkMini, {});
    h.section(6);
    auto& port = h.page->page().glob.port;
    // Port value 7 reads as "Midi Out" here, and while the port is not a pedal the section shows
    // only its label and the Port row.
    port.value = 7;
    h.page->controller().changed();
    EXPECT_EQ(h.shown(), (QStringList{"label:PEDAL", "Port=Midi Out"}));

    choose(*findDropdown(h.rows(), "Port"), "Pedal");
    // Choosing Pedal writes 0 to area 4 byte 14, and the parsed port must follow, so the test
    // waits for both.
    ASSERT_TRUE(waitUntil([&] { return h.device.ram(4)[14] == 0 && port.value == 0; }));
    QStringList rows = h.shown();
    ASSERT_GE(rows.size(), 3);
    EXPECT_EQ(rows[2], "button:Sustain Pedal Mode");
    qobject_cast<QPushButton*>(h.rows().row(3))->click();
    // The button writes the same sustain default as setSustainDefault(), ending in 127 at area 5
    // byte 92, and the rows after it are the pedal's fields with those values.
    ASSERT_TRUE(waitUntil([&] { return h.device.ram(5)[92] == 127; }));
    EXPECT_EQ(h.shown().mid(3), (QStringList{"Type=Switch", "Channel=Channel 1", "CC=64", "hint:Sustain Pedal On/Off",
                                             "Up=0", "Down=127"}));
}

// True only if the file opened for writing and every byte was written.
bool writeFile(const QString& path, const Bytes& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
           && file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()))
                  == static_cast<qint64>(bytes.size());
}

TEST(PresetFilesThroughTheFileDialog, ExportWritesTheChosenFile)
{
    KeyboardPage<BrenkDesktopPage> h("BRENK", "BRENK", KeyboardModel::Brenk, brenkFactoryImage());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mine.brx"));
    // The export opens a file dialog, which typeIntoFileDialog fills in and accepts for the test.
    h.page->page().exportPreset();
    ASSERT_TRUE(typeIntoFileDialog(h.window, path));
    ASSERT_TRUE(waitUntil([&] { return floatingNoticeText(&h.window) == "Exported Preset 1"; }));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const int unit = h.page->page().model().presetFile->unitSize;
    // The exported file must be exactly one preset's unit of bytes, the same as the first unit of
    // area 5, which is preset 1 on show.
    EXPECT_EQ(toBytes(file.readAll()), h.device.bytes(5, 0, unit));
}

TEST(PresetFilesThroughTheFileDialog, ImportSendsTheFileOrNamesAWrongSize)
{
    KeyboardPage<BrenkDesktopPage> h("BRENK", "BRENK", KeyboardModel::Brenk, brenkFactoryImage());
    QTemporaryDir dir;
    const int unit = h.page->page().model().presetFile->unitSize;
    // Filling the preset with 0x11 makes it differ from the factory image, so the check after the
    // import proves the device took it.
    Bytes preset(static_cast<std::size_t>(unit), 0x11);
    const QString good = dir.filePath(QStringLiteral("good.brx"));
    const QString shortFile = dir.filePath(QStringLiteral("short.brx"));
    ASSERT_TRUE(writeFile(good, preset));
    ASSERT_TRUE(writeFile(shortFile, Bytes(10, 0x22)));

    h.page->page().importPreset();
    ASSERT_TRUE(typeIntoFileDialog(h.window, good));
    ASSERT_TRUE(waitUntil([&] { return floatingNoticeText(&h.window) == "Imported into Preset 1"; }));
    EXPECT_EQ(h.device.bytes(5, 0, unit), preset);

    h.page->page().importPreset();
    ASSERT_TRUE(typeIntoFileDialog(h.window, shortFile));
    // A 10-byte file is not one preset unit long, so the import is refused and the notice starts
    // with its size. The device bytes must still be the good preset.
    ASSERT_TRUE(waitUntil([&] { return floatingNoticeText(&h.window).startsWith("File format error (10 B"); }))
        << floatingNoticeText(&h.window).toStdString();
    EXPECT_EQ(h.device.bytes(5, 0, unit), preset);
}

TEST(PresetFilesThroughTheFileDialog, AnImportOfAPathThatIsNoRegularFileIsRefused)
{
    KeyboardPage<BrenkDesktopPage> h("BRENK", "BRENK", KeyboardModel::Brenk, brenkFactoryImage());
    QTemporaryDir dir;
    // A FIFO that nothing writes to. The import has to refuse it for not being a regular file, and
    // an empty device log shows that nothing reached the device.
    const UnansweredFifo fifo(dir.filePath(QStringLiteral("pipe.brx")));
    h.device.clearLog();
    h.page->page().importPreset();
    ASSERT_TRUE(typeIntoFileDialog(h.window, fifo.path()));
    ASSERT_TRUE(waitUntil([&] { return !floatingNoticeText(&h.window).isEmpty(); }));
    EXPECT_EQ(floatingNoticeText(&h.window).toStdString(), "Import failed: not a regular file");
    EXPECT_TRUE(h.device.log().empty());
}

// The child's half of the next test: the preset exported to QUIRREL_TEST_PATH, the notice printed.
TEST(PresetFilesThroughTheFileDialog, DISABLED_ExportOnce)
{
    KeyboardPage<BrenkDesktopPage> h("BRENK", "BRENK", KeyboardModel::Brenk, brenkFactoryImage());
    // The child first takes on the file faults the parent set up for it (here the file size
    // limit), so the export runs under them.
    ASSERT_TRUE(applyParentsFileFaults());
    h.page->page().exportPreset();
    ASSERT_TRUE(typeIntoFileDialog(h.window, qEnvironmentVariable("QUIRREL_TEST_PATH")));
    ASSERT_TRUE(waitUntil([&] { return !floatingNoticeText(&h.window).isEmpty(); }));
    std::printf("notice: %s\n", qPrintable(floatingNoticeText(&h.window)));
    // The flush makes sure the notice line reaches the parent's pipe before the child exits.
    std::fflush(stdout);
}

TEST(PresetFilesThroughTheFileDialog, AnExportTheDiskRefusesSaysWhyAndLeavesNoFile)
{
    QTemporaryDir dir;
    QTemporaryDir settings; // the dialog's state, which Qt keeps, is written here, not over the user's
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Pointing XDG_CONFIG_HOME at a temporary folder keeps the child's dialog settings out of the
    // user's configuration.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), settings.path());
    environment.insert(QStringLiteral("QUIRREL_TEST_PATH"), dir.filePath(QStringLiteral("mine.brx")));
    const qint64 limit = 100; // less than a preset
    const auto child =
        startTestUnderFileSizeLimit(QStringLiteral("PresetFilesThroughTheFileDialog.DISABLED_ExportOnce"), limit, environment);
    // Under a 100-byte limit the child's export fails, and its notice must say why in the system's
    // words.
    EXPECT_EQ(childLineAfter(*child, QStringLiteral("notice: ")).toStdString(), "Export failed: File too large")
        << child->errors().toStdString();
    EXPECT_TRUE(child->waitForCleanExit(generousWaitMs));
    // Hidden and system entries are listed too, so a partial or temporary file left by the failed
    // export would still fail this check.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{});
}

TEST(KeyboardScreens, ScreenshotsOfEverySection)
{
    // The screenshots show the dark theme and are saved as PNGs under the build folder's
    // "screenshots".
    applyDarkTheme(*qApp);
    const QString folder = QStringLiteral(QUIRREL_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    // For each section in turn, shoot checks that only that rail entry is selected and that the
    // panel title is the entry's text in upper case. It waits for the layout to settle, checks
    // that no chip row is shorter than it needs, and saves the window as name-section.png.
    const auto shoot = [&](auto& h, const QString& name, int sections) {
        SectionRail& rail = *h.page->dashboard()->rail();
        ASSERT_EQ(rail.count(), sections) << name.toStdString();
        for (int s = 0; s < sections; ++s) {
            h.section(s);
            // What the shot must show: the section asked for, marked in the rail, its rows, no line
            // of chips cut off.
            for (int other = 0; other < sections; ++other)
                EXPECT_EQ(rail.entry(other)->isSelected(), other == s) << name.toStdString() << " " << s;
            EXPECT_EQ(h.page->dashboard()->sectionPanel()->title(),
                      h.page->dashboard()->rail()->entry(s)->text().toUpper());
            EXPECT_GT(h.rows().rowCount(), 0);
            // Layouts settle over a few turns (rows, then the scroll area, then the rows again):
            // shoot once the column's place and every row's geometry stay as they are.
            QList<QRect> before;
            // Each call compares the geometry of the rows and of the column with the previous
            // sample and stores the new one. The first call always differs from the empty list, so
            // at least two samples must agree.
            EXPECT_TRUE(waitUntil([&] {
                QList<QRect> now{h.rows().geometry()};
                for (int r = 0; r < h.rows().rowCount(); ++r)
                    now.append(h.rows().row(r)->geometry());
                const bool settled = now == before;
                before = now;
                return settled;
            }));
            for (int r = 0; r < h.rows().rowCount(); ++r) {
                if (auto* chips = qobject_cast<ChipSet*>(h.rows().row(r))) {
                    // A chip row shorter than heightForWidth at its width would cut off a line of
                    // chips.
                    EXPECT_GE(chips->height(), chips->heightForWidth(chips->width()))
                        << name.toStdString() << " section " << s << ": chips cut off";
                }
            }
            const QString path = QStringLiteral("%1/%2-%3.png").arg(folder, name).arg(s);
            EXPECT_TRUE(h.window.grab().save(path)) << path.toStdString();
        }
    };
    {
        KeyboardPage<BrenkDesktopPage> h("BRENK", "BRENK", KeyboardModel::Brenk, brenkFactoryImage());
        h.device.sendRaw({0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00, 0xB0, 0x01, 0x40});
        // BRENK has 9 sections, BRENKII 8 and BRENKMini 7, and each must show that many rail
        // entries.
        shoot(h, "brenk", 9);
    }
    {
        KeyboardPage<BrenkIIDesktopPage> h("BRENKII", "BRENKII", KeyboardModel::BrenkII, brenkIIFactoryImage());
        shoot(h, "brenkii", 8);
    }
    {
        KeyboardPage<BrenkMiniDesktopPage> h("BRENKMINI", "BRENKMini", KeyboardModel::BrenkMini, brenkMiniFactoryImage());
        shoot(h, "brenkmini", 7);
    }
}

// What a user sees of a SysEx pad, a notice and a Save that cannot be used yet.
TEST(KeyboardScreens, ScreenshotsOfTheSysexFieldANoticeAndADisabledSave)
{
    applyDarkTheme(*qApp);
    const QString folder = QStringLiteral(QUIRREL_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    {
        KeyboardPage<BrenkIIDesktopPage> h("BRENKII", "BRENKII", KeyboardModel::BrenkII, brenkIIFactoryImage());
        h.section(3);
        auto& pad = h.page->page().preset().pads[0];
        pad.type.value = 5;
        // A 48-byte message starting with 0xF0 and ending with 0xF7 at index 47 is long enough to
        // need scrolling in the field's two lines.
        pad.sys.length.value = 48;
        for (std::size_t i = 0; i < pad.sys.bytes.size(); ++i)
            pad.sys.bytes[i] = static_cast<std::uint8_t>(i == 0 ? 0xF0 : (i == 47 ? 0xF7 : i));
        h.page->controller().changed();
        showFloatingNotice(h.page, QStringLiteral("Write failed"));
        auto* field = h.rows().findChild<SysexField*>();
        ASSERT_TRUE(field && field->isVisible());
        EXPECT_TRUE(waitUntil([&] { return field->editor()->verticalScrollBar()->maximum() > 0; }))
            << "a long message scrolls in its two lines";
        EXPECT_EQ(floatingNoticeText(h.page), "Write failed");
        EXPECT_TRUE(h.window.grab().save(folder + QStringLiteral("/brenkii-sysex.png")));
    }
    {
        // There are no ShortTimings here, so the protocol's own, longer time-outs apply and the
        // page is still loading when the shot is taken.
        FakeMidiPortService service; // the protocol's own time-outs: the page is still loading when shot
        EmulatedDevice device("BRENK_5");
        configureEmulatedModel(device, KeyboardModel::Brenk);
        device.faults.silent = true; // the page stays loading
        const QString id = device.attach(service, "BRENK");
        QWidget window;
        auto* stack = new PageStack(&window);
        // A placeholder page sits under the editor so the push puts the editor on top of it, as it
        // is opened from the home list.
        stack->addWidget(new QWidget);
        (new QVBoxLayout(&window))->addWidget(stack);
        window.show();
        auto* page = new BrenkDesktopPage(MidiPort{id, "BRENK"}, DesktopFilterDevice{"BRENK", {}}, service);
        stack->push(page);
        ASSERT_TRUE(waitUntil([&] { return page->isVisible(); }));
        ASSERT_TRUE(page->controller().loading());
        // Save stays disabled while the page is still loading.
        EXPECT_FALSE(page->saveButton()->isEnabled());
        EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/brenk-loading.png")));
    }
}

} // namespace
