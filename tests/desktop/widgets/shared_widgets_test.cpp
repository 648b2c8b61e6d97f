/*
 * Tests the shared desktop widgets inside a small real window. The widgets covered are a page
 * stack whose pushes are awaited as coroutines, modal dialogs that cover the window and block the
 * page beneath, floating notices, a switch, an app bar, and fixed-size window placement. Most
 * tests build a Window, act through QTest input, then call drainEvents so that deferred deletes
 * and coroutine resumptions run before the checks. QPointer guards tell a widget that is really
 * deleted apart from one that is only closed.
 */
#include "desktop/navigation.h"
#include "desktop/widgets/app_bar.h"
#include "desktop/widgets/floating_notice.h"
#include "desktop/widgets/modal_dialog.h"
#include "desktop/widgets/switch.h"
#include "desktop/window_manager.h"
#include "support/async.h"

#include <QCoroSignal>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace quirrel;
using namespace quirrel::test;

namespace {

// A window with a page stack whose first page has one button.
struct Window {
    // The home page is added with addWidget rather than pushed, so it is the stack's first page
    // and counts as one in depth(). Showing the top window makes the geometry, focus and
    // visibility checks meaningful.
    Window()
    {
        auto* layout = new QVBoxLayout(&top);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(stack);
        home->setObjectName("home");
        auto* homeLayout = new QVBoxLayout(home);
        homeLayout->addWidget(homeButton);
        stack->addWidget(home);
        top.resize(600, 400);
        top.show();
    }
    QWidget top;
    // These raw pointers become children of top through the layouts and stack, so top's destructor
    // deletes them.
    PageStack* stack = new PageStack;
    QWidget* home = new QWidget;
    QPushButton* homeButton = new QPushButton("tap");
};

// Counts only the pageClosed outcome, so a push ended with stackClosed leaves the counter
// unchanged. The call runs up to the co_await, which is why the page is already current when the
// caller checks right after it.
QCoro::Task<void> pushAndCount(PageStack* stack, QWidget* page, int* finished)
{
    const PageStack::Outcome outcome = co_await stack->push(page);
    if (outcome == PageStack::Outcome::pageClosed)
        ++*finished;
}

// Records every outcome, including stackClosed, so a test can see how each push ended.
QCoro::Task<void> pushAndRecord(PageStack* stack, QWidget* page, std::vector<PageStack::Outcome>* outcomes)
{
    const PageStack::Outcome outcome = co_await stack->push(page);
    outcomes->push_back(outcome);
}

TEST(PageStackTest, PushShowsThePageAndCompletesWhenItIsClosed)
{
    Window w;
    int finished = 0;
    auto* first = new QWidget;
    auto* second = new QWidget;
    auto* third = new QWidget;
    pushAndCount(w.stack, first, &finished);
    pushAndCount(w.stack, second, &finished);
    pushAndCount(w.stack, third, &finished);
    EXPECT_EQ(w.stack->currentWidget(), third);
    // The depth is 4: home plus the three pushed pages.
    EXPECT_EQ(w.stack->depth(), 4);
    EXPECT_EQ(PageStack::of(third), w.stack);

    QPointer<QWidget> secondGuard(second), thirdGuard(third);
    // The pop removes the second page and the third one above it. The first page becomes current
    // again.
    w.stack->pop(second); // closes the second and the third above it
    EXPECT_EQ(w.stack->currentWidget(), first);
    EXPECT_TRUE(secondGuard && thirdGuard) << "closed pages are deleted later";
    // The pushes resume and the pages are deleted only on a later event-loop turn, so finished
    // stays 0 until the events are drained.
    drainEvents();
    EXPECT_EQ(finished, 2);
    EXPECT_TRUE(!secondGuard && !thirdGuard);

    // Popping the first page is refused, so the depth is still home plus first.
    w.stack->pop(w.home);
    EXPECT_EQ(w.stack->depth(), 2) << "the first page stays";

    pushAndCount(w.stack, new QWidget, &finished);
    // popToFirst closes both first and the new page, which adds 2 to finished: 2 + 2 = 4.
    w.stack->popToFirst();
    drainEvents();
    EXPECT_EQ(finished, 4);
    EXPECT_EQ(w.stack->currentWidget(), w.home);

    auto* deleted = new QWidget;
    pushAndCount(w.stack, deleted, &finished);
    // Deleting a current page outright still resumes its push with pageClosed, so finished reaches
    // 5.
    delete deleted;
    drainEvents();
    EXPECT_EQ(finished, 5) << "a page deleted while shown counts as closed";
}

// A pop schedules its push's resumption for a later turn. Destroying the stack first overrides
// that, and both pushes end with stackClosed.
TEST(PageStackTest, DestroyingTheStackEndsEveryPushAtOnceWithStackClosed)
{
    std::vector<PageStack::Outcome> outcomes;
    {
        Window w;
        pushAndRecord(w.stack, new QWidget, &outcomes);
        auto* closed = new QWidget;
        pushAndRecord(w.stack, closed, &outcomes);
        w.stack->pop(closed); // its push would resume on the next turn, which never comes
    }
    // Both entries are stackClosed, so the popped page's pending pageClosed is never delivered.
    EXPECT_EQ(outcomes, std::vector<PageStack::Outcome>(2, PageStack::Outcome::stackClosed));
}

TEST(ModalDialogTest, DismissRulesAndBlockingOfThePageBeneath)
{
    Window w;
    QSignalSpy taps(w.homeButton, &QPushButton::clicked);
    // The button's centre is mapped into top's coordinates, so a click there lands on the dialog
    // covering the button.
    const QPoint onButton = w.homeButton->mapTo(&w.top, w.homeButton->rect().center());

    // The same blocking checks run for both dismiss modes. Only the final dismiss step differs.
    for (auto dismiss : {ModalDialog::Dismiss::ClickOutside, ModalDialog::Dismiss::Never}) {
        auto* dialog = ModalDialog::open(w.homeButton, makeDialogBody("Title", "Message"), dismiss);
        QPointer<ModalDialog> guard(dialog);
        QSignalSpy closed(dialog, &ModalDialog::closed);
        EXPECT_EQ(dialog->geometry(), w.top.rect()) << "covers the whole window";
        EXPECT_EQ(ModalDialog::openDialogs(w.home).size(), 1);

        // With the dialog open, Space on the button beneath must not click it.
        QTest::keyClick(w.homeButton, Qt::Key_Space);
        w.homeButton->setFocus();
        ASSERT_EQ(w.top.focusWidget(), w.homeButton);
        // Focus set by hand beneath the dialog is pulled back into the dialog by the next Tab.
        QTest::keyClick(w.homeButton, Qt::Key_Tab);
        EXPECT_TRUE(dialog->isAncestorOf(w.top.focusWidget())) << "Tab beneath brings the focus back";
        QTest::mouseClick(&w.top, Qt::LeftButton, {}, onButton);
        // A click at (5, 5) inside the content, mapped into the dialog's coordinates.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, dialog->content()->mapTo(dialog, QPoint(5, 5)));
        EXPECT_EQ(taps.count(), 0) << "nothing beneath responds";
        EXPECT_EQ(closed.count(), 0) << "a click on the content never dismisses";

        // Escape and then a click at (3, 3), a corner outside the content, together close a
        // ClickOutside dialog exactly once and leave a Never dialog open.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
        const bool dismissable = dismiss == ModalDialog::Dismiss::ClickOutside;
        EXPECT_EQ(closed.count(), dismissable ? 1 : 0);
        // A Never dialog can only be closed from code, here with the answer 1.
        if (!dismissable)
            dialog->closeWith(1);
        EXPECT_EQ(closed.count(), 1) << "closed once";
        // The closed dialog is deleted only once the events are drained.
        drainEvents();
        EXPECT_FALSE(guard);
    }
    QTest::mouseClick(w.homeButton, Qt::LeftButton);
    EXPECT_EQ(taps.count(), 1) << "the page responds again";
}

// Reads result() after the closed signal. It stays empty when the dialog was dismissed rather than
// answered.
QCoro::Task<void> awaitDialog(ModalDialog* dialog, std::optional<int>* answer, bool* done)
{
    co_await qCoro(dialog, &ModalDialog::closed);
    *answer = dialog->result();
    *done = true;
}

TEST(ModalDialogTest, StackedDialogsAndAnswers)
{
    Window w;
    auto* ok = makeTextButton("OK");
    auto* lower = ModalDialog::open(w.home, makeDialogBody("Lower", "", {ok}), ModalDialog::Dismiss::Never);
    QObject::connect(ok, &QPushButton::clicked, lower, [lower] { lower->closeWith(1); });
    auto* upper = ModalDialog::open(w.home, makeDialogBody("Upper", "x"), ModalDialog::Dismiss::ClickOutside);
    // openDialogs lists the dialogs from the lowest to the topmost.
    ASSERT_EQ(ModalDialog::openDialogs(w.home), (QList<ModalDialog*>{lower, upper}));

    std::optional<int> lowerAnswer, upperAnswer;
    bool lowerDone = false, upperDone = false;
    awaitDialog(lower, &lowerAnswer, &lowerDone);
    awaitDialog(upper, &upperAnswer, &upperDone);

    // Space on the lower dialog's OK is ignored while the upper dialog sits above it.
    QTest::keyClick(ok, Qt::Key_Space);
    EXPECT_FALSE(lowerDone) << "the lower dialog takes no keys while another is above it";
    // A click at (2, 2) lies outside the upper dialog's content, so it dismisses the dialog with
    // no answer.
    QTest::mouseClick(upper, Qt::LeftButton, {}, QPoint(2, 2));
    drainEvents();
    EXPECT_TRUE(upperDone);
    EXPECT_FALSE(upperAnswer.has_value()) << "dismissed without an answer";
    // With the upper dialog gone, OK reaches the lower dialog, which closes with 1.
    QTest::mouseClick(ok, Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(lowerDone);
    EXPECT_EQ(lowerAnswer, 1);
    // With no anchor widget, open returns nullptr.
    EXPECT_EQ(ModalDialog::open(nullptr, new QLabel, ModalDialog::Dismiss::Never), nullptr);
}

TEST(FloatingNoticeTest, ShowsPlainTextForAWhileAndReplacesTheLastOne)
{
    // The ShortTimings object lives for the whole test.
    ShortTimings timings;
    Window w;
    // A notice with no anchor is dropped.
    showFloatingNotice(nullptr, "ignored");
    showFloatingNotice(w.homeButton, "Write failed");
    EXPECT_EQ(floatingNoticeText(w.home), "Write failed");
    // Markup is kept as literal text, and this notice replaces the previous one.
    showFloatingNotice(w.homeButton, "<b>Saved</b>");
    drainEvents();
    EXPECT_EQ(floatingNoticeText(w.home), "<b>Saved</b>");
    // Notices are direct QLabel children of the top window, so only one should be left after
    // draining.
    const auto labels = w.top.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(labels.size(), 1) << "the older notice is gone";
    EXPECT_EQ(labels[0]->textFormat(), Qt::PlainText);
    EXPECT_GT(labels[0]->geometry().top(), w.top.height() / 2) << "near the bottom";

    // A short text stays on one line; a long one wraps inside the window.
    const QString shortText = "Factory restored. Click Save to make it persistent.";
    showFloatingNotice(w.homeButton, shortText);
    drainEvents();
    QLabel* notice = nullptr;
    // The last visible label is taken as the current notice.
    for (QLabel* label : w.top.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (label->isVisible())
            notice = label;
    ASSERT_TRUE(notice);
    const QMargins m = notice->contentsMargins();
    const int lineHeight = notice->fontMetrics().height();
    // A height without margins under two line heights means the text sits on one line.
    EXPECT_LT(notice->height() - m.top() - m.bottom(), 2 * lineHeight) << "one line";
    // Six copies of the text are too wide for 600 pixels, so the notice must stay inside the
    // window and wrap.
    showFloatingNotice(w.homeButton, shortText.repeated(6));
    drainEvents();
    for (QLabel* label : w.top.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (label->isVisible())
            notice = label;
    EXPECT_LE(notice->geometry().right(), w.top.width());
    EXPECT_GE(notice->height() - m.top() - m.bottom(), 2 * lineHeight) << "wraps";

    // Its time runs out: it goes.
    QPointer<QLabel> last(notice);
    // Fires the timer named "noticeLife" at once instead of waiting, then runs the deferred delete
    // it triggers.
    fire(timerOf(*notice, "noticeLife"));
    deliverDeferredDeletes();
    EXPECT_TRUE(last.isNull());
    EXPECT_EQ(floatingNoticeText(w.home), "");
}

TEST(SwitchTest, ClickToggles)
{
    Switch sw;
    sw.show();
    QSignalSpy toggled(&sw, &Switch::toggled);
    // Two clicks toggle the switch on and then off again, which emits toggled twice.
    QTest::mouseClick(&sw, Qt::LeftButton);
    QTest::mouseClick(&sw, Qt::LeftButton);
    ASSERT_EQ(toggled.count(), 2);
    EXPECT_TRUE(toggled[0][0].toBool());
    EXPECT_FALSE(sw.isChecked());
}

TEST(AppBarTest, BackControlAndPlainTexts)
{
    // Markup in the title must show as literal text, as the PlainText check below shows.
    AppBar bar("<i>BRENK</i>");
    bar.show();
    QSignalSpy back(&bar, &AppBar::backRequested);
    QTest::mouseClick(bar.backButton(), Qt::LeftButton);
    EXPECT_EQ(back.count(), 1);
    bar.setSubtitle("v7");
    EXPECT_EQ(bar.subtitle(), "v7");
    const auto labels = bar.findChildren<QLabel*>();
    for (QLabel* label : labels)
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    bar.setBackVisible(false);
    EXPECT_FALSE(bar.backButton()->isVisible());
}

TEST(WindowManagerTest, FixedSizeClampedToTheScreen)
{
    Window w;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The size applies to the top-level window that holds the given page widget.
    setWindowSizeCentred(w.home, {400, 300});
    EXPECT_EQ(w.top.size(), QSize(400, 300));
    EXPECT_EQ(w.top.minimumSize(), w.top.maximumSize()) << "not resizable";
    EXPECT_FALSE(w.top.windowFlags() & Qt::WindowMaximizeButtonHint);
    // The centre may be off by one pixel, which allows for rounding when halving.
    EXPECT_LE(std::abs(w.top.frameGeometry().center().x() - available.center().x()), 1);

    // A size larger than the screen is cut down to the available area.
    setWindowSizeCentred(w.home, available.size() + QSize(500, 500));
    EXPECT_LE(w.top.width(), available.width());
    EXPECT_LE(w.top.height(), available.height());
    // A null widget is accepted, and nothing happens.
    setWindowSizeCentred(nullptr, {1, 1});
}

} // namespace
