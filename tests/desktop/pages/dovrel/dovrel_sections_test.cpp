// The Dovrel's Knobs, Pads, Faders and Patch sections on the offscreen platform: chips tapped with
// the modifiers of the click, the hint, one write per selected control in the selection's order,
// bank switching, the colour dialog, the pad SysEx written to every selected pad, and sound patches
// sent to the port as stored.

#include "desktop/pages/dovrel/dovrel_desktop_page.h"

#include "core/devices/dovrel/dovrel_pattern.h"
#include "core/devices/dovrel/smf.h"
#include "desktop/navigation.h"
#include "desktop/pages/dovrel/dovrel_bank_chips.h"
#include "desktop/pages/dovrel/dovrel_colour_dialog.h"
#include "desktop/pages/dovrel/dovrel_seq_grids.h"
#include "desktop/pages/railed_dashboard.h"
#include "desktop/theme.h"
#include "desktop/widgets/floating_notice.h"
#include "desktop/widgets/sysex_field.h"
#include "support/async.h"
#include "support/dovrel_page_fixture.h"
#include "support/emulated_device.h"
#include "support/emulated_dovrel.h"
#include "support/fake_midi_port_service.h"
#include "support/page_probe.h"

#include <QAbstractScrollArea>
#include <QScrollArea>
#include <QApplication>
#include <QImage>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <cstdlib>
#include <set>

using namespace quirrel;
using namespace quirrel::test;

namespace {

using Request = EmulatedDevice::Request;

// Fixture for the section tests: each test starts with the Dovrel page open. The helpers find the
// bank chips, buttons and dialogs inside the current section's rows, and reduce logged device
// requests to area, address and data so expected writes can be compared as one vector.
class DovrelSections : public DovrelPageFixture {
protected:
    // Opening the page here lets every test body call section() straight away.
    DovrelSections() { openPage(); }

    // A page closed in the sequencer says its farewell after the fixture's port service is gone;
    // leave the section first and let its write land.
    ~DovrelSections() override
    {
        // Only a page still showing the sequencer needs the extra step; a test that closed the
        // page or ended in another section returns at once.
        if (!page || ctl().section() != dovrel_section::sequencer)
            return;
        // The test's stall rule and injected faults are dropped first, otherwise the write made on
        // leaving could be held or failed and the wait below would never end.
        device.stallIf = {};
        device.faults = {};
        section(dovrel_section::global);
        // Switching to the global section is what brings seqSoft in area 4 back to 0 (the
        // sequencer tests see it become 1 on entry); waiting for it makes sure that write has
        // landed before the fixture is torn down.
        waitUntil([&] { return device.ram(4)[DovrelLayout::Global::seqSoft] == 0; });
    }

