// The ZarnMixer and small pad editor screens on real widgets: DAW Mode's greyed editors, the track
// grid, the rows each stored type shows, the pad grid's banks and sizing, the pad/control map, the
// SysEx field's keys, and screenshots of every panel.

#include "desktop/pages/pads/nimbo_pad_min_desktop_page.h"
#include "desktop/pages/pads/zarn_mixer_desktop_page.h"
#include "desktop/pages/pads/zarn_pad_min_desktop_page.h"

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
#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

using Prepare = std::function<void(EmulatedDevice&)>;

// Everything that differs per page type: the port name, the editor place, the window size and the
// factory memory image the emulator starts from.
template <typename Page>
struct PageKind;
template <>
struct PageKind<ZarnMixerDesktopPage> {
    static constexpr const char* port = "ZARN-MIXER";
    static constexpr EditorPlace place = EditorPlace::ZarnMixer;
    static constexpr QSize size{1400, 800};
    static Bytes image() { return zarnMixerFactoryImage(); }
};
template <>
struct PageKind<ZarnPadMinDesktopPage> {
    static constexpr const char* port = "ZARN-PAD POCKET";
    static constexpr EditorPlace place = EditorPlace::ZarnPadMin;
    static constexpr QSize size{1100, 520};
    static Bytes image() { return zarnPadMinFactoryImage(); }
};
template <>
struct PageKind<NimboPadMinDesktopPage> {
    static constexpr const char* port = "NIMBOPAD MINI";
    static constexpr EditorPlace place = EditorPlace::NimboPadMin;
    static constexpr QSize size{1100, 520};
    // This model starts from no factory image.
    static Bytes image() { return {}; }
};

// The page a card opens, at its own window size in a shown window, loaded from an emulated device.
template <typename Page>
class Harness : public PageHarness<Page> {
public:
    using Kind = PageKind<Page>;

    // The order matters. The factory image is loaded first, prepare overrides it, and only then
    // does the page attach and load, so it reads the prepared memory. The log is cleared last, so
    // writes() holds only what the test itself causes.
    explicit Harness(const Prepare& prepare = {})
        : PageHarness<Page>(QString::fromLatin1(Kind::port) + QStringLiteral("_3"), Kind::size)
    {
        configureEmulatedModel(this->device, Kind::place, Kind::image());
        if (prepare)
            prepare(this->device);
        this->attach(QString::fromLatin1(Kind::port));
        this->openRouted();
        this->device.clearLog();
    }

    auto& c() { return this->page->page(); }
};

// Returns the first ChipSet row in the column, or null if there is none.
ChipSet* chipsIn(RowColumn* rows)
{
    for (int i = 0; i < rows->rowCount(); ++i)
        if (auto* set = qobject_cast<ChipSet*>(rows->row(i)))
            return set;
    return nullptr;
}

// Returns the first SysEx field that is not hidden, or null. A field can stay in the column while
// hidden.
SysexField* visibleSysex(RowColumn* rows)
{
    for (int i = 0; i < rows->rowCount(); ++i)
        if (auto* field = qobject_cast<SysexField*>(rows->row(i)); field && !field->isHidden())
            return field;
    return nullptr;
}

std::vector<DropdownRow*> dropdownsIn(RowColumn* rows)
{
    std::vector<DropdownRow*> out;
    for (int i = 0; i < rows->rowCount(); ++i)
        if (auto* row = qobject_cast<DropdownRow*>(rows->row(i)))
            out.push_back(row);
    return out;
}

// The rows' labels only: "Type=", "hint", "label:KNOB 1", "sysex".
QStringList labelsOf(const RowColumn& rows)
{
    // Rows containing '=' are checked first, so any row with an '=' is cut to the text before it.
    // A row such as "=5" therefore becomes just "=".
    QStringList out;
    for (const QString& row : describeRows(rows)) {
        if (row.contains(QLatin1Char('=')))
            out << row.section(QLatin1Char('='), 0, 0) + QLatin1Char('=');
        else if (row.startsWith(QStringLiteral("hint:")))
            out << QStringLiteral("hint");
        else
            out << row;
    }
    return out;
}

