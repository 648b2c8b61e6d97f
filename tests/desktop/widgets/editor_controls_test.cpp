/*
 * Tests the editor kit: the name tables for MIDI controllers and notes, the option-item builders,
 * dropdown and switch rows bound to a device cell, chip sets, the section rail, the panel frame
 * and two labels that measure their own text. Most row tests go through OneCellPage. It binds a
 * row to one cell and binds it again whenever an edit asks for a rebuild, recording every write. A
 * test can then check what is shown, what is stored and what is sent after a simulated choice.
 * Tests that read geometry first either run the layout by hand or show a window and wait for it.
 */
#include "desktop/widgets/editor_controls.h"

#include "desktop/theme.h"

#include "desktop/widgets/elided_label.h"
#include "desktop/widgets/switch.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPixmapCache>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace quirrel;

namespace {

// The table holds one name per controller number from 0 to 127. The cases sample the first and
// last entries and the edges of the undefined runs and of the MSB and LSB groups, compared with
// the exact stored text.
TEST(EditorControlNames, CcNamesAtTheirEdges)
{
    ASSERT_EQ(ccNames().size(), 128);
    const std::pair<int, const char*> cases[] = {
        {0, "Bank Select MSB"}, {3, "Undefined"}, {12, "Effect Control 1MSB"}, {13, "Effect Control 2 MSB"},
        {31, "Undefined"}, {44, "Effect Control 1 LSB"}, {64, "Sustain Pedal On/Off"}, {88, "High Res. Velocity"},
        {119, "Undefined"}, {127, "Poly Mode On"},
    };
    for (const auto& [number, name] : cases)
        EXPECT_EQ(ccNames()[number], QString::fromLatin1(name)) << number;
}

// Octaves count from -1 and each one spans twelve numbers, so 12 starts octave 0 and 60 is C (4).
// 127 is 10 * 12 + 7, which lands on the eighth name, G, in octave 10 - 1 = 9.
TEST(EditorControlNames, NoteNamesAtTheirEdges)
{
    ASSERT_EQ(noteNames().size(), 128);
    const std::pair<int, const char*> cases[] = {
        {0, "C (-1)"}, {1, "C# (-1)"}, {11, "B (-1)"}, {12, "C (0)"}, {60, "C (4)"}, {69, "A (4)"}, {127, "G (9)"},
    };
    for (const auto& [number, name] : cases)
        EXPECT_EQ(noteNames()[number], QString::fromLatin1(name)) << number;
}

// nameOfValue returns the list entry for an index inside the list, and an empty string for any
// index above it (128, 255) or below it (-1).
TEST(EditorControlNames, NameOfAValueIsEmptyOutsideTheList)
{
    EXPECT_EQ(nameOfValue(noteNames(), 60), "C (4)");
    EXPECT_EQ(nameOfValue(ccNames(), 7), "Channel Volume MSB");
    EXPECT_EQ(nameOfValue(ccNames(), 128), "");
    EXPECT_EQ(nameOfValue(noteNames(), 255), "");
    EXPECT_EQ(nameOfValue(noteNames(), -1), "");
}

// channelItems stores values from 0 while its labels count from 1. rangeItems includes both ends,
// so -3 to 3 gives seven items.
TEST(EditorControlItems, ListsAndShiftMapping)
{
    const auto channels = channelItems();
    ASSERT_EQ(channels.size(), 16u);
    EXPECT_EQ(channels.front(), (OptionItem{0, "Channel 1"}));
    EXPECT_EQ(channels.back(), (OptionItem{15, "Channel 16"}));
    const auto signedItems = rangeItems(-3, 3);
    ASSERT_EQ(signedItems.size(), 7u);
    EXPECT_EQ(signedItems.front(), (OptionItem{-3, "-3"}));
    EXPECT_EQ(namedItems({"Off", "On"}).back(), (OptionItem{1, "On"}));

    // Stored 255 is off (item 0); other values count from item 1, clamped to the last item.
    const std::pair<int, int> shown[] = {{255, 0}, {0, 1}, {11, 12}, {200, 12}, {12, 12}};
    // With 13 items the last index is 12. Stored 11 shows item 12, while stored 12 would be item
    // 13 and is clamped to 12, as 200 is.
    for (const auto& [stored, item] : shown)
        EXPECT_EQ(shiftShownItem(stored, 13), item) << stored;
    // shiftStoredValue reverses the mapping: item 0 goes back to 255 and item n to n - 1.
    EXPECT_EQ(shiftStoredValue(0), 255);
    EXPECT_EQ(shiftStoredValue(1), 0);
    EXPECT_EQ(shiftStoredValue(12), 11);
}

} // namespace