    DovrelBankChips& chips()
    {
        // Searches the whole rows container; callers use this only while a section with a single
        // bank-chip row is shown.
        auto* found = rows().findChild<DovrelBankChips*>();
        EXPECT_TRUE(found && found->isVisible());
        return *found;
    }
    QStringList chipLabels()
    {
        QStringList out;
        // Labels are read in chip order, so the result can be compared to an exact list such as
        // "1" to "8" for the first knob bank.
        for (int c = 0; c < chips().count(); ++c)
            out.append(chips().label(c));
        return out;
    }
    // Taps chip number (as labelled) with the keys held.
    void tap(int label, Qt::KeyboardModifiers keys = {})
    {
        DovrelBankChips& row = chips();
        // Chips are matched by label rather than index: in the first pad bank tap(9) clicks index
        // 8, and after a bank switch the labels move with the bank.
        for (int c = 0; c < row.count(); ++c)
            if (row.label(c) == QString::number(label))
                return QTest::mouseClick(&row, Qt::LeftButton, keys, row.chipRect(c).center());
        // Reaching here means no chip carries that label, which fails the test without aborting
        // it.
        ADD_FAILURE() << "no chip " << label;
    }
    DovrelColourDialog* openDialog()
    {
        // Only a visible dialog counts, so nullptr after Cancel means no colour dialog is shown
        // any more, even if a hidden one is still a child of the window.
        for (DovrelColourDialog* dialog : window.findChildren<DovrelColourDialog*>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }
    QPushButton* visibleButton(const QString& text)
    {
        // Matches the exact text, including the ellipsis in labels such as "Import .syx…", and
        // skips hidden buttons left in other sections.
        for (QPushButton* button : rows().findChildren<QPushButton*>())
            if (button->isVisible() && button->text() == text)
                return button;
        return nullptr;
    }
    // Members come back in the order they joined the selection, not sorted, as the pad test's {3,
    // 8, 1} shows.
    std::vector<int> members(DovrelGroup group) { return ctl().selection(group).members; }

    using Write = std::tuple<int, long long, Bytes>;
    // Keeps area, address and data of each request in log order and drops the other fields, so
    // tests compare writes by where they go and what they carry.
    static std::vector<Write> asTuples(const std::vector<Request>& got)
    {
        std::vector<Write> out;
        for (const Request& r : got)
            out.emplace_back(r.area, r.address, r.data);
        return out;
    }
};

TEST_F(DovrelSections, CtrlAndShiftTapsSelectKnobsAndAChoiceWritesEachInSelectionOrder)
{
    section(dovrel_section::knobs);
    EXPECT_EQ(chipLabels(), (QStringList{"1", "2", "3", "4", "5", "6", "7", "8"}));
    QStringList got = shown();
    // The first three rows are the bank chips with Bank 1 marked current, the primary knob's
    // heading and its Type row; the freshly opened section has knob 1 (index 0) alone selected.
    EXPECT_EQ(got.mid(0, 3), (QStringList{"chips:Bank 1*,Bank 2", "label:KNOB 1", "Type=CC"})) << got.join(" | ").toStdString();

    // A Ctrl tap on chip 3 adds index 2 and a Meta tap on chip 5 adds index 4; the last one added
    // becomes primary, so the heading switches to KNOB 5.
    tap(3, Qt::ControlModifier);
    tap(5, Qt::MetaModifier);
    EXPECT_EQ(members(DovrelGroup::knobs), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(ctl().selection(DovrelGroup::knobs).primary, 4);
    got = shown();
    EXPECT_TRUE(got.contains(QStringLiteral("hint:3 selected — edits apply to all"))) << got.join(" | ").toStdString();
    EXPECT_TRUE(got.contains(QStringLiteral("label:KNOB 5")));

    // Clearing the log keeps anything the taps wrote out of writes(3).
    device.clearLog();
    choose(*findDropdown(rows(), QStringLiteral("Channel")), QStringLiteral("Channel 2"));
    auto& knobs = ctl().preset().encoders;
    // "Channel 2" is stored as the byte 1, and the three area-5 writes follow the selection order
    // 0, 2, 4.
    const std::vector<Write> expected{{5, knobs[0].channel.addr, Bytes{1}},
                                      {5, knobs[2].channel.addr, Bytes{1}},
                                      {5, knobs[4].channel.addr, Bytes{1}}};
    EXPECT_EQ(asTuples(writes(3)), expected);
    // The emulated device RAM must hold the new byte too, not just the request log.
    for (int k : {0, 2, 4})
        EXPECT_EQ(device.ram(5)[static_cast<std::size_t>(knobs[static_cast<std::size_t>(k)].channel.addr)], 1);

    // Ctrl on the primary drops it (the last member leads); on another member, the primary stays.
    tap(5, Qt::ControlModifier);
    EXPECT_EQ(ctl().selection(DovrelGroup::knobs).primary, 2);
    // Ctrl on chip 1, a member that is not primary, removes index 0 and leaves the primary at 2,
    // so only {2} remains.
    tap(1, Qt::ControlModifier);
    EXPECT_EQ(members(DovrelGroup::knobs), (std::vector<int>{2}));
    EXPECT_EQ(ctl().selection(DovrelGroup::knobs).primary, 2);
    // Shift extends from the primary (index 2) to the tapped chip 8 (index 7), giving the six
    // indices 2 through 7.
    tap(8, Qt::ShiftModifier);
    EXPECT_EQ(members(DovrelGroup::knobs), (std::vector<int>{2, 3, 4, 5, 6, 7}));
    // A plain tap replaces the whole selection with chip 4 (index 3); with a single member the
    // "selected" hint goes away.
    tap(4);
    EXPECT_EQ(members(DovrelGroup::knobs), (std::vector<int>{3}));
    EXPECT_FALSE(shown().join(' ').contains(QStringLiteral("selected")));
}

TEST_F(DovrelSections, ABankChipWritesItsByteAndTheSelectionMovesToTheBanksFirstControl)
{
    // Per section: its section id, selection group, the area-4 address of its bank byte, the first
    // and last chip labels of the second bank, and the index of that bank's first control.
    struct Case {
        int section;
        DovrelGroup group;
        long long address;
        QString firstChip, lastChip;
        int first;
    };
    // Bank sizes follow from the labels: 8 knobs (9–16, first index 8), 16 pads (17–32, first
    // index 16) and 4 faders (5–8, first index 4).
    const Case cases[] = {
        {dovrel_section::knobs, DovrelGroup::knobs, 7, "9", "16", 8},
        {dovrel_section::pads, DovrelGroup::pads, 6, "17", "32", 16},
        {dovrel_section::faders, DovrelGroup::faders, 5, "5", "8", 4},
    };
    for (const Case& c : cases) {
        section(c.section);
        // A second member is added first so the bank switch is seen to collapse a multi-selection
        // to one control.
        tap(2, Qt::ControlModifier);
        device.clearLog();
        // Row 0 of each of these sections is the bank ChipSet; chip(1) is the second bank.
        auto* banks = qobject_cast<ChipSet*>(rows().row(0));
        ASSERT_TRUE(banks);
        banks->chip(1)->click();
        // Choosing bank 2 writes the byte 1 to area 4, so bank numbers are stored from zero.
        EXPECT_EQ(asTuples(writes(1)), (std::vector<Write>{{4, c.address, Bytes{1}}}));
        EXPECT_EQ(chipLabels().first(), c.firstChip);
        EXPECT_EQ(chipLabels().last(), c.lastChip);
        EXPECT_EQ(members(c.group), std::vector<int>{c.first});
        EXPECT_EQ(ctl().selection(c.group).primary, c.first);
    }
    // The pads of a bank stand in two rows of eight.
    section(dovrel_section::pads);
    // Chip 7 shares chip 0's row, while chip 8 starts a new row at the same left edge.
    EXPECT_EQ(chips().chipRect(7).top(), chips().chipRect(0).top());
    EXPECT_GT(chips().chipRect(8).top(), chips().chipRect(0).top());
    EXPECT_EQ(chips().chipRect(8).left(), chips().chipRect(0).left());

    // A bank changed on the device resets the group at its next draw, without a write.
    section(dovrel_section::knobs);
    device.clearLog();
    // Setting the bank in the model and calling changed() is how a value read from the device
    // reaches the page; the redraw puts knob 1 alone in the selection and logs no request.
    ctl().glob.knobBank.value = 0;
    ctl().changed();
    EXPECT_EQ(members(DovrelGroup::knobs), std::vector<int>{0});
    EXPECT_EQ(chipLabels().first(), "1");
    EXPECT_TRUE(device.log().empty());
}

TEST_F(DovrelSections, TheColourDialogWritesRedThenGreenThenBlueToEverySelectedPad)
{
    section(dovrel_section::pads);
    tap(2, Qt::ControlModifier);
    // Picks the first visible ColorSwatch among the rows; the lambda is called at once so the
    // search yields a single value.
    auto* swatch = [&]() -> ColorSwatch* {
        for (int i = 0; i < rows().rowCount(); ++i)
            if (auto* s = qobject_cast<ColorSwatch*>(rows().row(i)); s && s->isVisible())
                return s;
        return nullptr;
    }();
    ASSERT_TRUE(swatch);
    device.clearLog();
    // The point (10, 10) only needs to fall inside the swatch.
    QTest::mouseClick(swatch, Qt::LeftButton, {}, QPoint(10, 10));
    DovrelColourDialog* dialog = nullptr;
    // The dialog is polled for among the window's children rather than returned by the click.
    ASSERT_TRUE(waitUntil([&] { return (dialog = openDialog()) != nullptr; }));
    // 0xFFFF8000 is ARGB: red 0xFF = 255, green 0x80 = 128, blue 0x00 = 0, the three bytes
    // expected below.
    dialog->picker()->setColour(0xFFFF8000u);
    dialog->okButton()->click();
    auto& pads = ctl().preset().pads;
    // Writes go component by component: red for pad 0 then pad 1, then green for both, then blue,
    // each a one-byte area-5 write.
    const std::vector<Write> expected{
        {5, pads[0].color[0].addr, Bytes{255}}, {5, pads[1].color[0].addr, Bytes{255}},
        {5, pads[0].color[1].addr, Bytes{128}}, {5, pads[1].color[1].addr, Bytes{128}},
        {5, pads[0].color[2].addr, Bytes{0}},   {5, pads[1].color[2].addr, Bytes{0}},
    };
    EXPECT_EQ(asTuples(writes(6)), expected);
    // The swatch's text follows the chosen colour.
    EXPECT_TRUE(shown().contains(QStringLiteral("swatch:RGB 255, 128, 0")));

    // Cancel writes nothing.
    device.clearLog();
    QTest::mouseClick(swatch, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(waitUntil([&] { return (dialog = openDialog()) != nullptr; }));
    dialog->cancelButton()->click();
    // Waiting for the dialog to be gone before checking the log means a write made on closing
    // would have been caught.
    ASSERT_TRUE(waitUntil([&] { return openDialog() == nullptr; }));
    EXPECT_TRUE(device.log().empty());
}

TEST_F(DovrelSections, APadsTypePicksItsRowsAndItsSysexGoesToEverySelectedPad)
{
    section(dovrel_section::pads);
    auto& pads = ctl().preset().pads;
    // Types are set in the model directly; the tap on chip 4 then redraws with pad index 3 as the
    // only and primary member.
    pads[3].type.value = 4; // MCP
    tap(4);
    // For type 4 the Note row is present but disabled, MinVel is not built at all, and LED offers
    // 256 entries.
    EXPECT_FALSE(findDropdown(rows(), QStringLiteral("Note"))->comboBox()->isEnabled());
    EXPECT_FALSE(findDropdown(rows(), QStringLiteral("MinVel")));
    EXPECT_EQ(findDropdown(rows(), QStringLiteral("LED"))->comboBox()->count(), 256);

    pads[1].type.value = 5; // Custom
    // Ctrl on chip 9 adds index 8 and Ctrl on chip 2 adds index 1, which becomes primary; its
    // Custom type is what brings up the SysEx field.
    tap(9, Qt::ControlModifier);
    tap(2, Qt::ControlModifier);
    EXPECT_EQ(members(DovrelGroup::pads), (std::vector<int>{3, 8, 1}));
    SysexField* field = nullptr;
    // Walks the rows in order and keeps the last visible SysexField found.
    for (int i = 0; i < rows().rowCount(); ++i)
        if (auto* f = qobject_cast<SysexField*>(rows().row(i)); f && f->isVisible())
            field = f;
    ASSERT_TRUE(field) << shown().join(" | ").toStdString();
    device.clearLog();
    field->editor()->setPlainText(QStringLiteral("f0 01 f7"));
    QTest::keyClick(field->editor(), Qt::Key_Return);
    // The data written is the length byte 3 followed by the three message bytes, as one write
    // starting at each pad's sys.length address, in selection order 3, 8, 1.
    const Bytes sent{3, 0xF0, 0x01, 0xF7};
    const std::vector<Write> expected{{5, pads[3].sys.length.addr, sent},
                                      {5, pads[8].sys.length.addr, sent},
                                      {5, pads[1].sys.length.addr, sent}};
    EXPECT_EQ(asTuples(writes(3)), expected);
    // Each pad's model length follows the write, including pads 3 and 8, whose type is not Custom.
    for (int p : {3, 8, 1})
        EXPECT_EQ(pads[static_cast<std::size_t>(p)].sys.length.value, 3);
}

TEST_F(DovrelSections, AKnobsTypePicksItsValueRows)
{
    section(dovrel_section::knobs);
    // Only encoder 0, the section's default primary, is changed, so a redraw is enough to show its
    // rows.
    auto& knob = ctl().preset().encoders[0];
    const std::pair<int, QStringList> cases[] = {
        {0, {"CC", "Min", "Max"}},
        {1, {"Min", "Max"}},
        {2, {"Min", "Max"}},
        {3, {"CC", "Left", "Right"}},
    };
    for (const auto& [type, labels] : cases) {
        knob.type.value = type;
        ctl().changed();
        QStringList values;
        // Rows after the first five are the type-dependent ones; hints are skipped and each
        // "Name=value" row is cut to its name, so a row "Min=…" gives "Min".
        for (const QString& row : shown().mid(5))
            if (!row.startsWith(QStringLiteral("hint:")))
                values.append(row.section(QLatin1Char('='), 0, 0));
        EXPECT_EQ(values, labels) << type;
    }
}

// Writes bytes to path, replacing any earlier content. A file that cannot be opened fails the
// calling test, though ASSERT_TRUE returns only from this helper.
void writeFile(const QString& path, const Bytes& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

TEST_F(DovrelSections, ARomPatchIsSentAsStoredAndAMissingOneSendsNothing)
{
    QTemporaryDir folder;
    // The twelve bytes are never parsed here, only compared byte for byte with what reaches the
    // port; "12 B" in the notice is this vector's size.
    const Bytes patch{0xF0, 0x41, 0x10, 0x42, 0x12, 0x00, 0xF7, 0xC0, 0x05, 0xB0, 0x07, 0x64};
    writeFile(folder.filePath(QStringLiteral("vrc101a.syx")), patch);
    // The folder is set before the section is entered; the missing-file notice below names paths
    // inside it.
    ctl().patchFolder = folder.path();
    section(dovrel_section::patch);
    // Before any choice the section shows its heading, the ROM dropdown on its placeholder, a note
    // and the CUSTOM heading.
    EXPECT_EQ(shown(), (QStringList{"label:SOUND PATCH", "ROM=— Select —",
                                    "label:Selecting a patch streams its .syx to the device immediately.",
                                    "label:CUSTOM"}))
        << shown().join(" | ").toStdString();

    device.clearLog();
    choose(*findDropdown(rows(), QStringLiteral("ROM")), QStringLiteral("vrc101a"));
    // The notice is polled for since it appears once the send is done.
    ASSERT_TRUE(waitUntil([&] { return floatingNoticeText(&window) == QStringLiteral("Sent vrc101a (12 B)"); }));
    // wireReceived holds the raw bytes that reached the port, equal to the file as stored, while
    // the protocol request log stays empty.
    EXPECT_EQ(device.wireReceived(), patch);
    EXPECT_TRUE(device.log().empty()) << "the patch is not taken for a protocol packet";
    EXPECT_EQ(findDropdown(rows(), QStringLiteral("ROM"))->shownText(), "vrc101a");
    // The chosen entry's index is kept in patchIndex, 9 for vrc101a.
    EXPECT_EQ(ctl().patchIndex, 9);

    device.clearLog();
    // rom1a is listed but has no file in the folder, so choosing it gives a notice with the full
    // path, and nothing reaches the port.
    choose(*findDropdown(rows(), QStringLiteral("ROM")), QStringLiteral("rom1a"));
    EXPECT_TRUE(device.wireReceived().empty());
    EXPECT_EQ(floatingNoticeText(&window),
              QStringLiteral("Patch load failed: ") + folder.filePath(QStringLiteral("rom1a.syx")) +
                  QStringLiteral(" is missing"));

    device.clearLog();
    // Going back to the placeholder entry sends nothing either.
    choose(*findDropdown(rows(), QStringLiteral("ROM")), QStringLiteral("— Select —"));
    EXPECT_TRUE(device.wireReceived().empty());
}

// The real open dialog: the file picked is sent whole.
TEST_F(DovrelSections, AnImportedSyxFileIsSentWhole)
{
    QTemporaryDir dir;
    // 1234 bytes whose body bytes i % 128 all stay below 0x80, framed by 0xF0 and 0xF7, so the
    // blob has the shape of one sysex message and a size that is easy to spot in the notice.
    Bytes blob(1234);
    for (std::size_t i = 0; i < blob.size(); ++i)
        blob[i] = static_cast<std::uint8_t>(i % 128);
    blob.front() = 0xF0;
    blob.back() = 0xF7;
    const QString path = dir.filePath(QStringLiteral("mine.syx"));
    writeFile(path, blob);
    section(dovrel_section::patch);
    device.clearLog();
    QPushButton* import = visibleButton(QStringLiteral("Import .syx…"));
    ASSERT_TRUE(import);
    import->click();
    // shownFileDialog returns the file dialog opened by the click; its title tells which action
    // opened it.
    QFileDialog* dialog = shownFileDialog(window);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Send .syx to device");
    // The line edit named fileNameEdit belongs to Qt's widget-based dialog; typing the full path
    // and pressing Return accepts it.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    name->setFocus();
    name->setText(path);
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return floatingNoticeText(&window) == "Sent 1234 bytes"; }));
    // The whole blob, unchanged, is what reaches the port.
    EXPECT_EQ(device.wireReceived(), blob);
}

// The requests that read record index of area 5 (its chunks).
std::vector<Request> recordReads(const std::vector<Request>& log, int index)
{
    // Record index covers [index × presetSize, (index + 1) × presetSize) in area 5; for index 5
    // that runs from 5 × presetSize up to, but not including, 6 × presetSize.
    const long long start = static_cast<long long>(index) * DovrelLayout::presetSize;
    std::vector<Request> out;
    for (const Request& r : log)
        if (r.command == 0x23 && r.area == 5 && r.address >= start && r.address < start + DovrelLayout::presetSize)
            out.push_back(r);
    return out;
}

TEST_F(DovrelSections, APatternsRecordIsReadOnceDespiteRedrawsAndAFailedReadCanBeRetried)
{
    // With pattern index 5 set in the model before the section is shown, the sequencer needs
    // record 5.
    ctl().glob.seq.pattern.value = 5; // as a poll would bring it
    device.clearLog();
    // Every area-5 read is held, so the record cannot load.
    device.stallIf = [](const Request& r) { return r.command == 0x23 && r.area == 5; };
    section(dovrel_section::sequencer);
    // Redraws while the read is held must not start reads of their own.
    for (int i = 0; i < 4; ++i) {
        ctl().changed();
        drainEvents();
    }
    ASSERT_TRUE(waitUntil([&] { return ctl().recordState(5) == RecordState::Failed; }));
    // A failed record replaces the section's rows with a message and a Retry button, which is row
    // 1.
    EXPECT_EQ(shown(), (QStringList{"label:Failed to read this pattern’s data.", "button:Retry"}));

    device.stallIf = {};
    device.clearLog();
    // Retry starts the read again with nothing held and the log emptied, so all that is logged
    // from here belongs to this attempt.
    qobject_cast<QPushButton*>(rows().row(1))->click();
    ASSERT_TRUE(waitUntil([&] { return ctl().recordState(5) == RecordState::Loaded; }));
    for (int i = 0; i < 4; ++i) {
        ctl().changed();
        drainEvents();
    }
    // One read of the whole record: every chunk once, together the record's size.
    const auto reads = recordReads(device.log(), 5);
    long long total = 0;
    std::set<long long> addresses;
    for (const Request& r : reads) {
        total += r.length;
        addresses.insert(r.address);
    }
    // As many distinct addresses as reads means no chunk was asked for twice, and lengths summing
    // to presetSize mean the record was read exactly once over.
    EXPECT_EQ(addresses.size(), reads.size());
    EXPECT_EQ(total, DovrelLayout::presetSize);
    // Pattern index 5 is shown as "6".
    EXPECT_EQ(findDropdown(rows(), QStringLiteral("Pattern"))->shownText(), "6") << shown().join(" | ").toStdString();
    EXPECT_TRUE(findDropdown(rows(), QStringLiteral("Group"))) << "a drum pattern shows its group";
}

// The sections made ahead while the page is idle read nothing: the pattern's record is read when
// the sequencer is visited, not before.
TEST_F(DovrelSections, SectionsMadeAheadReadNoPatternBeforeTheSequencersVisit)
{
    ctl().glob.seq.pattern.value = 5;
    device.clearLog();
    // Builds the remaining sections one at a time until the dashboard reports none left.
    while (page->dashboard()->buildNextSectionAhead()) {
    }
    drainEvents();
    // No record read was logged and the record is not Loaded, so building the sequencer ahead does
    // not fetch its pattern.
    EXPECT_TRUE(recordReads(device.log(), 5).empty());
    EXPECT_NE(ctl().recordState(5), RecordState::Loaded);

    // Entering the section is what starts the read.
    section(dovrel_section::sequencer);
    ASSERT_TRUE(waitUntil([&] { return ctl().recordState(5) == RecordState::Loaded; }));
    EXPECT_TRUE(findDropdown(rows(), QStringLiteral("Group"))) << shown().join(" | ").toStdString();
}

TEST_F(DovrelSections, GridTapsStoreWhatATapMeans)
{
    ctl().glob.seq.pattern.value = 2; // the preset's record, already read
    section(dovrel_section::sequencer);
    // The drum grid is waited for because the sequencer's rows appear only after the section is
    // entered.
    ASSERT_TRUE(waitUntil([&] { return rows().findChild<DovrelDrumGrid*>() != nullptr; }));
    auto& record = ctl().pattern();
    // Clicks the centre of a cell, with row and column as the grid numbers them; the column is the
    // step.
    const auto tapCell = [](DovrelStepGrid& grid, int row, int column) {
        QTest::mouseClick(&grid, Qt::LeftButton, {}, grid.cellRect(row, column).center());
    };
    struct Case {
        int mode; // 0 drum, 1 key
        std::uint8_t stored, written;
    };
    // Each case stores a byte in a cell, taps it once and expects one write of the listed byte: a
    // drum cell holding 90 is written 0 and an empty one 127; on the key grid 0 and 128 become
    // 255, while 200 and 60 become 0.
    const Case cases[] = {{0, 90, 0}, {0, 0, 127}, {1, 0, 255}, {1, 128, 255}, {1, 200, 0}, {1, 60, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << int(c.stored));
        // modes[2] is indexed like the pattern 2 chosen above; changing it switches between the
        // drum and key grids.
        ctl().glob.seq.modes[2].value = c.mode;
        ctl().changed();
        AddrUnsigned8Data* cell = nullptr;
        device.clearLog();
        if (c.mode == 0) {
            // Drum track 0, step 1: the cell the tap at row 0, column 1 hits.
            cell = &record.drums[0].steps[1];
            cell->value = c.stored;
            ctl().changed();
            auto* grid = rows().findChild<DovrelDrumGrid*>();
            ASSERT_TRUE(grid && grid->isVisible());
            tapCell(*grid, 0, 1);
        } else {
            auto* grid = rows().findChild<DovrelKeyGrid*>();
            ASSERT_TRUE(grid && grid->isVisible());
            // keyRowOf maps the grid's top row to a row of the record, so the cell set here is the
            // one the tap at row 0, column 1 reaches.
            cell = &record.keySteps[1].rows[static_cast<std::size_t>(grid->keyRowOf(0))];
            cell->value = c.stored;
            ctl().changed();
            tapCell(*grid, 0, 1);
        }
        // The single write goes to the tapped cell's own area-5 address.
        EXPECT_EQ(asTuples(writes(1)), (std::vector<Write>{{5, cell->addr, Bytes{c.written}}}));
    }
}

// The visible chips of the sequencer that carry data dots, with as many chips as asked for.
DovrelDottedChips* dottedChips(RowColumn& rows, int count)
{
    // The count tells the step-page chips (4) from the key-range chips (5); hidden rows left from
    // the other mode are skipped.
    for (DovrelDottedChips* chips : rows.findChildren<DovrelDottedChips*>())
        if (chips->isVisible() && chips->count() == count)
            return chips;
    return nullptr;
}

std::vector<bool> litDots(const DovrelDottedChips& chips)
{
    std::vector<bool> out;
    for (int i = 0; i < chips.count(); ++i)
        out.push_back(chips.dotLit(i));
    return out;
}

// A colour drawn at alpha over an opaque one.
QColor over(QRgb under, QRgb colour, int alpha)
{
    // Per channel, a·(255 − alpha) + b·alpha over 255, rounded by adding 127 first; for example,
    // red 20 under white at alpha 61 gives (20·194 + 255·61 + 127) / 255 = 19562 / 255 = 76.
    const auto mix = [&](int a, int b) { return (a * (255 - alpha) + b * alpha + 127) / 255; };
    return QColor(mix(qRed(under), qRed(colour)), mix(qGreen(under), qGreen(colour)), mix(qBlue(under), qBlue(colour)));
}

bool near(const QColor& got, const QColor& want)
{
    // Allows 2 per channel for rounding in the blend.
    return std::abs(got.red() - want.red()) <= 2 && std::abs(got.green() - want.green()) <= 2 &&
           std::abs(got.blue() - want.blue()) <= 2;
}

// The selected page (the first) and an unselected one, drawn alone over the unselected fill: the
// selected one in an accent border 2 px wide over a 20 % accent fill, the other in a 1-px border
// of 24 % white over 0xFF141416; both in size-11 text.
void expectStepPageLook(const DovrelDottedChips& pages)
{
    constexpr QRgb darkFill = 0xFF141416;
    // Each chip is rendered alone into an image first filled with darkFill, so the pixels read
    // show the chip's own painting over a known colour.
    const auto drawn = [](SelChip* chip) {
        QImage image(chip->size(), QImage::Format_ARGB32);
        image.fill(QColor::fromRgba(darkFill));
        static_cast<QWidget*>(chip)->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    };
    ASSERT_TRUE(pages.chip(0)->isSelected());
    const QImage selected = drawn(pages.chip(0)), other = drawn(pages.chip(1));
    // All samples lie on the middle row, away from rounded corners.
    const int middle = selected.height() / 2;
    EXPECT_EQ(selected.pixelColor(1, middle), QColor(accentColor)) << "the border's inner pixel";
    // Alpha 51 is 20 % of 255; x = 3 lies past the 2-px border, so it samples the fill.
    EXPECT_PRED2(near, selected.pixelColor(3, middle), over(darkFill, accentColor, 51));
    // Alpha 61 is about 24 % of 255 (61 / 255 ≈ 0.239); x = 0 is the 1-px border.
    EXPECT_PRED2(near, other.pixelColor(0, middle), over(darkFill, 0xFFFFFFFF, 61));
    // The unselected chip paints no fill, so inside its border the background shows through
    // unchanged.
    EXPECT_EQ(other.pixelColor(3, middle), QColor::fromRgba(darkFill));
    EXPECT_EQ(pages.chip(1)->font().pixelSize(), 11);
}

TEST_F(DovrelSections, OnlyThePageAndTheRangeThatHoldNotesLightTheirDots)
{
    ctl().glob.seq.pattern.value = 2; // the preset's record, already read
    DovrelUsr& record = ctl().pattern();
    // All drum steps and key rows are zeroed so that only the two notes set below can light a dot.
    for (DovrelSeqDrum& track : record.drums)
        for (AddrUnsigned8Data& step : track.steps)
            step.value = 0;
    for (DovrelSeqKey& step : record.keySteps)
        for (AddrUnsigned8Data& row : step.rows)
            row.value = 0;
    record.drums[4].steps[40].value = 100; // page 3 (steps 33-48)
    record.keySteps[40].rows[60].value = 200; // page 3; key row 60 is in the third range
    // The dark theme is applied before the section is drawn, so the painted colours checked below
    // are the dark theme's.
    applyDarkTheme(*qApp);
    section(dovrel_section::sequencer);
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        ctl().glob.seq.modes[2].value = mode;
        ctl().changed();
        drainEvents();
        // Pages hold 16 steps each; step 40, counted from 0, lies in 32–47, the third page, so
        // only dot 2 lights in both modes.
        DovrelDottedChips* pages = dottedChips(rows(), 4);
        ASSERT_TRUE(pages);
        EXPECT_EQ(litDots(*pages), (std::vector<bool>{false, false, true, false}));
        // As painted: the lit dot in the accent colour, an unlit one not.
        const QImage drawn = pages->grab().toImage();
        EXPECT_EQ(drawn.pixelColor(pages->dotRect(2).center()), QColor(accentColor));
        EXPECT_NE(drawn.pixelColor(pages->dotRect(1).center()), QColor(accentColor));
        expectStepPageLook(*pages);
    }
    // Taken after the loop, so the key mode (mode 1) is still shown and its five range chips are
    // present.
    DovrelDottedChips* ranges = dottedChips(rows(), 5);
    ASSERT_TRUE(ranges);
    EXPECT_EQ(litDots(*ranges), (std::vector<bool>{false, false, true, false, false}));
    EXPECT_EQ(ranges->chip(2)->text(), QStringLiteral("D (3)–D (5)"));
}

// Where a widget lies in the rows' coordinates.
QRect inRows(RowColumn& rows, QWidget* widget)
{
    // mapTo gives the widget's origin relative to rows, whatever widgets lie between them.
    return QRect(widget->mapTo(&rows, QPoint(0, 0)), widget->size());
}

TEST_F(DovrelSections, TheControlsTakeFourLinesSoTheGridsShowWholeAtTheDefaultSize)
{
    ctl().glob.seq.pattern.value = 2;
    section(dovrel_section::sequencer);
    // Returns the top of the dropdown row with that label in the rows' coordinates, or −1 with a
    // failure when the row is absent.
    const auto y = [&](const char* label) {
        DropdownRow* row = findDropdown(rows(), QString::fromLatin1(label));
        EXPECT_TRUE(row) << label;
        return row ? inRows(rows(), row).top() : -1;
    };
    QAbstractScrollArea* area = page->dashboard()->scrollArea();
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        ctl().glob.seq.modes[2].value = mode;
        ctl().keyRange = 0; // the largest range: 25 rows
        ctl().changed();
        // Pending layouts are settled before positions are read; the test fails if they do not
        // settle.
        ASSERT_TRUE(settleLayouts(rows()));
        EXPECT_EQ(inRows(rows(), visibleButton(QStringLiteral("Import .mid"))).top(),
                  inRows(rows(), visibleButton(QStringLiteral("Export .mid"))).top());
        // Lines from the top: Mode with Pattern (and Group in drum mode), then Gate with Swing and
        // the page chips, then Time with Tempo, each below the one before.
        EXPECT_EQ(y("Mode"), y("Pattern"));
        // 62 px is where the Mode combo box starts, just after its label.
        EXPECT_EQ(findDropdown(rows(), QStringLiteral("Mode"))->comboBox()->x(), 62) << "after its label";
        if (mode == 0) {
            EXPECT_EQ(y("Pattern"), y("Group"));
        }
        EXPECT_GT(y("Gate"), y("Mode"));
        EXPECT_EQ(y("Gate"), y("Swing"));
        EXPECT_EQ(inRows(rows(), dottedChips(rows(), 4)).top(), y("Gate"));
        EXPECT_EQ(y("Time"), y("Tempo"));
        EXPECT_GT(y("Time"), y("Gate"));
        QWidget* grid = mode == 0 ? static_cast<QWidget*>(rows().findChild<DovrelDrumGrid*>())
                                  : static_cast<QWidget*>(rows().findChild<DovrelKeyGrid*>());
        ASSERT_TRUE(grid && grid->isVisible());
        // The grid's rectangle in viewport coordinates must lie fully inside the viewport, so no
        // scrolling is needed to see it at the default size.
        const QRect shown(grid->mapTo(area->viewport(), QPoint(0, 0)), grid->size());
        EXPECT_TRUE(area->viewport()->rect().contains(shown))
            << "the whole grid without scrolling: " << shown.bottom() << " in " << area->viewport()->height();
    }
}