// The CC Mode block of area 5 starts at this offset, and the DAW Mode block starts at 0.
constexpr int modeSize = ZarnMixerLayout::presetSize;

// --- The mixer ---

TEST(ZarnMixerScreen, DawModeGreysEveryEditorWhileChipsSelectAndCcModeMakesThemEditable)
{
    // Area 4 holds the mode as a single byte. 0 is DAW Mode.
    Harness<ZarnMixerDesktopPage> h([](EmulatedDevice& d) {
        d.ram(4) = {0};
        d.ram(5)[0] = 4; // track button 1.1 of DAW Mode is Custom: its SysEx field shows
    });
    ZarnMixerDesktopPage* page = h.page;
    RowColumn* editors[] = {page->knobRows(), page->sliderRows(), page->trackRows(), page->globeRows()};
    // Checks every dropdown in the four editor columns, and also the track SysEx field, which has
    // a read-only state instead of a disabled one.
    const auto everyEditor = [&](bool enabled) {
        for (RowColumn* rows : editors)
            for (DropdownRow* row : dropdownsIn(rows))
                EXPECT_EQ(row->comboBox()->isEnabled(), enabled) << row->label().toStdString();
        SysexField* field = visibleSysex(page->trackRows());
        ASSERT_TRUE(field);
        EXPECT_EQ(field->editor()->isReadOnly(), !enabled);
        EXPECT_EQ(field->applyButton()->isEnabled(), enabled);
    };
    const QString note = QStringLiteral("hint:DAW Mode is read-only \u2014 switch to CC Mode to edit.");
    everyEditor(false);
    EXPECT_EQ(describeRows(*page->modeRows()), (QStringList{"Mode=DAW Mode", note}));

    // Row 1 of each column is the label. Row 0 is the chips.
    QTest::mouseClick(chipsIn(page->sliderRows())->chip(2), Qt::LeftButton);
    EXPECT_EQ(describeRows(*page->sliderRows())[1], "label:SLIDER 3") << "the chips still select";
    QTest::mouseClick(chipsIn(page->knobRows())->chip(4), Qt::LeftButton);
    EXPECT_EQ(page->selection.knob, 4);
    EXPECT_TRUE(h.writes().empty()) << "selecting writes nothing";

    // Leaving DAW Mode writes 1 to address 0 of area 4.
    choose(h.dropdown(page->modeRows(), QStringLiteral("Mode")), QStringLiteral("CC Mode"));
    EXPECT_EQ(describeRows(*page->modeRows()), QStringList{"Mode=CC Mode"});
    EXPECT_EQ(page->selection.slider, 2) << "selections stay across the mode change";
    EXPECT_EQ(describeRows(*page->sliderRows())[1], "label:SLIDER 3");
    ASSERT_TRUE(h.waitWrites(1));
    EXPECT_EQ(h.writes()[0].area, 4);
    EXPECT_EQ(h.writes()[0].address, 0);
    EXPECT_EQ(h.writes()[0].data, Bytes{1});
    // CC Mode's track 1.1 is Custom too, so the field is still there to check.
    h.c().mode().tracks[0].type.value = 4;
    h.c().changed();
    everyEditor(true);
}

TEST(ZarnMixerScreen, AModeByteAboveOneIsCcModeAndEditable)
{
    // Any mode byte other than 0 shows as CC Mode.
    Harness<ZarnMixerDesktopPage> h([](EmulatedDevice& d) { d.ram(4) = {200}; });
    EXPECT_EQ(describeRows(*h.page->modeRows()), QStringList{"Mode=CC Mode"});
    choose(h.dropdown(h.page->knobRows(), QStringLiteral("Type")), QStringLiteral("CW"));
    ASSERT_TRUE(h.waitWrites(1));
    // The write lands in the CC Mode block, at its knob records, and CW is stored as 3.
    EXPECT_EQ(h.writes()[0].address, modeSize + ZarnMixerLayout::knobs) << "knob 1 of CC Mode";
    EXPECT_EQ(h.writes()[0].data, Bytes{3});
    EXPECT_EQ(h.c().glob.mode.value, 200) << "the mode byte is kept as stored";
}