namespace {

// A page in miniature: one cell, a row bound to it, and every rebuild binds the row again.
struct OneCellPage {
    // The binder under test, kept so that every rebuild can call it again with a fresh CellEdit.
    std::function<void(DropdownRow&, CellEdit)> bindRow;
    // The one cell the row edits; its value is what a choice changes and what the cases compare
    // with storedAfter.
    AddrSigned8Data cell;
    DropdownRow row;
    int rebuilds = 0;
    std::vector<std::pair<std::int64_t, std::uint8_t>> writes; // value, byte sent

    // The constructor binds once and then zeroes the counter, so rebuilds counts only the rebuilds
    // that edits cause.
    OneCellPage(std::int64_t stored, std::function<void(DropdownRow&, CellEdit)> bind)
        : bindRow(std::move(bind)), cell(stored, 12)
    {
        rebuild();
        rebuilds = 0;
    }

    void rebuild()
    {
        ++rebuilds;
        // editCell gets a rebuild callback and a write callback that records the cell's value and
        // its byte() after the change. This is how SignedValuesGoOutAsTheirLowByte sees the byte
        // that goes out.
        bindRow(row, editCell(cell, [this] { rebuild(); },
                              [this](const AddrBaseData& c) { writes.push_back({c.value, c.byte()}); }));
    }