TEST_F(DovrelSections, ClearEmptiesTheLiveBufferInOneBlockAndAFailureShowsWhatTheDeviceHolds)
{
    ctl().glob.seq.pattern.value = 2;
    ctl().glob.seq.modes[2].value = 2; // Live
    // The live steps of preset 2's record; their addresses index the device's area-5 RAM.
    auto& live = ctl().usr.presets[2].liveSteps;
    // Every live on-note slot on the device is set to 255, the value the final check shows a
    // cleared slot holds, so no step has a note yet.
    for (const DovrelSeqLive& step : live)
        for (const AddrUnsigned8Data& on : step.onNotes)
            device.ram(5)[static_cast<std::size_t>(on.addr)] = 255;
    // One note, 60, goes into slot 9 of step 7.
    const long long slot = live[7].onNotes[9].addr;
    device.ram(5)[static_cast<std::size_t>(slot)] = 60;
    // Re-read the record so the page holds the note.
    section(dovrel_section::global);
    // Preset 3 is index 2, the record whose slot was set; waiting on the model's value shows that
    // the read has arrived.
    choose(*findDropdown(rows(), QStringLiteral("Preset")), QStringLiteral("Preset 3"));
    ASSERT_TRUE(waitUntil([&] { return live[7].onNotes[9].value == 60; }));
    section(dovrel_section::sequencer);
    // With one note placed, the counter reads 1 of 256 and step 7 of the live grid is lit.
    ASSERT_TRUE(waitUntil([&] { return shown().contains(QStringLiteral("label:1 / 256 steps used")); }))
        << shown().join(" | ").toStdString();
    ASSERT_TRUE(rows().findChild<DovrelLiveGrid*>()->lit(7));

    const auto clearButton = [&] { return visibleButton(QStringLiteral("Clear")); };
    device.clearLog();
    // Fails the next write, which is the first one the Clear sends.
    device.faults.failWriteNumber = device.writeCount() + 1; // the block write
    clearButton()->click();
    ASSERT_TRUE(waitUntil([&] { return floatingNoticeText(&window) == "Clear failed"; }));
    // After the failure the page reads the record back, and the note 60 the device kept shows up
    // in the model again.
    ASSERT_TRUE(waitUntil([&] { return live[7].onNotes[9].value == 60; })) << "re-read: the device kept its note";
    EXPECT_FALSE(recordReads(device.log(), 2).empty());

    device.faults = {};
    device.clearLog();
    clearButton()->click();
    ASSERT_TRUE(waitUntil([&] { return floatingNoticeText(&window) == "Live buffer cleared"; }));
    // The block goes out in chunks, in order, then one commit.
    const auto got = writes(9);
    ASSERT_EQ(got.size(), 9u);
    const dovrel_pattern::PatternBlock block = dovrel_pattern::liveBlock(ctl().usr.presets[2]);
    Bytes sent;
    // Each chunk must start where the previous one ended, beginning at block.addr, and the eight
    // together must equal the block that liveBlock builds from the record.
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(got[i].area, 5);
        EXPECT_EQ(got[i].address, block.addr + static_cast<long long>(sent.size()));
        sent.insert(sent.end(), got[i].data.begin(), got[i].data.end());
    }
    EXPECT_EQ(sent, block.bytes);
    EXPECT_EQ(sent.size(), 8192u);
    // The ninth write carries no data.
    EXPECT_EQ(got[8].length, 0) << "then the commit";
    // The emptied slot reads 255 again and the counter drops to zero.
    EXPECT_EQ(device.ram(5)[static_cast<std::size_t>(slot)], 255);
    EXPECT_TRUE(shown().contains(QStringLiteral("label:0 / 256 steps used")));
}