TEST(ZarnMixerScreen, TheTrackGridHasTracksAsColumnsAndButtonsAsRows)
{
    Harness<ZarnMixerDesktopPage> h([](EmulatedDevice& d) { d.ram(4) = {1}; });
    ChipSet* grid = chipsIn(h.page->trackRows());
    ASSERT_TRUE(grid);
    // 32 chips make 8 tracks by 4 buttons.
    ASSERT_EQ(grid->count(), 32);
    EXPECT_EQ(grid->columns(), 8);
    EXPECT_EQ(grid->chip(0)->text(), "1.1");
    EXPECT_EQ(grid->chip(7)->text(), "8.1");
    EXPECT_EQ(grid->chip(31)->text(), "8.4");
    // Chips are laid out button-major, so chip 10 is row 1, column 2, which is "3.2". The
    // selection number is track-major: track index 2 times 4, plus button index 1, gives 9.
    SelChip* chip = grid->chip(1 * 8 + 2);
    EXPECT_EQ(chip->text(), "3.2");
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_EQ(h.page->selection.track, 9);
    EXPECT_TRUE(grid->chip(10)->isSelected());
    EXPECT_EQ(describeRows(*h.page->trackRows())[1], "label:TRACK 3.2");

    // Through the real combo box to the emulator: track button 9's LED byte of CC Mode.
    choose(h.dropdown(h.page->trackRows(), QStringLiteral("Led")), QStringLiteral("200"));
    // Pins the layout constants to one known address.
    const int led = modeSize + 9 * ZarnMixerLayout::buttonSize + 70;
    EXPECT_EQ(led, 3850);
    // Waits for the byte to reach the emulator's memory, not just for the model to change.
    ASSERT_TRUE(waitUntil([&] { return h.device.ram(5)[led] == 200; }));
    ASSERT_EQ(h.writes().size(), 1u);
    EXPECT_EQ(h.writes()[0].address, led);
}

// Both modes' track 1.1 is set to Custom (type 4), so the same SysEx field shows in each.
TEST(ZarnMixerScreen, ACustomButtonKeepsItsTextAcrossTheModeChangeAndAppliesToTheModeShown)
{
    Harness<ZarnMixerDesktopPage> h([](EmulatedDevice& d) {
        d.ram(4) = {1};
        d.ram(5)[0] = 4;
        d.ram(5)[modeSize] = 4;
    });
    SysexField* field = visibleSysex(h.page->trackRows());
    ASSERT_TRUE(field);
    // The text is typed but not applied, so switching the mode must not discard it.
    field->editor()->setPlainText(QStringLiteral("F0 01 F7"));
    choose(h.dropdown(h.page->modeRows(), QStringLiteral("Mode")), QStringLiteral("DAW Mode"));
    choose(h.dropdown(h.page->modeRows(), QStringLiteral("Mode")), QStringLiteral("CC Mode"));
    // The field widget is kept, and its text with it.
    ASSERT_EQ(visibleSysex(h.page->trackRows()), field);
    EXPECT_EQ(field->editor()->toPlainText(), "F0 01 F7") << "the key, track-0, stayed";
    // The two writes are the two mode changes.
    ASSERT_TRUE(h.waitWrites(2));
    h.device.clearLog();
    // The bytes are written with a leading length: 3 followed by the three bytes, starting at the
    // length byte of CC Mode's button 0.
    field->submit();
    ASSERT_TRUE(h.waitWrites(1));
    EXPECT_EQ(h.writes()[0].address, modeSize + 5) << "the length byte of CC Mode's button";
    EXPECT_EQ(h.writes()[0].data, (Bytes{3, 0xF0, 0x01, 0xF7}));
}

// --- Rows by type, both screens ---