    void choose(const QString& text)
    {
        // Looks the item up by its text, so cases name choices as a user sees them; a text not in
        // the list fails here instead of choosing index -1.
        const int index = row.comboBox()->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        // activated is Qt's signal for a user's pick from the list; emitting it directly acts as
        // that pick.
        emit row.comboBox()->activated(index);
    }
};

// One row case: how to bind the row, the stored value at the start, the text that should show, the
// text then chosen, and the value that choice should store.
struct RowCase {
    const char* what;
    std::function<void(DropdownRow&, CellEdit)> bind;
    std::int64_t stored;
    const char* shown;
    const char* chosen;
    std::int64_t storedAfter;
};

// Thirteen items, Off and then 1 to 12, the same count shiftShownItem is given in
// ListsAndShiftMapping.
const QStringList shiftNames = {"Off", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};

TEST(EditorControlRows, ShowClampedValuesAndWriteOnlyChoices)
{
    // Many cases start outside the row's items to check that the shown item is clamped to the
    // nearer end while the stored value stays as it is. For example, tempo 20 shows 30 and tempo
    // 301 shows 300. The chosen item then decides the stored value: shift "Off" stores 255 and
    // shift "3" stores 2.
    const RowCase cases[] = {
        {"curve below its items", [](DropdownRow& r, CellEdit c) { r.bindCurve("Pad Curve", c); }, 0, "1", "1", 1},
        {"curve", [](DropdownRow& r, CellEdit c) { r.bindCurve("Pad Curve", c); }, 3, "3", "4", 4},
        {"channel above its items", [](DropdownRow& r, CellEdit c) { r.bindChannel(c); }, 200, "Channel 16",
         "Channel 16", 15},
        {"channel", [](DropdownRow& r, CellEdit c) { r.bindChannel(c); }, 0, "Channel 1", "Channel 10", 9},
        {"tempo below its items", [](DropdownRow& r, CellEdit c) { r.bindTempo(c); }, 20, "30", "120", 120},
        {"tempo above", [](DropdownRow& r, CellEdit c) { r.bindTempo(c); }, 301, "300", "300", 300},
        {"value", [](DropdownRow& r, CellEdit c) { r.bindValue("Velocity", c); }, 200, "127", "64", 64},
        {"value with a max", [](DropdownRow& r, CellEdit c) { r.bindValue("Octave", c, 8); }, 9, "8", "0", 0},
        {"names", [](DropdownRow& r, CellEdit c) { r.bindNames("Mode", c, {"A", "B", "C"}); }, 9, "C", "A", 0},
        {"shift off", [](DropdownRow& r, CellEdit c) { r.bindShift("Shift", c, shiftNames); }, 255, "Off", "3", 2},
        {"shift first", [](DropdownRow& r, CellEdit c) { r.bindShift("Shift", c, shiftNames); }, 0, "1", "Off", 255},
        {"shift above", [](DropdownRow& r, CellEdit c) { r.bindShift("Shift", c, shiftNames); }, 200, "12", "12", 11},
        {"signed below", [](DropdownRow& r, CellEdit c) { r.bindRange("Transpose", c, -3, 3); }, -5, "-3", "-2", -2},
        {"signed above", [](DropdownRow& r, CellEdit c) { r.bindRange("Transpose", c, -3, 3); }, 7, "3", "0", 0},
    };
    for (const RowCase& c : cases) {
        // A fresh page for each case, so the rebuild and write counts start at zero.
        OneCellPage page(c.stored, c.bind);
        EXPECT_EQ(page.row.shownText(), QString::fromLatin1(c.shown)) << c.what;
        EXPECT_EQ(page.cell.value, c.stored) << c.what << ": showing keeps the stored value";
        EXPECT_TRUE(page.writes.empty()) << c.what << ": showing writes nothing";

        QComboBox* combo = page.row.comboBox();
        // The combo pointer is taken before choosing, so the check after it shows the rebuild
        // rebinding the same widget instead of making a new one.
        page.choose(QString::fromLatin1(c.chosen));
        EXPECT_EQ(page.cell.value, c.storedAfter) << c.what;
        // Each choice causes exactly one rebuild and one write, and the write carries the newly
        // stored value.
        EXPECT_EQ(page.rebuilds, 1) << c.what;
        ASSERT_EQ(page.writes.size(), 1u) << c.what;
        EXPECT_EQ(page.writes[0].first, c.storedAfter) << c.what;
        EXPECT_EQ(page.row.comboBox(), combo) << c.what << ": the rebuild keeps the widget";
        EXPECT_EQ(page.row.shownText(), QString::fromLatin1(c.chosen)) << c.what;
    }
}

TEST(EditorControlRows, SignedValuesGoOutAsTheirLowByte)
{
    // Transpose spans -3 to 3, so the signed cell can hold negative values.
    OneCellPage page(0, [](DropdownRow& r, CellEdit c) { r.bindRange("Transpose", c, -3, 3); });
    page.choose("-2");
    ASSERT_EQ(page.writes.size(), 1u);
    // -2 goes out as its two's complement low byte: 256 - 2 = 254.
    EXPECT_EQ(page.writes[0].second, 254);
}

TEST(EditorControlRows, DisabledRowTakesNoChoice)
{
    // Copies the edit with its enabled flag cleared, so the row sees a cell that cannot be edited.
    const auto disabled = [](CellEdit c) {
        c.enabled = false;
        return c;
    };
    // Greyed by the bind's own flag, or by a cell that is not editable, for every cell binder.
    const std::pair<const char*, std::function<void(DropdownRow&, CellEdit)>> binders[] = {
        {"value flag", [](DropdownRow& r, CellEdit c) { r.bindValue("Note", c, 127, false); }},
        {"value cell", [&](DropdownRow& r, CellEdit c) { r.bindValue("Note", disabled(c)); }},
        {"channel", [&](DropdownRow& r, CellEdit c) { r.bindChannel(disabled(c)); }},
        {"names", [&](DropdownRow& r, CellEdit c) { r.bindNames("Type", disabled(c), shiftNames); }},
        {"range", [&](DropdownRow& r, CellEdit c) { r.bindRange("Gate", disabled(c), 0, 100); }},
        {"shift", [&](DropdownRow& r, CellEdit c) { r.bindShift("Scale", disabled(c), shiftNames); }},
    };
    for (const auto& [what, bind] : binders) {
        OneCellPage page(5, bind);
        EXPECT_FALSE(page.row.comboBox()->isEnabled()) << what;
        // The greyed text colour is compared with a fixed ARGB value taken from the row's palette.
        EXPECT_EQ(page.row.comboBox()->palette().color(QPalette::Disabled, QPalette::ButtonText), QColor(0xFF55555C));
        // Emitted straight at the disabled combo, which skips Qt's input blocking. This checks
        // that the row's own handler refuses the choice: the value stays 5 and nothing is written.
        emit page.row.comboBox()->activated(9);
        EXPECT_EQ(page.cell.value, 5) << what;
        EXPECT_TRUE(page.writes.empty()) << what;
    }

    SwitchRow toggle;
    // A CellEdit built by hand with its last field false greys the switch row in the same way.
    bindCellSwitch(toggle, "Latch", CellEdit{1, [](std::int64_t) {}, {}, false});
    EXPECT_FALSE(toggle.switchButton()->isEnabled());
}

TEST(EditorControlRows, PadRangeChangesThenCommits)
{
    // This overload takes a plain value and two callbacks instead of a CellEdit. 200 is above the
    // range, so the row shows 127.
    DropdownRow row(RowSplit::Halves);
    std::vector<QString> calls;
    row.bindRange("Pressure", 200, 0, 127, [&](int v) { calls.push_back("changed " + QString::number(v)); },
                  [&] { calls.push_back("commit"); });
    EXPECT_EQ(row.shownText(), "127");
    // Picking the item that is already shown still reports, first changed with the clamped 127 and
    // then commit.
    emit row.comboBox()->activated(row.comboBox()->currentIndex());
    EXPECT_EQ(calls, (std::vector<QString>{"changed 127", "commit"}));
}

TEST(EditorControlRows, RebindKeepsAnOpenPopupAndIgnoresTheWheel)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* row = new DropdownRow;
    layout->addWidget(row);
    int choices = 0;
    // Each bind rebuilds the row with items 1 to 4 and a callback that counts user choices.
    const auto bindTo = [&](int v) { row->bind("Curve", v, rangeItems(1, 4), [&](int) { ++choices; }); };
    bindTo(1);
    window.resize(400, 80);
    window.show();
    // The popup can only open once the window is shown and exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QComboBox* combo = row->comboBox();
    combo->showPopup();
    ASSERT_TRUE(combo->view()->isVisible());
    bindTo(3); // a poll read a new value
    EXPECT_TRUE(combo->view()->isVisible()) << "a rebuild must not close the open list";
    EXPECT_EQ(row->comboBox(), combo);
    EXPECT_EQ(row->shownText(), "3");
    EXPECT_EQ(choices, 0) << "a pushed value is no choice";
    combo->hidePopup();

