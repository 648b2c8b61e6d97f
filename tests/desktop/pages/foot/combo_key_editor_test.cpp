/*
 * Checks the combo-key editor bound to one Trevan Plus combo cell, at row 2 and column 1. The
 * Editor fixture writes two modifier bytes and a key byte into a zeroed image, decodes it into a
 * TrvpModel and binds the editor to that cell. Its callback only records each (address, value)
 * pair, so `writes` is the one trace of a commit. The tests pick items the way a user would and
 * then check the writes, the stored cell values, what each box shows and the notice given when a
 * modifier repeats.
 */
#include "desktop/pages/foot/combo_key_editor.h"

#include "core/devices/trevan_plus/combo_keys.h"
#include "desktop/theme.h"
#include "desktop/widgets/floating_notice.h"
#include "support/async.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

// Owns the editor through `window`, its Qt parent, together with the model whose cells the editor
// is bound to.
struct Editor {
    QWidget window;
    ComboKeyEditor* editor = new ComboKeyEditor(&window);
    TrvpModel model;
    // Points into `model.customKeyboard` and is set only after `setData`, so it reads the decoded
    // cell.
    TrvpCombo* cells = nullptr;
    std::vector<std::pair<int, std::int64_t>> writes; // (address, value) handed to the page

    // `m1`, `m2` and `key` land at `comboAt(2, 1)`, plus 1 and plus 2, which are the same offsets
    // `comboAddr` later adds as its cell index.
    explicit Editor(std::uint8_t m1, std::uint8_t m2, std::uint8_t key)
    {
        const int at = TrevanPlusLayout::comboAt(2, 1);
        Bytes image(TrevanPlusLayout::imageSize, 0);
        image[at] = m1;
        image[at + 1] = m2;
        image[at + 2] = key;
        model.setData(image);
        cells = &model.customKeyboard[2][1];
        (new QVBoxLayout(&window))->addWidget(editor);
        // No device is involved: a commit only appends to `writes`, so an empty vector means the
        // editor refused the pick.
        editor->bind(*cells, [this](const AddrUnsigned8Data& cell) { writes.emplace_back(cell.addr, cell.value); });
        window.resize(420, 300);
        window.show();
    }

    // As a user's pick: the box shows the item, then reports it.
    void choose(QComboBox* box, int index)
    {
        // `setCurrentIndex` does not emit `activated`, so the signal is sent by hand, and after
        // the index change, so the editor's handler already sees the new item shown.
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    int shown(int slot) const { return editor->modifierBox(slot)->currentIndex(); }
};

// Cell 0 is the first modifier, cell 1 the second and cell 2 the key, matching the bytes set in
// the Editor constructor.
int comboAddr(int cell)
{
    return TrevanPlusLayout::comboAt(2, 1) + cell;
}

// A stored 63 shows as index 1 in slot 0. Picking index 1 in slot 1 repeats that modifier, so the
// pick is refused: nothing is written, the cell keeps 0 and the box returns to index 0. A notice
// is shown, and its timer lasts 4000 ms.
TEST(ComboKeyEditor, RepeatedModifierIsRefusedWithANoticeAndThePickerPutBack)
{
    applyDarkTheme(*qApp);
    Editor e(63, 0, 5);
    EXPECT_EQ(e.shown(0), 1);
    e.choose(e.editor->modifierBox(1), 1); // "ctrl" again
    EXPECT_TRUE(e.writes.empty()) << "nothing stored, nothing written";
    EXPECT_EQ((*e.cells)[1].value, 0);
    EXPECT_EQ(e.shown(1), 0) << "back on its stored choice";
    EXPECT_EQ(floatingNoticeText(&e.window), combo_keys::sameModifierText);
    auto* notice = e.window.findChild<QLabel*>("quirrelFloatingNotice");
    ASSERT_NE(notice, nullptr);
    auto* life = notice->findChild<QTimer*>();
    ASSERT_NE(life, nullptr);
    EXPECT_EQ(life->interval(), 4000);
    const QString folder = QStringLiteral(QUIRREL_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(e.window.grab().save(folder + "/trevanplus-combo-refused.png"));

    // Once accepted, index 2 in slot 1 is written as 64 to the second cell's address.
    e.choose(e.editor->modifierBox(1), 2); // "shift"
    ASSERT_EQ(e.writes.size(), 1u);
    EXPECT_EQ(e.writes[0], std::make_pair(comboAddr(1), std::int64_t{64}));
    EXPECT_EQ(e.shown(1), 2);

    // No write is skipped for an unchanged value: the second pick of index 2 adds a write of 64
    // again.
    e.choose(e.editor->modifierBox(1), 2); // the same value again is a choice too
    e.choose(e.editor->keyBox(), 34);      // "Enter"
    ASSERT_EQ(e.writes.size(), 3u);
    EXPECT_EQ(e.writes[1], std::make_pair(comboAddr(1), std::int64_t{64}));
    EXPECT_EQ(e.writes[2], std::make_pair(comboAddr(2), std::int64_t{34}));
    EXPECT_EQ(e.editor->keyBox()->currentText(), "Enter");
}

// Stored values 5, 200 and 99 are outside the lists, so each box shows a clamped item while the
// cells keep their bytes.
TEST(ComboKeyEditor, StoredValuesOutsideTheListsShowClampedAndStay)
{
    Editor e(5, 200, 99);
    EXPECT_EQ(e.editor->modifierBox(0)->currentText(), "null");
    EXPECT_EQ(e.editor->modifierBox(1)->currentText(), "win/command");
    EXPECT_EQ(e.editor->keyBox()->currentText(), "F12");
    // Slot 1 shows a clamped item but holds 200. Writing 66 to slot 0 is accepted, so the repeat
    // check compares against stored values, not against what the box shows.
    e.choose(e.editor->modifierBox(0), 4); // the other slot stores 200, not 66
    ASSERT_EQ(e.writes.size(), 1u);
    EXPECT_EQ(e.writes[0], std::make_pair(comboAddr(0), std::int64_t{66}));
    EXPECT_EQ((*e.cells)[1].value, 200) << "untouched until chosen";
    EXPECT_EQ((*e.cells)[2].value, 99);

    // A poll that decodes new bytes shows at the next apply.
    (*e.cells)[2].value = 1;
    // `apply` shows the cell values as they are now, so a value of 1 put in the key cell appears
    // as "A".
    e.editor->apply();
    EXPECT_EQ(e.editor->keyBox()->currentText(), "A");
}

} // namespace