// A Clear that comes while the page is busy (another Clear still writing its chunks) is refused
// with a notice; the running one goes on to its end, alone.
TEST_F(DovrelSections, AClearWhileThePageIsBusyIsRefused)
{
    ctl().glob.seq.pattern.value = 2;
    ctl().glob.seq.modes[2].value = 2; // Live
    section(dovrel_section::sequencer);
    ASSERT_TRUE(waitUntil([&] { return visibleButton(QStringLiteral("Clear")) != nullptr; }));
    device.clearLog();
    int seen = 0;
    bool held = false;
    // Counts every command 0x22 request; on the second, the assignment inside the condition sets
    // held and the request is stalled, so the first chunk passes and the second stays pending.
    device.stallIf = [&](const Request& r) { return r.command == 0x22 && ++seen == 2 && (held = true); };
    visibleButton(QStringLiteral("Clear"))->click();
    ASSERT_TRUE(waitUntil([&] { return held; })) << "the second chunk is held";
    // While a chunk is held, the page reports busy.
    ASSERT_TRUE(ctl().busy());

    // Calling clearLiveBuffer directly, as a second Clear would, meets the busy page and only
    // shows the notice.
    ctl().clearLiveBuffer();
    EXPECT_EQ(floatingNoticeText(&window), "Another import or reset is still running");
    device.stallIf = {};
    // The stall rule is lifted and the held request answered, so the first Clear can finish.
    device.answerHeld();
    ASSERT_TRUE(waitUntil([&] { return floatingNoticeText(&window) == "Live buffer cleared"; }));
    // Draining events gives any later write a chance to be logged before the count is taken.
    drainEvents();
    EXPECT_EQ(writes(9).size(), 9u) << "one block of eight chunks and its commit, once";
}