    // An angle delta of -120 is one standard wheel notch downwards, sent straight to the combo. A
    // plain QComboBox would step to the next item.
    QWheelEvent wheel(QPointF(10, 10), combo->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(combo, &wheel);
    // The shown text and the choice count are unchanged, so the row swallows wheel turns.
    EXPECT_EQ(row->shownText(), "3");
    EXPECT_EQ(choices, 0);
}

TEST(EditorControlRows, CellSwitchIsOnForAnyNonZeroValue)
{
    AddrUnsigned8Data cell(2, 30);
    std::vector<std::int64_t> written;
    SwitchRow row;
    // The function refers to itself by reference, so each edit rebinds the switch with a fresh
    // CellEdit as a page would.
    std::function<void()> rebuild = [&] {
        bindCellSwitch(row, "Local Off", editCell(cell, rebuild, [&](const AddrBaseData& c) { written.push_back(c.value); }));
    };
    // The stored 2 counts as on.
    rebuild();
    EXPECT_TRUE(row.switchButton()->isChecked());
    // The first click writes 0. The second writes 1, not the earlier 2, so on is stored as 1.
    row.switchButton()->click();
    EXPECT_EQ(cell.value, 0);
    EXPECT_FALSE(row.switchButton()->isChecked());
    row.switchButton()->click();
    EXPECT_EQ(cell.value, 1);
    EXPECT_EQ(written, (std::vector<std::int64_t>{0, 1}));
}

TEST(EditorControlRows, NameHintsOfEmptyNames)
{
    QWidget parent;
    // EmptyHint decides what an empty name shows: Nothing hides the hint, while EmptyLine keeps a
    // blank line with height.
    NameHint keyboard(EmptyHint::Nothing, &parent);
    NameHint pad(EmptyHint::EmptyLine, &parent);
    for (NameHint* hint : {&keyboard, &pad})
        hint->bind(nameOfValue(ccNames(), 7));
    EXPECT_FALSE(keyboard.isHidden());
    EXPECT_EQ(keyboard.text(), "Channel Volume MSB");
    for (NameHint* hint : {&keyboard, &pad})
        hint->bind(nameOfValue(ccNames(), 200));
    EXPECT_TRUE(keyboard.isHidden()) << "no line on the keyboard pages";
    EXPECT_FALSE(pad.isHidden()) << "an empty line on the pad pages";
    EXPECT_GT(pad.sizeHint().height(), 0);
}

TEST(EditorControlChips, SelectionTapsAndWrapping)
{
    ChipSet chips;
    int tapped = -1;
    // Sixteen chips labelled 1 to 16, with index 15 selected; the tap callback receives the chip's
    // index.
    chips.bind(numberLabels(1, 16), 15, [&](int i) { tapped = i; });
    ASSERT_EQ(chips.count(), 16);
    for (int i = 0; i < chips.count(); ++i)
        EXPECT_EQ(chips.chip(i)->isSelected(), i == 15) << i;
    EXPECT_EQ(chips.chip(15)->text(), "16");
    chips.chip(3)->click();
    EXPECT_EQ(tapped, 3);

    // At 16 * 40 = 640 px all sixteen chips fit on one 30 px line. At 200 px they wrap, so the
    // height is at least two lines plus the 6 px gap.
    const int wide = chips.heightForWidth(16 * 40);
    const int narrow = chips.heightForWidth(200);
    EXPECT_EQ(wide, 30) << "one line when there is room";
    EXPECT_GE(narrow, 2 * 30 + 6) << "wraps onto further lines, 6 px apart";
    chips.resize(200, narrow);
    // Activating the layout and setting its geometry run it at once, so chip positions can be read
    // without showing the widget.
    chips.layout()->activate();
    chips.layout()->setGeometry(chips.rect());
    // QRect::right() is inclusive, hence the extra 1 when measuring the gap between chips.
    EXPECT_EQ(chips.chip(1)->x() - chips.chip(0)->geometry().right() - 1, 6);
    EXPECT_GT(chips.chip(15)->y(), chips.chip(0)->y());
}

TEST(EditorControlChips, ShapesAndGridColumns)
{
    ChipSet set;
    // Circle chips hint a 34 by 34 square.
    set.bind(numberLabels(1, 8), 0, {}, SelChip::Shape::Circle);
    EXPECT_EQ(set.chip(0)->sizeHint(), QSize(34, 34));

    // Small chips with 4 as the last argument are laid out in four columns.
    set.bind({"3.1", "3.2", "3.3", "3.4", "4.1", "4.2"}, 4, {}, SelChip::Shape::Small, 4);
    ASSERT_EQ(set.count(), 6);
    // The width gives exactly four 48 px cells with three 5 px gaps: 4 * 48 + 3 * 5 = 207.
    set.resize(4 * 48 + 3 * 5, 200);
    set.layout()->activate();
    set.layout()->setGeometry(set.rect());
    const QRect first = set.chip(0)->geometry();
    EXPECT_NEAR(first.width(), 48, 1) << "a small chip fills its cell";
    // Comparing width * 5 with height * 8 checks the 1.6 ratio without dividing; 48 wide means 30
    // high. The tolerance allows for a rounded pixel.
    EXPECT_NEAR(first.width() * 5, first.height() * 8, 8) << "1.6 times as wide as high";
    EXPECT_EQ(set.chip(1)->x() - first.right() - 1, 5);
    EXPECT_EQ(set.chip(4)->x(), first.x()) << "chip 5 starts the second row";
    EXPECT_GT(set.chip(4)->y(), first.y());
    EXPECT_TRUE(set.chip(4)->isSelected());
}

TEST(EditorControlChips, AChipThatGoesDuringItsOwnTapIsKeptHidden)
{
    ChipSet set;
    // The tap callback rebinds the set to a single chip, so the tapped third chip is dropped while
    // its own click is still running.
    std::function<void(int)> shrink = [&](int) { set.bind({"Only"}, 0, shrink, SelChip::Shape::Wide); };
    set.bind({"A", "B", "C"}, 0, shrink, SelChip::Shape::Wide);
    QPointer<SelChip> last = set.chip(2);
    last->click(); // rebinds to one chip from inside the tap of the chip that goes
    // Flushes deferred deletions; had the chip been queued with deleteLater, the QPointer would
    // now be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(set.count(), 1);
    ASSERT_TRUE(last) << "not deleted under its own tap";
    EXPECT_TRUE(last->isHidden());

    // Binding three items again, with index 2 selected, reuses the hidden chip and shows it.
    set.bind({"A", "B", "C"}, 2, {}, SelChip::Shape::Wide);
    EXPECT_EQ(set.chip(2), last.data()) << "a longer list takes the kept chip again";
    EXPECT_FALSE(last->isHidden());
    EXPECT_TRUE(last->isSelected());
}

TEST(EditorControlChips, SelChipSizes)
{
    SelChip name;
    // A long name is wider than 34 px, while a one-character label with the last flag false gets
    // exactly 34 by 30.
    name.bind("Transport", false, {}, true);
    EXPECT_GT(name.sizeHint().width(), 34);
    name.bind("3", false, {}, false);
    EXPECT_EQ(name.sizeHint(), QSize(34, 30));
}

TEST(EditorControlChips, SwatchShowsTheCellsColour)
{
    ColorSwatch swatch;
    // bind takes the three channel values, and the text lists them in that order.
    swatch.bind(255, 0, 64);
    EXPECT_EQ(swatch.text(), "RGB 255, 0, 64");
    EXPECT_EQ(swatch.color(), QColor(255, 0, 64));
    swatch.bind(255, 0, 0);
    EXPECT_EQ(swatch.color(), QColor(Qt::red));
    // The grab renders the swatch, and the pixel at 14, 14 lies inside its painted colour area.
    EXPECT_EQ(swatch.grab().toImage().pixelColor(14, 14), QColor(Qt::red));
}

TEST(EditorControlPanels, RailMarksTheCurrentSection)
{
    SectionRail rail;
    int chosen = -1;
    // Entry 1 starts selected; the callback receives a tapped entry's index.
    rail.bind({"Global", "Pads", "Knobs"}, 1, [&](int i) { chosen = i; });
    ASSERT_EQ(rail.count(), 3);
    EXPECT_FALSE(rail.entry(0)->isSelected());
    EXPECT_TRUE(rail.entry(1)->isSelected());
    SelChip* knobs = rail.entry(2);
    knobs->click();
    EXPECT_EQ(chosen, 2);
    // Binding again with index 2 selects the entry kept from the first bind rather than a new one.
    rail.bind({"Global", "Pads", "Knobs"}, 2, [&](int i) { chosen = i; });
    EXPECT_EQ(rail.entry(2), knobs) << "rebinding keeps the entries";
    EXPECT_TRUE(knobs->isSelected());
}

// A look drawn ahead is the one the chip shows when it takes that look (a rail entry on a tap
// that selects it, or on leaving it), not the look it had when drawn.
TEST(EditorControlPanels, ARailEntrysLookDrawnAheadIsTheOneItShows)
{
    // All four pairs of selected and hovered states.
    const std::pair<bool, bool> looks[] = {{true, true}, {true, false}, {false, false}, {false, true}};
    for (const auto& [selected, hovered] : looks) {
        SelChip entry;
        entry.setShape(SelChip::Shape::RailEntry);
        // Bound with the opposite selection first, so before shows a different look from the one
        // drawn ahead.
        entry.bind(QStringLiteral("Pads"), !selected, {});
        entry.resize(entry.sizeHint());
        const QImage before = entry.grab().toImage();

        // Clearing the pixmap cache lets drawAhead render fresh and store its picture, which the
        // grab just after can reuse.
        QPixmapCache::clear();
        entry.drawAhead(selected);
        entry.bind(QStringLiteral("Pads"), selected, {});
        entry.setAttribute(Qt::WA_UnderMouse, hovered);
        const QImage ahead = entry.grab().toImage();
        // Clearing again forces the next grab to paint the current state. Equality then shows that
        // the picture drawn ahead matches a fresh paint.
        QPixmapCache::clear();
        const QImage drawnNow = entry.grab().toImage();
        EXPECT_EQ(ahead, drawnNow) << "selected " << selected << ", hovered " << hovered;
        EXPECT_NE(ahead, before) << "selected " << selected << ", hovered " << hovered;
    }
}

TEST(EditorControlPanels, PanelHeaderAndBody)
{
    applyDarkTheme(*qApp); // the panel's border is the application style sheet's
    Panel panel;
    panel.setTitle("GLOBAL SETTINGS OF THIS RATHER LONG PANEL");
    auto* body = new QLabel("body");
    // The body's parent widget is a container inside the panel, and its y is checked below.
    panel.setBody(body);
    panel.setTrailing(new QLabel("x"));
    // 160 px is too narrow for the long title, so the title must be cut.
    panel.resize(160, 300);
    panel.show();
    panel.layout()->activate();
    EXPECT_EQ(panel.title(), "GLOBAL SETTINGS OF THIS RATHER LONG PANEL");
    auto* title = panel.findChild<ElidedLabel*>();
    ASSERT_NE(title, nullptr);
    // U+2026 is the horizontal ellipsis.
    EXPECT_TRUE(title->shownText().endsWith(QChar(0x2026))) << "one line, cut";
    EXPECT_EQ(body->parentWidget()->y(), 38 + 1 + 1) << "38 px header and a thin line under the border";
    EXPECT_GT(body->height(), 200) << "a bounded panel gives the body the rest of its height";
    EXPECT_EQ(panel.body(), body);
}

} // namespace