TEST(PadAndMixerScreens, RowsFollowTheStoredType)
{
    struct Case {
        const char* what;
        int type;
        QStringList rows;
    };
    const Case mixerCases[] = {
        {"knob", 0, {"label:KNOB 1", "Type=", "Speed=", "Channel=", "CC=", "hint", "Min=", "Max="}},
        {"knob", 1, {"label:KNOB 1", "Type=", "Speed=", "Channel=", "Min=", "Max="}},
        {"knob", 2, {"label:KNOB 1", "Type=", "Speed=", "Channel=", "Min=", "Max="}},
        {"knob", 3, {"label:KNOB 1", "Type=", "Speed=", "Channel=", "CC=", "hint", "Left=", "Right="}},
        {"slider", 0, {"label:SLIDER 1", "Type=", "Channel=", "CC=", "hint", "Min=", "Max="}},
        {"slider", 1, {"label:SLIDER 1", "Type=", "Channel=", "Min=", "Max="}},
        {"slider", 2, {"label:SLIDER 1", "Type=", "Channel=", "Min=", "Max="}},
        {"button", 0, {"label:GLOBE 1", "Mode=", "Channel=", "CC=", "hint", "Value1=", "Led="}},
        {"button", 1, {"label:GLOBE 1", "Mode=", "Channel=", "CC=", "hint", "Value1=", "Value2=", "Led="}},
        {"button", 2, {"label:GLOBE 1", "Mode=", "Channel=", "CC=", "hint", "Value1=", "Value2=", "Led="}},
        {"button", 3, {"label:GLOBE 1", "Mode=", "Channel=", "LSB=", "MSB=", "Program=", "Led="}},
        {"button", 4, {"label:GLOBE 1", "Mode=", "Led=", "sysex"}},
        {"button", 5, {"label:GLOBE 1", "Mode=", "Channel=", "Note=", "hint", "Led="}},
        {"button", 9, {"label:GLOBE 1", "Mode=", "Led="}}, // no rows of its own: the common ones
    };
    {
        // The mixer is in CC Mode, so the editors are editable while the types change.
        Harness<ZarnMixerDesktopPage> h([](EmulatedDevice& d) { d.ram(4) = {1}; });
        auto& config = h.c().mode();
        for (const Case& c : mixerCases) {
            const QString what = QString::fromLatin1(c.what);
            // Selects the type field of the first element in the column being tested.
            AddrBaseData& type = what == "knob" ? config.knobs[0].type
                                 : what == "slider" ? config.sliders[0].type
                                                    : config.globes[0].type;
            RowColumn* rows = what == "knob" ? h.page->knobRows()
                              : what == "slider" ? h.page->sliderRows()
                                                 : h.page->globeRows();
            type.value = c.type;
            h.c().changed();
            QStringList shown = labelsOf(*rows);
            ASSERT_GE(shown.size(), 1);
            // Drops row 0, the chips, before comparing.
            shown = shown.mid(1); // the chips
            EXPECT_EQ(shown, c.rows) << c.what << " type " << c.type;
        }
        EXPECT_TRUE(h.writes().empty()) << "showing a type writes nothing";
    }

    // Every pad type ends with these colour rows.
    const QStringList colour{"label:COLOR", "Red=", "Green=", "Blue=", "Soft LED="};
    const Case padCases[] = {
        {"pad", 0, {"Channel=", "Note=", "hint", "Min=", "Max="}},
        {"pad", 1, {"Channel=", "CC=", "hint", "Value1=", "Value2="}},
        {"pad", 2, {"Channel=", "CC=", "hint", "Up=", "Down="}},
        {"pad", 3, {"Channel=", "LSB=", "MSB=", "Program="}},
        {"pad", 4, {"Channel=", "sysex"}},
        {"pad", 5, {"Channel=", "=", "=", "="}}, // any other type: three unlabelled values
        {"pad", 200, {"Channel=", "=", "=", "="}},
    };
    Harness<ZarnPadMinDesktopPage> h;
    // The record shown for cell 0 depends on the bank, so it is looked up rather than fixed.
    auto& pad = h.c().preset().pads[static_cast<std::size_t>(h.page->padRecordOf(0))];
    for (const Case& c : padCases) {
        pad.type.value = c.type;
        h.c().changed();
        EXPECT_EQ(labelsOf(*h.page->padRows()), (QStringList{"label:PAD 13", "Mode=", "Type="} + c.rows + colour))
            << "pad type " << c.type;
    }
    // Type 200 shows the same rows as type 5 and is labelled Custom.
    EXPECT_EQ(describeRows(*h.page->padRows())[2], "Type=Custom") << "type 200 shows clamped";
    EXPECT_TRUE(h.writes().empty());
}