// Answers the file dialog that opens with path (typed, then Return).
void answerFileDialog(QWidget& window, const QString& path)
{
    // Wraps typeIntoFileDialog so that a dialog which cannot be answered fails the test at this
    // call.
    ASSERT_TRUE(typeIntoFileDialog(window, path));
}

TEST_F(DovrelSections, ADrumPatternGoesToAMidiFileAndBackInOneBlockWrite)
{
    ctl().glob.seq.pattern.value = 2; // the preset's record, already read
    auto& drums = ctl().pattern().drums;
    // Track 0 gets note 36 on channel 3 with hits on steps 0 and 5; track 1 gets note 38 and no
    // hits.
    drums[0].note.value = 36;
    drums[0].channel.value = 3;
    drums[0].steps[0].value = 100;
    drums[0].steps[5].value = 90;
    drums[1].note.value = 38;
    drums[1].channel.value = 7; // no hits: its channel stays through the round trip
    section(dovrel_section::sequencer);
    ASSERT_TRUE(waitUntil([&] { return visibleButton(QStringLiteral("Export .mid")) != nullptr; }));

    QTemporaryDir dir;
    visibleButton(QStringLiteral("Export .mid"))->click();
    // The path is given without a suffix.
    answerFileDialog(window, dir.filePath(QStringLiteral("beat")));
    ASSERT_TRUE(waitUntil([&] { return floatingNoticeText(&window) == "Exported Drum pattern"; }));
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("beat.mid")))) << "the dialog adds the suffix";

    // The model is changed before importing, so the import has to bring back what was exported:
    // step 5 cleared, a hit added on step 9 and the channel zeroed.
    drums[0].steps[5].value = 0;
    drums[0].steps[9].value = 50;
    drums[0].channel.value = 0;
    device.clearLog();
    visibleButton(QStringLiteral("Import .mid"))->click();
    answerFileDialog(window, dir.filePath(QStringLiteral("beat.mid")));
    // Two notes: the two hits of track 0.
    ASSERT_TRUE(waitUntil([&] { return floatingNoticeText(&window) == "Imported 2 notes"; }));
    EXPECT_EQ(drums[0].steps[5].value, 90);
    EXPECT_EQ(drums[0].steps[9].value, 0);
    EXPECT_EQ(drums[0].channel.value, 3);
    EXPECT_EQ(drums[1].channel.value, 7);

    // One block, sent as consecutive chunks, then one commit.
    const dovrel_pattern::PatternBlock block = dovrel_pattern::drumBlock(ctl().pattern());
    Bytes sent;
    std::vector<Request> got;
    // Collects write requests (command 0x22) until the last one logged has length 0, the commit.
    ASSERT_TRUE(waitUntil([&] {
        got.clear();
        for (const Request& r : device.log())
            if (r.command == 0x22)
                got.push_back(r);
        return !got.empty() && got.back().length == 0;
    }));
    // Every write but the final commit must be a contiguous chunk, beginning at block.addr.
    for (std::size_t i = 0; i + 1 < got.size(); ++i) {
        EXPECT_EQ(got[i].address, block.addr + static_cast<long long>(sent.size()));
        sent.insert(sent.end(), got[i].data.begin(), got[i].data.end());
    }
    EXPECT_EQ(sent, block.bytes);
}