// The text is measured once, so the size follows every change of text or font.
TEST(ElidedLabelTest, SizeAndShownTextFollowTheTextAndTheFont)
{
    ElidedLabel label;
    label.setText(QStringLiteral("Channel"));
    const int narrow = label.sizeHint().width();
    // With no width set, the size hint is the text's advance in the label's font.
    EXPECT_EQ(narrow, label.fontMetrics().horizontalAdvance(QStringLiteral("Channel")));
    label.setText(QStringLiteral("Channel pressure"));
    EXPECT_GT(label.sizeHint().width(), narrow);
    QFont larger = label.font();
    // A 40 px font changes the metrics, so the width must be measured again.
    larger.setPixelSize(40);
    label.setFont(larger);
    EXPECT_EQ(label.sizeHint().width(), QFontMetrics(larger).horizontalAdvance(QStringLiteral("Channel pressure")));
    label.resize(label.sizeHint().width(), label.sizeHint().height());
    EXPECT_EQ(label.shownText(), QStringLiteral("Channel pressure"));
    // Half the needed width cuts the text, which then ends in an ellipsis.
    label.resize(label.sizeHint().width() / 2, label.sizeHint().height());
    EXPECT_TRUE(label.shownText().endsWith(QChar(0x2026))) << qPrintable(label.shownText());
}