// --- The small pads ---

constexpr int zpmPreset = ZarnPadMinLayout::presetSize;
using ZpmPreset = ZarnPadMinLayout::Preset;
using NpmPreset = NimboPadMinLayout::Preset;

TEST(SmallPadScreen, GridCellsShowTheRecordsOfTheBank)
{
    struct Case {
        int bank, cell, record;
    };
    // A record is bank times 16 plus the cell with its rows flipped. Cell r*4+c maps to (3-r)*4+c.
    // For example, bank 6, cell 15 gives 96+3=99, and cell 3 gives 96+15=111.
    const Case cases[] = {{0, 0, 12}, {0, 12, 0}, {6, 15, 99}, {6, 3, 111}};
    Harness<ZarnPadMinDesktopPage> h;
    auto& c = h.c();
    // Each pad's red value equals its record number, so a cell's fill shows which record it
    // displays.
    for (int i = 0; i < small_pad::padCount; ++i)
        c.preset().pads[static_cast<std::size_t>(i)].rgb[0].value = i;
    for (const Case& k : cases) {
        c.preset().padBank.value = k.bank;
        c.changed();
        EXPECT_EQ(h.page->padRecordOf(k.cell), k.record) << "bank " << k.bank << " cell " << k.cell;
        EXPECT_EQ(h.page->padGrid()->cells()[static_cast<std::size_t>(k.cell)].fill.red(), k.record);
    }
    // The text is the record's place within its bank, counted from one: 3+1 and 15+1.
    EXPECT_EQ(h.page->padGrid()->cells()[15].text, "4");
    EXPECT_EQ(h.page->padGrid()->cells()[3].text, "16");
}

TEST(SmallPadScreen, AStoredBankOf200ShowsBankSeven)
{
    // A stored bank of 200 is shown clamped to the last bank, index 6. Cell 12 gives 6*16+0=96.
    Harness<ZarnPadMinDesktopPage> h([](EmulatedDevice& d) { d.ram(5)[ZpmPreset::bank] = 200; });
    EXPECT_EQ(h.page->bankRow()->shownText(), "7");
    EXPECT_EQ(h.page->padRecordOf(12), 96);
    EXPECT_EQ(h.page->padRecordOf(3), 111);
    EXPECT_EQ(h.c().preset().padBank.value, 200) << "shown clamped, stored as it was";

    // Bank "2" is written as index 1, into the preset's own bank byte.
    choose(*h.page->bankRow(), QStringLiteral("2"));
    ASSERT_TRUE(h.waitWrites(1));
    EXPECT_EQ(h.writes()[0].area, 5) << "the bank of the preset, in the user block";
    EXPECT_EQ(h.writes()[0].address, ZpmPreset::bank);
    EXPECT_EQ(h.writes()[0].data, Bytes{1});
}

TEST(SmallPadScreen, NimboPadMinWithPresetByteNineUsesTheFourthPresetAndItsGlobalBank)
{
    // A global preset byte of 9 shows as Preset 4. This model keeps each preset's bank in the
    // global area, so setting entry 3 to 2 shows bank "3", and cell 12 gives 2*16=32. The fourth
    // preset's curve byte of 3 shows as 4.
    Harness<NimboPadMinDesktopPage> h([](EmulatedDevice& d) {
        d.ram(4)[small_pad::Global::preset] = 9;
        d.ram(4)[small_pad::Global::padBanks + 3] = 2;
        d.ram(5)[3 * NimboPadMinLayout::presetSize + NpmPreset::padCurve] = 3;
    });
    const QStringList global = describeRows(*h.page->globalRows());
    EXPECT_TRUE(global.contains("Preset=Preset 4")) << global.join(" | ").toStdString();
    EXPECT_TRUE(global.contains("PadCurve=4")) << "the fourth preset's curve";
    EXPECT_EQ(h.page->bankRow()->shownText(), "3");
    EXPECT_EQ(h.page->padRecordOf(12), 32);

    // Choosing bank "5" writes index 4 into the global area. Cell 12 then becomes 4*16=64.
    choose(*h.page->bankRow(), QStringLiteral("5"));
    ASSERT_TRUE(h.waitWrites(1));
    EXPECT_EQ(h.writes()[0].area, 4);
    EXPECT_EQ(h.writes()[0].address, 11);
    EXPECT_EQ(h.writes()[0].data, Bytes{4});
    EXPECT_EQ(h.page->padRecordOf(12), 64);
}

