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

TEST(PageKit, SameBytesComparesLengthAndOrder)
{
    EXPECT_TRUE(sameBytes({}, {}));
    EXPECT_TRUE(sameBytes({1, 2}, {1, 2}));
    EXPECT_FALSE(sameBytes({1, 2}, {1, 2, 3}));
    EXPECT_FALSE(sameBytes({1, 2}, {2, 1}));
}

TEST(PageKit, HexByteIsUpperCaseWithAtLeastTwoDigits)
{
    const std::pair<int, const char*> cases[] = {{0, "00"}, {0x0A, "0A"}, {31, "1F"}, {0xF7, "F7"}, {255, "FF"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(hexByte(value), QString::fromLatin1(text)) << value;
    EXPECT_EQ(hexBytes({0x90, 0x3C, 0x64}), "90 3C 64");
    EXPECT_EQ(hexBytes({}), "");
}

TEST(PageKit, SysexBytesToTextEndWithABlank)
{
    EXPECT_EQ(convertSysToString({0xF0, 0x7F, 0x00}, 2), "F0 7F ");
    EXPECT_EQ(convertSysToString({0xF0, 0x7F, 0x00}, 3), "F0 7F 00 ");
    EXPECT_EQ(convertSysToString({0xF0, 0x7F, 0x00}, 0), "");
    EXPECT_EQ(convertSysToString({0x0A}, 5), "0A ") << "never reads past the list";
}

TEST(PageKit, SysexTextToBytes)
{
    struct Case {
        const char* text;
        int max;
        Bytes expected;
    };
    const Case cases[] = {
        {"f0 7f 00 f7", 64, {0xF0, 0x7F, 0x00, 0xF7}},
        {"f0 7f 00 f7", 2, {0xF0, 0x7F}},
        {"F07", 64, {0xF0}},
        {"F0:7F", 64, {0xF0, 0x7F}},
        {"F0 ,7F", 64, {0xF0, 0x7F}},
        {"F0\n7e\t7F", 64, {0xF0, 0x7E, 0x7F}},
        {"zz xy", 64, {}},
        {"", 64, {}},
        {"F0 7F", 0, {}},
        // Dropped characters take no position: the digits after them pair up anew.
        {"F:07F", 64, {0xF0, 0x7F}},
        // Only the first 2 * max digits count, after the non-digits are gone.
        {"F0 xx 7F 01", 2, {0xF0, 0x7F}},
    };
    for (const Case& c : cases) {
        const SysexBytes result = convertSysToList(QString::fromLatin1(c.text), c.max);
        EXPECT_EQ(result.bytes, c.expected) << c.text << " max " << c.max;
        EXPECT_EQ(result.count, static_cast<int>(c.expected.size())) << c.text;
    }
}

TEST(PageKit, EditCellStoresRebuildsAndWritesTheSameCell)
{
    AddrUnsigned8Data cell(3, 40);
    int rebuilds = 0;
    std::vector<std::pair<int, std::int64_t>> writes;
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
    if (dialogs.isEmpty())
        return std::nullopt;
    act(dialogs.front());
    if (destroyWindow)
        window.reset();
    return await(std::move(task));
}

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
    delete page.data();
    toast(page.data(), "Write failed"); // the page was closed meanwhile
    EXPECT_EQ(floatingNoticeText(&window), "Saved to device");
}

} // namespace