TEST_F(DovrelSections, AFileTimedInFramesIsRefusedWithANotice)
{
    ctl().glob.seq.pattern.value = 2;
    section(dovrel_section::sequencer);
    ASSERT_TRUE(waitUntil([&] { return visibleButton(QStringLiteral("Import .mid")) != nullptr; }));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("smpte.mid"));
    // A one-track file whose header division is frame-based, which the reader refuses with
    // TimeCodeDivision.
    writeFile(path, {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0xE7, 0x28, 'M', 'T', 'r', 'k', 0, 0, 0, 8,
                     0x00, 0x90, 0x3C, 0x40, 0x10, 0x80, 0x3C, 0x00});
    // Waits until entering the sequencer has set seqSoft in area 4, so that write is already
    // counted when before is taken.
    ASSERT_TRUE(waitUntil([&] { return device.ram(4)[DovrelLayout::Global::seqSoft] == 1; }));
    const int before = device.writeCount();
    visibleButton(QStringLiteral("Import .mid"))->click();
    answerFileDialog(window, path);
    ASSERT_TRUE(waitUntil([&] { return !floatingNoticeText(&window).isEmpty(); }));
    // The notice is the reader's own text for this error, and no write follows.
    EXPECT_EQ(floatingNoticeText(&window), QString::fromUtf8(smfReadErrorText(SmfReadError::TimeCodeDivision)));
    EXPECT_EQ(device.writeCount(), before);
}

