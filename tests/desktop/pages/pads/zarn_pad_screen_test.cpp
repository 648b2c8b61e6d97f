// The ZarnPad editor screen on real widgets: the pad grid, the rows each type shows, the global
// controls and their writes, the encoder banks, and screenshots of every panel.

#include "desktop/pages/pads/zarn_pad_desktop_page.h"

#include "core/devices/factory_defaults.h"
#include "desktop/editor_registry.h"
#include "desktop/navigation.h"
#include "desktop/theme.h"
#include "desktop/widgets/midi_monitor_panel.h"
#include "desktop/widgets/pad_grid.h"
#include "desktop/widgets/sysex_field.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/emulated_models.h"
#include "support/fake_midi_port_service.h"
#include "support/page_probe.h"
#include "support/page_harness.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

// The page the ZARN-PAD card opens, in a window, loaded from an emulated device.
class ZarnPadHarness : public PageHarness<ZarnPadDesktopPage> {
public:
    // The emulated device starts from the factory image in area 5 and the factory global block in
    // area 4. The prepare callback then alters them before the page is attached and opened.
    explicit ZarnPadHarness(std::function<void(EmulatedDevice&)> prepare = {})
        : PageHarness(QStringLiteral("ZARN-PAD_3"), {1400, 760})
    {
        configureEmulatedModel(device, EditorPlace::ZarnPad, zarnPadFactoryImage());
        device.ram(4) = zarnPadFactoryGlobalBlock();
        if (prepare)
            prepare(device);
        attach(QStringLiteral("ZARN-PAD"));
        openRouted();
        // With the log cleared, writes() in each test starts empty after the load.
        device.clearLog();
    }

    // Reaches the controller held inside the desktop page.
    ZarnPadPageController& c() { return page->page(); }
};

// Finds the ChipSet with the given occurrence index, counting rows that are ChipSets and ChipSets
// found among a row's children. A row can count twice. Returns null when there are fewer.
ChipSet* chipsIn(RowColumn* rows, int occurrence)
{
    for (int i = 0; i < rows->rowCount(); ++i) {
        if (auto* set = qobject_cast<ChipSet*>(rows->row(i)); set && occurrence-- == 0)
            return set;
        if (auto* set = rows->row(i)->findChild<ChipSet*>(); set && occurrence-- == 0)
            return set;
    }
    return nullptr;
}

TEST(ZarnPadScreen, ATapOnThePadGridThenAColourReachTheDevice)
{
    ZarnPadHarness h;
    PadGrid* grid = h.page->padGrid();
    // Waits for layout, so that cellRect() gives a real position to click.
    ASSERT_TRUE(waitUntil([&] { return grid->width() > 100; }));
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(5).center());
    EXPECT_EQ(h.page->selection.padCell, 5);
    EXPECT_EQ(grid->selected(), 5);
    const QStringList rows = describeRows(*h.page->padRows());
    ASSERT_FALSE(rows.isEmpty());
    // The label shows the physical pad number, which differs from the grid cell index.
    EXPECT_EQ(rows.front(), "label:PAD 10") << "cell 5 is physical pad 10";
    EXPECT_TRUE(h.writes().empty()) << "selecting writes nothing";

    // Changing the colour updates the grid cell at once, while the device write happens
    // asynchronously.
    choose(h.dropdown(h.page->padRows(), QStringLiteral("Red")), QStringLiteral("200"));
    EXPECT_EQ(grid->cells()[5].fill.red(), 200) << "the grid cell takes the colour at once";
    // Octave 2 and bank A: cell 5 edits pad record 2 * 16 + 9 of preset 1.
    const long long red = ZarnPadLayout::pads + 41LL * ZarnPadLayout::padSize + 5;
    ASSERT_TRUE(waitUntil([&] { return h.device.ram(5)[static_cast<std::size_t>(red)] == 200; }));
    const auto writes = h.writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].address, red);
    EXPECT_EQ(writes[0].data.size(), 3u) << "red, green and blue in one write";
}