TEST(SmallPadScreen, ModeAndFunctionWriteTheMapOfThePhysicalPad)
{
    Harness<ZarnPadMinDesktopPage> h;
    RowColumn* rows = h.page->padRows();
    // Mode and Function write only the map byte of the physical pad, never the pad record.
    const int map13 = ZpmPreset::map + 12; // cell 0 is physical pad 13
    choose(h.dropdown(rows, QStringLiteral("Mode")), QStringLiteral("Control"));
    EXPECT_EQ(describeRows(*rows), (QStringList{"label:PAD 13", "Mode=Control", "Function=Note Repeat"}));
    choose(h.dropdown(rows, QStringLiteral("Function")), QStringLiteral("Latch"));
    choose(h.dropdown(rows, QStringLiteral("Mode")), QStringLiteral("Control"));
    choose(h.dropdown(rows, QStringLiteral("Mode")), QStringLiteral("Pad"));
    ASSERT_TRUE(h.waitWrites(4));
    const auto writes = h.writes();
    ASSERT_EQ(writes.size(), 4u) << "nothing of the pad record";
    // Control writes 1, Latch writes 8, Control chosen again keeps 8, and Pad writes 0.
    const Bytes expected[] = {{1}, {8}, {8}, {0}}; // "Control" keeps a control key's function
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(writes[i].address, map13);
        EXPECT_EQ(writes[i].data, expected[i]) << i;
    }
    EXPECT_EQ(labelsOf(*rows).mid(0, 3), (QStringList{"label:PAD 13", "Mode=", "Type="}));

    // A stored map value of 9 still shows as Control with Latch.
    h.c().preset().map[12].value = 9;
    h.c().changed();
    EXPECT_EQ(describeRows(*rows), (QStringList{"label:PAD 13", "Mode=Control", "Function=Latch"}));
}

TEST(SmallPadScreen, TheSysexKeyFollowsThePadRecordAcrossBanksAndPresets)
{
    // Offset 9 of a pad record is the SysEx length byte, and the bytes follow it.
    const int lengthOf12 = ZpmPreset::pads + 12 * ZpmPreset::padSize + 9;
    Harness<ZarnPadMinDesktopPage> h([&](EmulatedDevice& d) {
        // Both presets are set the same way and both start in bank 0.
        for (int base : {0, zpmPreset}) {
            d.ram(5)[base + ZpmPreset::bank] = 0;
            // pad records 12 and 28 of presets 1 and 2 are Custom; record 28 holds F0 05 F7
            for (int record : {12, 28})
                d.ram(5)[base + ZpmPreset::pads + record * ZpmPreset::padSize] = 4;
            const int at = base + ZpmPreset::pads + 28 * ZpmPreset::padSize + 9;
            d.ram(5)[at] = 3;
            d.ram(5)[at + 1] = 0xF0;
            d.ram(5)[at + 2] = 0x05;
            d.ram(5)[at + 3] = 0xF7;
        }
    });
    SysexField* field = visibleSysex(h.page->padRows());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->note(), "Up to 16 bytes. Press Enter or \u2713 to apply.");
    field->editor()->setPlainText(QStringLiteral("F0 01"));
    // In bank 2, cell 0 shows record 16+12=28. The editor reloads that record's stored bytes and
    // drops the unapplied "F0 01".
    choose(*h.page->bankRow(), QStringLiteral("2"));
    EXPECT_EQ(field->editor()->toPlainText(), "F0 05 F7 ") << "another record under the cell: pad-28";
    choose(*h.page->bankRow(), QStringLiteral("1"));
    field->editor()->setPlainText(QStringLiteral("F0 02 F7"));
    // Presets 1 and 2 both show record 12 under cell 0, so the typed text survives the switch.
    choose(h.dropdown(h.page->globalRows(), QStringLiteral("Preset")), QStringLiteral("Preset 2"));
    EXPECT_EQ(field->editor()->toPlainText(), "F0 02 F7") << "the same key, pad-12";
    // The three writes are bank 2, bank 1 and the preset change.
    ASSERT_TRUE(h.waitWrites(3));
    h.device.clearLog();
    field->submit();
    ASSERT_TRUE(h.waitWrites(1));
    EXPECT_EQ(h.writes()[0].address, zpmPreset + lengthOf12) << "into the preset now shown";
    EXPECT_EQ(h.writes()[0].data, (Bytes{3, 0xF0, 0x02, 0xF7}));
}

