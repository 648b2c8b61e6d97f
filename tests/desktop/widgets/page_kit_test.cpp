/*
 * Tests the page kit helpers. editCell keeps storing a value, which also runs the rebuild
 * callback, apart from writing it, which runs the write callback. confirmDialog answers true or
 * false from its two buttons, and gives no answer when the dialog is dismissed, closed through its
 * callback, or its window is destroyed. toast shows its floating notice only while its page widget
 * still exists.
 */
#include "desktop/widgets/page_kit.h"

#include "desktop/widgets/floating_notice.h"
#include "desktop/widgets/modal_dialog.h"
#include "support/async.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

TEST(PageKit, EditCellStoresRebuildsAndWritesTheSameCell)
{
    AddrUnsigned8Data cell(3, 40);
    int rebuilds = 0;
    std::vector<std::pair<int, std::int64_t>> writes;
    // The edit starts at the cell's value (3); the write callback gets the cell itself, so its
    // address (40) and the stored value (9) arrive together.
    CellEdit edit = editCell(cell, [&] { ++rebuilds; }, [&](const AddrBaseData& c) { writes.push_back({c.addr, c.value}); });
    EXPECT_EQ(edit.value, 3);
    edit.store(9);
    EXPECT_EQ(cell.value, 9);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_TRUE(writes.empty()) << "storing does not write";
    edit.write();
    EXPECT_EQ(writes, (std::vector<std::pair<int, std::int64_t>>{{40, 9}}));
}

// Runs a confirmation, lets the user act on it and gives the answer.
std::optional<bool> answerOf(const std::function<void(ModalDialog*)>& act, bool destroyWindow = false)
{
    auto window = std::make_unique<QWidget>();
    window->resize(600, 400);
    window->show();
    auto task = confirmDialog(window.get(), "Factory Reset", "Restore the factory settings?", "Cancel", "Reset");
    const auto dialogs = ModalDialog::openDialogs(window.get());
    EXPECT_EQ(dialogs.size(), 1);
    // With no dialog, it returns no answer after the failed expectation instead of calling front()
    // on an empty list.
    if (dialogs.isEmpty())
        return std::nullopt;
    act(dialogs.front());
    // Resetting the window before awaiting checks that the task ends when its window goes away.
    if (destroyWindow)
        window.reset();
    return await(std::move(task));
}

// Matches the exact button text and gives null when none matches.
QPushButton* button(ModalDialog* dialog, const QString& text)
{
    for (auto* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

TEST(PageKitConfirm, ButtonsAnswerAndDismissingGivesNoAnswer)
{
    EXPECT_EQ(answerOf([](ModalDialog* d) { button(d, "Reset")->click(); }), true);
    EXPECT_EQ(answerOf([](ModalDialog* d) { button(d, "Cancel")->click(); }), false);
    EXPECT_EQ(answerOf([](ModalDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }), std::nullopt);
    EXPECT_EQ(answerOf([](ModalDialog* d) { QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(3, 3)); }),
              std::nullopt);
    EXPECT_EQ(answerOf([](ModalDialog* d) { closeDialog(button(d, "Reset")); }), std::nullopt)
        << "the close callback gives no answer";
    EXPECT_EQ(answerOf([](ModalDialog*) {}, true), std::nullopt) << "a window that goes away ends the wait";
}

TEST(PageKitToast, ShowsOnlyWhileThePageIsThere)
{
    QWidget window;
    QPointer<QWidget> page = new QWidget(&window);
    toast(page.data(), "Saved to device");
    EXPECT_EQ(floatingNoticeText(&window), "Saved to device");
    // The QPointer turns null here, so the next toast gets a null page and the earlier notice
    // stays.
    delete page.data();
    toast(page.data(), "Write failed"); // the page was closed meanwhile
    EXPECT_EQ(floatingNoticeText(&window), "Saved to device");
}

} // namespace