TEST(ZarnPadScreen, PadAndButtonRowsFollowTheStoredType)
{
    ZarnPadHarness h;
    // With octave 0 on bank A, cell 0 maps to the record labelled PAD 13.
    h.c().glob.octave.value = 0;
    auto& pad = h.c().preset().pads[static_cast<std::size_t>(zarn_pad::padIndex(h.c().glob, 0))];
    auto& button = h.c().preset().buttons[0];
    const QStringList colour{"label:COLOR", "Red=", "Green=", "Blue=", "Soft LED="};
    // Strips every value after '=' except on the Type row, so the rows compare by name. The type's
    // shown text is stripped separately below.
    const auto withoutValues = [](QStringList rows) {
        for (QString& r : rows)
            if (r.contains(QLatin1Char('=')) && !r.startsWith(QStringLiteral("Type=")))
                r = r.section(QLatin1Char('='), 0, 0) + QLatin1Char('=');
        return rows;
    };
    struct Case {
        int type;
        QStringList rows; // after the section label and the type
    };
    // Types 7 and 200 show no rows between the type and the colour, so an out-of-range type gets
    // no extra rows. Types 5 and 6 add a sysex field after the colour.
    const Case padCases[] = {
        {0, {"Channel=", "Note=", "hint:C (4)", "Min=", "Max="}},
        {1, {"Channel=", "CC=", "hint:Undefined", "Value1=", "Value2="}},
        {2, {"Channel=", "CC=", "hint:Undefined", "Up=", "Down="}},
        {3, {"Channel=", "LSB=", "MSB=", "Program="}},
        {4, {"Note=", "hint:C (4)"}},
        {5, {"Channel="}},
        {6, {"Channel="}},
        {7, {}},
        {200, {}},
    };
    for (const Case& c : padCases) {
        pad.type.value = c.type;
        // A first value of 60 gives the note and CC rows their hint text.
        pad.values[0].value = 60;
        h.page->controller().changed();
        QStringList expected = QStringList{"label:PAD 13", "Type="} + c.rows + colour;
        if (c.type == 5 || c.type == 6)
            expected.append("sysex");
        QStringList shown = withoutValues(describeRows(*h.page->padRows()));
        ASSERT_GE(shown.size(), 2);
        shown[1] = shown[1].section(QLatin1Char('='), 0, 0) + QLatin1Char('=');
        EXPECT_EQ(shown, expected) << "pad type " << c.type;
    }
    const Case buttonCases[] = {
        {0, {"Channel=", "CC=", "hint:Undefined", "Value1=", "Value2="}},
        {1, {"Channel=", "CC=", "hint:Undefined", "Value1=", "Value2="}},
        {2, {"Channel=", "CC=", "hint:Undefined", "Value1=", "Value2="}},
        {3, {"Channel=", "LSB=", "MSB=", "Program="}},
        {4, {}},
        {5, {"Channel=", "Note=", "hint:C (4)"}},
        {6, {}},
    };
    for (const Case& c : buttonCases) {
        button.type.value = c.type;
        button.values[0].value = 60;
        h.page->controller().changed();
        // Every button type ends with the LED mode row, and type 4 adds a sysex field after it.
        QStringList expected = QStringList{"label:LEFT BUTTON", "Type="} + c.rows + QStringList{"LED Mode="};
        if (c.type == 4)
            expected.append("sysex");
        QStringList shown = withoutValues(describeRows(*h.page->buttonRows()));
        ASSERT_GE(shown.size(), 2);
        shown[1] = shown[1].section(QLatin1Char('='), 0, 0) + QLatin1Char('=');
        EXPECT_EQ(shown, expected) << "button type " << c.type;
    }
    // Redrawing rows for each type changes the model in memory only; nothing is written.
    EXPECT_TRUE(h.writes().empty()) << "showing a type writes nothing";
}