template <typename Page>
void colourEditReachesTheDevice(int padSize, int presetSize)
{
    Harness<Page> h;
    PadGrid* grid = h.page->padGrid();
    // Waits until the grid is laid out, so that the click lands on a real cell.
    ASSERT_TRUE(waitUntil([&] { return grid->cellRect(0).width() > 20; }));
    // Cell 14 in bank 0 is row 3, column 2, which is record 2, shown as PAD 3.
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(14).center());
    EXPECT_EQ(h.page->selectedCell, 14);
    EXPECT_EQ(describeRows(*h.page->padRows()).front(), "label:PAD 3");
    choose(h.dropdown(h.page->padRows(), QStringLiteral("Green")), QStringLiteral("77"));
    EXPECT_EQ(grid->cells()[14].fill.green(), 77) << "the grid cell repaints at once";
    const int preset = h.c().presetIndex();
    // The colour starts at offset 5 of the pad record, red first, so green is the next byte.
    const int red = preset * presetSize + h.page->padRecordOf(14) * padSize + 5;
    ASSERT_TRUE(waitUntil([&] { return h.device.ram(5)[red + 1] == 77; }));
    ASSERT_EQ(h.writes().size(), 1u);
    EXPECT_EQ(h.writes()[0].address, red);
    EXPECT_EQ(h.writes()[0].data.size(), 3u) << "red, green and blue in one write";
}

TEST(SmallPadScreen, AColourEditThroughTheWidgetsReachesEachDevice)
{
    colourEditReachesTheDevice<ZarnPadMinDesktopPage>(ZpmPreset::padSize, ZarnPadMinLayout::presetSize);
    colourEditReachesTheDevice<NimboPadMinDesktopPage>(NpmPreset::padSize, NimboPadMinLayout::presetSize);
}

TEST(SmallPadScreen, NimboPadMinPadsTakeThirtyTwoSysexBytes)
{
    Harness<NimboPadMinDesktopPage> h;
    h.c().preset().pads[static_cast<std::size_t>(h.page->padRecordOf(0))].type.value = 4;
    h.c().changed();
    SysexField* field = visibleSysex(h.page->padRows());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->capacity(), 32);
    EXPECT_EQ(field->note(), "Up to 32 bytes. Press Enter or \u2713 to apply.");
}

TEST(FittedPadGrid, SquareCellsFromTheSmallerSideCentredAtTheTop)
{
    struct Case {
        QSize size;
        int side, left;
    };
    // Side = (smaller side - 3*6) / 4, with the fraction dropped and the result never negative.
    // Left centres the 4*side+18 block. For 300x200: 182/4 gives 45, 198 wide, left
    // (300-198)/2=51. For 10x10: side 0, 18 wide, left -4.
    const Case cases[] = {{{300, 200}, 45, 51}, {{218, 400}, 50, 0}, {{10, 10}, 0, -4}};
    PadGrid grid(PadGrid::Sizing::FitSquare, 6);
    // 16 cells in 4 columns make a 4 x 4 grid.
    grid.bind(std::vector<PadGrid::Cell>(16, {QStringLiteral("1"), Qt::red}), 4, 0, {});
    for (const Case& c : cases) {
        grid.resize(c.size);
        EXPECT_EQ(grid.cellRect(0), QRect(c.left, 0, c.side, c.side)) << c.size.width() << "x" << c.size.height();
        // Cell 15 is three steps of side+6 right and down from cell 0.
        EXPECT_EQ(grid.cellRect(15).topLeft(), QPoint(c.left + 3 * (c.side + 6), 3 * (c.side + 6)));
    }
}