// A dense file of one track: all but the last of its drum notes (note 36) at tick 0, velocity
// 100; the last on step 9, velocity 55. Running status throughout.
Bytes denseDrumFile(int notes)
{
    // The first note-on carries status 0x90; later events rely on running status, and each note
    // ends with the same note at velocity 0.
    Bytes events{0x00, 0x90, 36, 100, 0x00, 36, 0};
    // With the first and last pairs added outside the loop, the file holds exactly notes note-ons:
    // 1 + (notes − 2) + 1.
    for (int i = 2; i < notes; ++i)
        events.insert(events.end(), {0x00, 36, 100, 0x00, 36, 0});
    events.insert(events.end(), {0x81, 0x58, 36, 55, 0x00, 36, 0}); // 216 ticks on: step 9
    // Standard MIDI file header: chunk length 6, format 0, one track, 96 ticks per quarter note;
    // then the track chunk tag.
    Bytes file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
    // The track length follows as a 32-bit big-endian count, most significant byte first.
    for (const int shift : {24, 16, 8, 0})
        file.push_back(static_cast<std::uint8_t>(events.size() >> shift));
    file.insert(file.end(), events.begin(), events.end());
    return file;
}

// A dense file is read, then imported, a part at a time: between the parts the event loop turns,
// with the page showing "Importing…".
TEST_F(DovrelSections, ALargeMidiFileIsReadAndImportedBetweenTurnsOfTheEventLoop)
{
    ctl().glob.seq.pattern.value = 2;
    auto& steps = ctl().pattern().drums[0].steps;
    ctl().pattern().drums[0].note.value = 36;
    steps[3].value = 77; // cleared by the import
    section(dovrel_section::sequencer);
    ASSERT_TRUE(waitUntil([&] { return visibleButton(QStringLiteral("Import .mid")) != nullptr; }));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dense.mid"));
    writeFile(path, denseDrumFile(100000));

    // busyText reads "Importing…" for the whole read and import.
    const auto importing = [&] { return ctl().busyText() == QStringLiteral("Importing\u2026"); };
    // reading holds on turns where the import runs but step 3 still has its 77, before any note is
    // placed; placing holds once step 3 is cleared but before step 9 has the file's last note.
    TurnCounter reading([&] { return importing() && steps[3].value == 77; });
    TurnCounter placing([&] { return importing() && steps[3].value == 0 && steps[9].value != 55; });
    visibleButton(QStringLiteral("Import .mid"))->click();
    answerFileDialog(window, path);
    ASSERT_TRUE(waitUntil([&] { return floatingNoticeText(&window) == QStringLiteral("Imported 100000 notes"); }));
    reading.stop();
    placing.stop();
    // held above zero: the loop turned at least once while that phase was in progress.
    EXPECT_GT(reading.held, 0) << "the whole file was read in one turn";
    EXPECT_GT(placing.held, 0) << "the whole track was imported in one turn";
    // Step 0 has velocity 100 from the many notes at tick 0, step 3 is cleared and step 9 has the
    // last note's 55.
    EXPECT_EQ(steps[0].value, 100);
    EXPECT_EQ(steps[3].value, 0);
    EXPECT_EQ(steps[9].value, 55);
}