// The wrapped height is kept per text, width and font, so it follows every change of each; a
// label that was never measured again would keep the height of its first text. It is asked at
// two widths in turn, as a layout asks at its least width and at the width it gives.
TEST(MeasuredLabelTest, WrappedHeightFollowsTheTextTheWidthAndTheFont)
{
    // MeasuredLabel is compared at each step with a plain QLabel that has the same settings.
    MeasuredLabel label;
    label.setWordWrap(true);
    QLabel plain;
    plain.setWordWrap(true);
    const QString words = QStringLiteral("DAW Mode is read-only, switch to CC Mode to edit.");
    const auto expectSame = [&](const char* what) {
        // The widths 80 and 400 alternate twice, so a height kept for one width cannot be returned
        // for the other.
        for (int width : {80, 400, 80, 400})
            EXPECT_EQ(label.heightForWidth(width), plain.heightForWidth(width)) << what << " at " << width;
    };
    label.setText(QStringLiteral("Mode"));
    plain.setText(label.text());
    expectSame("a short text");
    label.setText(words);
    plain.setText(words);
    expectSame("a longer text");
    // At 80 px the sentence wraps onto more lines than at 400 px.
    EXPECT_GT(label.heightForWidth(80), label.heightForWidth(400));
    QFont larger = label.font();
    larger.setPixelSize(30);
    label.setFont(larger);
    plain.setFont(larger);
    expectSame("a larger font");
    // Margins count in heightForWidth, so changing them must change the kept result too.
    label.setContentsMargins(0, 10, 0, 10);
    plain.setContentsMargins(0, 10, 0, 10);
    expectSame("other margins");
}