// --- Screenshots ---

template <typename Page>
void screenshotEveryPanel(const QString& name, const QStringList& titles, const std::function<void(Harness<Page>&)>& setUp)
{
    applyDarkTheme(*qApp);
    const QString folder = QStringLiteral(QUIRREL_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    // Only a one-byte area 4, the mixer's mode, is set to DAW Mode. Other devices keep what was
    // loaded.
    Harness<Page> h([](EmulatedDevice& d) {
        if (d.ram(4).size() == 1)
            d.ram(4) = {0}; // the mixer in DAW Mode, to show its greyed editors and the note
    });
    // A note-on and a CC give the MIDI monitor rows to show.
    h.device.sendRaw({0x90, 0x24, 0x64, 0xB0, 0x10, 0x40});
    setUp(h);
    ASSERT_TRUE(waitUntil([&] { return h.page->monitor()->rowCount() > 0; }));
    QList<QRect> before;
    // Settles when the panel geometries are unchanged between two polls, so the screenshots are
    // taken after the layout has finished.
    EXPECT_TRUE(waitUntil([&] {
        QList<QRect> now;
        for (Panel* panel : h.page->panels())
            now.append(panel->geometry());
        const bool settled = now == before;
        before = now;
        return settled;
    }));
    for (int i = 0; i < titles.size(); ++i) {
        Panel* panel = h.page->panels()[static_cast<std::size_t>(i)];
        EXPECT_EQ(panel->title(), titles[i]);
        EXPECT_GT(panel->height(), 60) << titles[i].toStdString();
        // Files are named after the page and the panel title, lowercased with spaces turned into
        // hyphens, for example zarn-mixer-track-buttons.png.
        const QString path = QStringLiteral("%1/%2-%3.png").arg(folder, name, titles[i].toLower().replace(' ', '-'));
        EXPECT_TRUE(panel->grab().save(path)) << path.toStdString();
    }
    EXPECT_TRUE(h.window.grab().save(QStringLiteral("%1/%2.png").arg(folder, name)));
}

TEST(PadAndMixerScreens, ScreenshotsOfEveryPanel)
{
    screenshotEveryPanel<ZarnMixerDesktopPage>(
        QStringLiteral("zarn-mixer"),
        {"KNOBS", "SLIDERS", "TRACK BUTTONS", "GLOBE BUTTONS", "MODE", "MIDI MONITOR"},
        [](Harness<ZarnMixerDesktopPage>& h) {
            h.c().mode().tracks[0].type.value = 4; // DAW Mode, a Custom track button: the greyed field
            h.c().changed();
            EXPECT_EQ(describeRows(*h.page->modeRows()).size(), 2) << "the read-only note";
        });
    const QStringList padTitles{"PADS", "PAD", "GLOBAL", "MIDI MONITOR"};
    // A generic lambda, so one setup serves both small-pad harnesses.
    const auto customPad = [](auto& h) {
        h.c().preset().pads[static_cast<std::size_t>(h.page->padRecordOf(0))].type.value = 4;
        h.c().changed();
        EXPECT_GT(h.page->padGrid()->cellRect(0).width(), 40) << "the grid fills its panel";
    };
    screenshotEveryPanel<ZarnPadMinDesktopPage>(QStringLiteral("zarn-pad-pocket"), padTitles, customPad);
    screenshotEveryPanel<NimboPadMinDesktopPage>(QStringLiteral("nimbopad-mini"), padTitles, customPad);
}

} // namespace