// Returns the first row that is a SysexField and not hidden, or null if there is none.
SysexField* visibleSysex(RowColumn* rows)
{
    for (int i = 0; i < rows->rowCount(); ++i)
        if (auto* field = qobject_cast<SysexField*>(rows->row(i)); field && !field->isHidden())
            return field;
    return nullptr;
}

TEST(ZarnPadScreen, ACustomButtonKeepsItsTextAcrossPresetsAndAppliesToThePresetShown)
{
    ZarnPadHarness h([](EmulatedDevice& d) {
        for (int p = 0; p < 2; ++p) // the Left button is Custom in presets 1 and 2
            d.ram(5)[static_cast<std::size_t>(p * ZarnPadLayout::presetSize)] = 4;
    });
    SysexField* field = visibleSysex(h.page->buttonRows());
    ASSERT_TRUE(field);
    field->editor()->setPlainText(QStringLiteral("F0 01 F7"));
    // Switching to preset 2 keeps the same field widget and its unsent text, since the field is
    // keyed by button rather than by preset.
    choose(h.dropdown(h.page->globalRows(), QStringLiteral("Preset")), QStringLiteral("Preset 2"));
    ASSERT_EQ(visibleSysex(h.page->buttonRows()), field);
    EXPECT_EQ(field->editor()->toPlainText(), "F0 01 F7") << "the field's key, btn-0, stays";

    // Switching presets writes only the preset byte. The log is then cleared so that only the
    // sysex submit remains.
    ASSERT_TRUE(waitUntil([&] { return h.writes().size() == 1; })) << "the preset byte";
    h.device.clearLog();
    field->submit();
    auto& sys = h.c().usr.presets[1].buttons[0].sys;
    // Offset 5 of preset index 1 is where the sysex length of button 0 lives.
    const long long length = ZarnPadLayout::presetSize + 5LL;
    EXPECT_EQ(sys.length.addr, length);
    ASSERT_TRUE(waitUntil([&] { return !h.writes().empty(); }));
    EXPECT_EQ(h.writes()[0].area, 5);
    EXPECT_EQ(h.writes()[0].address, length);
    EXPECT_EQ(h.writes()[0].data, (Bytes{3, 0xF0, 0x01, 0xF7})) << "the count and the bytes only";
    EXPECT_EQ(sys.length.value, 3);
    // Bytes past the submitted count are zeroed in the model, though the write carries only the
    // count and three bytes.
    EXPECT_TRUE(std::all_of(sys.bytes.begin() + 3, sys.bytes.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(ZarnPadScreen, TheSecondEncoderBankEditsEncoderNine)
{
    ZarnPadHarness h;
    // Occurrence 0 is the bank chips and occurrence 1 the knob chips. Clicking bank chip 1 makes
    // the first knob chip read 9.
    ChipSet* banks = chipsIn(h.page->encoderSelectorRows(), 0);
    ASSERT_TRUE(banks);
    QTest::mouseClick(banks->chip(1), Qt::LeftButton);
    EXPECT_EQ(describeRows(*h.page->encoderRows()).front(), "label:KNOB 9");
    ChipSet* knobs = chipsIn(h.page->encoderSelectorRows(), 1);
    ASSERT_TRUE(knobs);
    EXPECT_EQ(knobs->chip(0)->text(), "9");
    EXPECT_TRUE(knobs->chip(0)->isSelected());

    // Choosing CW adds the Left and Right rows. It writes 3 to byte 0 of encoder record 8, the
    // ninth encoder.
    choose(h.dropdown(h.page->encoderRows(), QStringLiteral("Type")), QStringLiteral("CW"));
    EXPECT_TRUE(findDropdown(*h.page->encoderRows(), QStringLiteral("Left")));
    EXPECT_TRUE(findDropdown(*h.page->encoderRows(), QStringLiteral("Right")));
    const long long type8 = ZarnPadLayout::encoders + 8LL * ZarnPadLayout::encoderSize;
    ASSERT_TRUE(waitUntil([&] { return !h.writes().empty(); }));
    EXPECT_EQ(h.writes()[0].address, type8);
    EXPECT_EQ(h.writes()[0].data, Bytes{3});
}

TEST(ZarnPadScreen, OctaveOneHidesTransposeAndWritesItAsZeroAfterTheOctave)
{
    ZarnPadHarness h;
    RowColumn* global = h.page->globalRows();
    ASSERT_TRUE(findDropdown(*global, QStringLiteral("Transpose")));
    // The dropdown's "1" is stored as 0. Transpose is hidden, and 0 is written to it right after
    // the octave write.
    choose(h.dropdown(global, QStringLiteral("Octave")), QStringLiteral("1"));
    EXPECT_FALSE(findDropdown(*global, QStringLiteral("Transpose")));
    ASSERT_TRUE(waitUntil([&] { return h.writes().size() == 2; }));
    const auto writes = h.writes();
    EXPECT_EQ(writes[0].address, ZarnPadLayout::Global::octave);
    EXPECT_EQ(writes[0].data, Bytes{0});
    EXPECT_EQ(writes[1].address, ZarnPadLayout::Global::transpose) << "also when it was 0 already";
    EXPECT_EQ(writes[1].data, Bytes{0});

    choose(h.dropdown(global, QStringLiteral("Octave")), QStringLiteral("3"));
    choose(h.dropdown(global, QStringLiteral("Transpose")), QStringLiteral("-2"));
    ASSERT_TRUE(waitUntil([&] { return h.writes().size() == 4; }));
    // Transpose -2 goes out as the single byte 0xFE, the fourth write after octave 3.
    EXPECT_EQ(h.writes()[3].data, Bytes{0xFE}) << "the two's complement";
}

TEST(ZarnPadScreen, ValuesWithoutAnItemShowClampedAndWriteNothing)
{
    // Stores bytes that have no matching dropdown item, in order to check how they are shown.
    ZarnPadHarness h([](EmulatedDevice& d) {
        d.ram(4)[ZarnPadLayout::Global::preset] = 200;
        d.ram(4)[ZarnPadLayout::Global::octave] = 9;
        d.ram(4)[ZarnPadLayout::Global::transpose] = 100;
        d.ram(4)[ZarnPadLayout::Global::padCurve] = 9;
        d.ram(4)[ZarnPadLayout::Global::time] = 20;
    });
    const QStringList shown = describeRows(*h.page->globalRows());
    // Each value is shown clamped to the nearest item: 200 becomes Preset 8, 9 becomes octave 7,
    // 100 becomes transpose 16, and so on.
    for (const char* expected : {"Preset=Preset 8", "Octave=7", "Transpose=16", "PadCurve=4", "Time=1/32T"})
        EXPECT_TRUE(shown.contains(QString::fromLatin1(expected))) << expected << " in " << shown.join(" | ").toStdString();
    h.page->controller().changed();
    // Showing a clamped value writes nothing back, and the stored 200 stays as it was.
    EXPECT_TRUE(h.writes().empty());
    EXPECT_EQ(h.c().glob.preset.value, 200);
}

TEST(ZarnPadScreen, BankBShowsTheLastSixteenPadRecords)
{
    ZarnPadHarness h;
    auto& c = h.c();
    // Each record's red is set to its own index, so a cell's colour reveals which record it shows.
    for (int i = 0; i < ZarnPadLayout::padCount; ++i)
        c.preset().pads[static_cast<std::size_t>(i)].rgb[0].value = i;
    ChipSet* banks = chipsIn(h.page->padSelectorRows(), 0);
    ASSERT_TRUE(banks);
    QTest::mouseClick(banks->chip(1), Qt::LeftButton);
    EXPECT_EQ(c.glob.padBank.value, 1);
    const auto& cells = h.page->padGrid()->cells();
    for (int cell = 0; cell < 16; ++cell) {
        // Bank B shows records 112 to 127: a cell's red is 112 plus its grid order, and its label
        // is the grid order plus 1.
        EXPECT_EQ(cells[static_cast<std::size_t>(cell)].fill.red(), 112 + zarn_pad::gridOrder[static_cast<std::size_t>(cell)]);
        EXPECT_EQ(cells[static_cast<std::size_t>(cell)].text, QString::number(zarn_pad::gridOrder[static_cast<std::size_t>(cell)] + 1));
    }
    ASSERT_TRUE(waitUntil([&] { return !h.writes().empty(); }));
    EXPECT_EQ(h.writes()[0].address, ZarnPadLayout::Global::padBank);
}

TEST(ZarnPadPadIndex, FollowsBankOctaveAndTransposeWithinTheRecords)
{
    struct Case {
        int bank, octave, transpose, cell, index;
    };
    const Case cases[] = {
        {1, 3, 5, 0, 124},  // bank B ignores octave and transpose
        {0, 6, 0, 12, 96},  // bottom-left cell is pad 1
        {0, 0, 0, 3, 15},
        {0, 0, -16, 12, 0}, // below the records: the first
        {0, 7, 16, 3, 127}, // above: the last
    };
    for (const Case& c : cases) {
        ZarnPadGlobData g;
        g.padBank.value = c.bank;
        g.octave.value = c.octave;
        g.transpose.value = c.transpose;
        EXPECT_EQ(zarn_pad::padIndex(g, c.cell), c.index) << c.bank << " " << c.octave << " " << c.transpose;
    }
}

TEST(ZarnPadScreen, ScreenshotsOfEveryPanel)
{
    applyDarkTheme(*qApp);
    const QString folder = QStringLiteral(QUIRREL_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    ZarnPadHarness h;
    // Raw MIDI input so that the monitor panel has rows in its screenshot.
    h.device.sendRaw({0x90, 0x24, 0x64, 0xB0, 0x10, 0x40});
    // Sets the first pad to type 5, so the pad panel shows its sysex field in the screenshot.
    h.c().preset().pads[static_cast<std::size_t>(zarn_pad::padIndex(h.c().glob, 0))].type.value = 5;
    h.c().changed();
    const QStringList titles{"SELECTORS", "GLOBAL", "MIDI MONITOR", "PADS", "ENCODERS", "BUTTONS"};
    // Waits for monitor rows only when the page has a monitor.
    ASSERT_TRUE(waitUntil([&] { return !h.page->monitor() || h.page->monitor()->rowCount() > 0; }));
    QList<QRect> before;
    // Layout is settled once two successive samples of the panel and grid geometries match.
    EXPECT_TRUE(waitUntil([&] {
        QList<QRect> now;
        for (Panel* panel : h.page->panels())
            now.append(panel->geometry());
        now.append(h.page->padGrid()->geometry());
        const bool settled = now == before;
        before = now;
        return settled;
    }));
    for (int i = 0; i < 6; ++i) {
        Panel* panel = h.page->panels()[static_cast<std::size_t>(i)];
        EXPECT_EQ(panel->title(), titles[i]);
        EXPECT_GT(panel->height(), 100) << titles[i].toStdString();
        const QString path = QStringLiteral("%1/zarn-pad-%2.png").arg(folder, titles[i].toLower().replace(' ', '-'));
        EXPECT_TRUE(panel->grab().save(path)) << path.toStdString();
    }
    // The calibration button is checked for its tooltip and visibility alongside the panel shots.
    EXPECT_EQ(h.page->calibrationButton()->toolTip(), "Pad calibration");
    EXPECT_TRUE(h.page->calibrationButton()->isVisible());
    EXPECT_TRUE(h.window.grab().save(folder + QStringLiteral("/zarn-pad.png")));
}

} // namespace