// The page closed while the file is read (Quit while it imports): the read stops there, nothing is
// written to the pattern's record on the device, and nothing touches the page once it is gone.
TEST_F(DovrelSections, APageClosedWhileAMidiFileIsReadStopsTheImport)
{
    ctl().glob.seq.pattern.value = 2;
    ctl().pattern().drums[0].note.value = 36;
    section(dovrel_section::sequencer);
    ASSERT_TRUE(waitUntil([&] { return visibleButton(QStringLiteral("Import .mid")) != nullptr; }));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dense.mid"));
    writeFile(path, denseDrumFile(100000));

    // The whole import, to learn how many turns it takes.
    TurnCounter whole([] { return true; });
    visibleButton(QStringLiteral("Import .mid"))->click();
    answerFileDialog(window, path);
    ASSERT_TRUE(waitUntil([&] { return floatingNoticeText(&window) == QStringLiteral("Imported 100000 notes"); }));
    whole.stop();
    // The second run must start from an idle page.
    ASSERT_TRUE(waitUntil([&] { return !ctl().busy(); }));

    // While step 3 still holds 77 the import has placed nothing, so closing then closes during the
    // read.
    ctl().pattern().drums[0].steps[3].value = 77;
    // A copy of the presets area before the second import, compared at the end.
    const Bytes stored = device.ram(memory_area::presets);
    device.clearLog();
    bool closed = false;
    TurnCounter closing([&] {
        // On the first turn with the read in progress, the stack is popped once to close the page;
        // the page check keeps this from running after it is gone.
        if (!closed && page && ctl().busyText() == QStringLiteral("Importing\u2026") &&
            ctl().pattern().drums[0].steps[3].value == 77) {
            stack->popToFirst(); // as the window's Quit closes it
            closed = true;
        }
        return closed;
    });
    visibleButton(QStringLiteral("Import .mid"))->click();
    answerFileDialog(window, path);
    ASSERT_TRUE(waitUntil([&] {
        // Deferred deletes are delivered so the closed page is actually destroyed and page becomes
        // null.
        deliverDeferredDeletes();
        return closed && !page;
    })) << "closed between two parts of the read";
    // Past the turns the whole import took, anything still running would have written.
    const int closedAt = closing.turns;
    // Waits more than twice the turns of a full import beyond the close.
    ASSERT_TRUE(waitUntil([&] { return closing.turns > closedAt + 2 * whole.turns; }));
    closing.stop();
    // No request may touch the presets area after the close, and its RAM must be unchanged.
    for (const Request& r : device.log())
        EXPECT_NE(r.area, memory_area::presets) << "a request for the record after the page closed";
    EXPECT_EQ(device.ram(memory_area::presets), stored);
}

TEST_F(DovrelSections, TheMidAndSyxDialogsListTheFilesOfTheirKind)
{
    QTemporaryDir dir;
    // Two .mid files, one .syx, a .txt and a file named just "mid" with no suffix; each holds one
    // byte.
    for (const char* name : {"beat.mid", "song.mid", "patch.syx", "notes.txt", "mid"})
        writeFile(dir.filePath(QString::fromLatin1(name)), {0});
    ctl().glob.seq.pattern.value = 2; // the preset's record, already read
    const struct {
        int section;
        const char* button;
        QStringList listed;
    } cases[] = {
        {dovrel_section::sequencer, "Import .mid", {"beat.mid", "song.mid"}},
        {dovrel_section::sequencer, "Export .mid", {"beat.mid", "song.mid"}},
        {dovrel_section::patch, "Import .syx…", {"patch.syx"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        section(c.section);
        const QString text = QString::fromUtf8(c.button);
        ASSERT_TRUE(waitUntil([&] { return visibleButton(text) != nullptr; }));
        visibleButton(text)->click();
        QFileDialog* dialog = shownFileDialog(window);
        ASSERT_TRUE(dialog);
        // Only files with the dialog's suffix are listed: "mid" without a dot and notes.txt are
        // left out, and the export dialog lists .mid files too.
        EXPECT_EQ(filesListed(*dialog, dir.path()), c.listed);
        // Rejecting closes the dialog before the next case.
        dialog->reject();
    }
}

TEST_F(DovrelSections, Screenshot)
{
    applyDarkTheme(*qApp);
    section(dovrel_section::pads);
    tap(3, Qt::ControlModifier);
    tap(6, Qt::ControlModifier);
    EXPECT_TRUE(shown().contains(QStringLiteral("hint:3 selected — edits apply to all")));
    // Screenshots go into the build folder, made if missing; each save() returning true shows the
    // image was written.
    const QString folder = QStringLiteral(QUIRREL_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    drainEvents();
    EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/dovrel-pads-multi-selection.png")));
    section(dovrel_section::patch);
    EXPECT_TRUE(visibleButton(QStringLiteral("Import .syx…")));
    drainEvents();
    EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/dovrel-patch.png")));

    // The three grids of the sequencer, on the preset's record with a few notes.
    ctl().glob.seq.pattern.value = 2;
    auto& record = ctl().pattern();
    // Tracks 0, 3, 6, 9, 12 and 15 each get a hit on the step of the same number, a diagonal on
    // the drum grid.
    for (int s = 0; s < 16; s += 3)
        record.drums[static_cast<std::size_t>(s % 16)].steps[static_cast<std::size_t>(s)].value = 100;
    // Key steps 2 and 5 and live step 9 each get one note, so all three grids show something.
    record.keySteps[2].rows[10].value = 200;
    record.keySteps[5].rows[12].value = 60;
    record.liveSteps[9].onNotes[0].value = 60;
    section(dovrel_section::sequencer);
    const std::pair<int, const char*> modes[] = {{0, "drum"}, {1, "key"}, {2, "live"}};
    for (const auto& [mode, name] : modes) {
        // Modes 0, 1 and 2 show the drum, key and live grids in turn; the visible grid is checked
        // before each grab.
        ctl().glob.seq.modes[2].value = mode;
        ctl().changed();
        drainEvents();
        const bool grid = mode == 0   ? rows().findChild<DovrelDrumGrid*>()->isVisible()
                          : mode == 1 ? rows().findChild<DovrelKeyGrid*>()->isVisible()
                                      : rows().findChild<DovrelLiveGrid*>()->isVisible();
        EXPECT_TRUE(grid) << name;
        EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/dovrel-sequencer-%1.png").arg(QLatin1String(name))));
    }
}

} // namespace
