// The pad colour dialog: the picker's pointer gestures and the answers of the dialog.

#include "desktop/pages/dovrel/dovrel_colour_dialog.h"
#include "desktop/theme.h"
#include "desktop/widgets/modal_dialog.h"
#include "support/async.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <iostream>

using namespace quirrel;
using namespace quirrel::test;

namespace {

// The default start of answerOf, 0x40FF8000, with its alpha raised to 0xFF, which is what the
// picker and the dialog give back for an unchanged start.
constexpr std::uint32_t orange = 0xFFFF8000u;

// Lowercase hex with no padding, so a failed comparison prints readable digits; 0xFF000000 becomes
// "ff000000".
std::string hex(std::uint32_t argb)
{
    return QString::number(argb, 16).toStdString();
}

// Expects exactly one modal dialog over the window and gives its content as the colour dialog;
// gives null when none is open or when qobject_cast finds the content is of another type.
DovrelColourDialog* openBody(QWidget& window)
{
    const auto dialogs = ModalDialog::openDialogs(&window);
    EXPECT_EQ(dialogs.size(), 1);
    return dialogs.isEmpty() ? nullptr : qobject_cast<DovrelColourDialog*>(dialogs.back()->content());
}

// Opens the dialog over a window, lets the user act on it and gives the answer.
std::optional<std::uint32_t> answerOf(const std::function<void(QWidget& window, DovrelColourDialog&)>& act,
                                      std::uint32_t start = 0x40FF8000u)
{
    QWidget window;
    window.resize(640, 520);
    // The owner is a direct child of the window; the last case of AnswersOnlyWithOk deletes it to
    // check that the dialog closes with it.
    auto* owner = new QWidget(&window);
    window.show();
    // The dialog must already be open when pickPadColour returns, since openBody looks for it at
    // once and does not wait.
    auto task = pickPadColour(owner, start);
    DovrelColourDialog* body = openBody(window);
    // openBody has already recorded the failure, so the answer is left empty rather than driving a
    // dialog that is not there.
    if (!body)
        return std::nullopt;
    act(window, *body);
    // The answer is whatever the task ends with after act, and nothing for every dismissal tested
    // below.
    return await(std::move(task));
}

} // namespace

TEST(DovrelColourPicker, GesturesMoveSaturationValueAndHue)
{
    DovrelColourPicker picker;
    picker.show();
    // The start's alpha of 0x12 is dropped: colour() reads back 0xFFFF8000, with the RGB bytes
    // unchanged.
    picker.setColour(0x12FF8000u);
    EXPECT_EQ(hex(picker.colour()), hex(orange)) << "the start is made opaque and kept exactly";
    QSignalSpy changes(&picker, &DovrelColourPicker::colourChanged);

    // Bottom of the square: black; the top-left corner: white; the hue stays the start's.
    const QPoint origin = picker.squareRect().topLeft();
    // (150, 299) is on the bottom row of the 300 × 300 square, so value is zero and the first
    // change is black.
    QTest::mousePress(&picker, Qt::LeftButton, {}, origin + QPoint(150, 299));
    // The point is above and left of the square; it is clamped to (0, 0), which is no saturation
    // at full value: white, the second change.
    QTest::mouseMove(&picker, {-50, -50}); // the drag goes on outside, clamped to the corner
    QTest::mouseMove(&picker, {-80, -10}); // the same corner: no change
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, {-80, -10});
    // Two changes: black from the press and white from the first move; the second move and the
    // release add none.
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(hex(changes[0].at(0).value<std::uint32_t>()), hex(0xFF000000u));
    EXPECT_EQ(hex(picker.colour()), hex(0xFFFFFFFFu));

    // The right edge at the top is the hue at full strength; the slider then turns it to cyan.
    QTest::mouseClick(&picker, Qt::LeftButton, {}, origin + QPoint(299, 0));
    const QColor full = QColor::fromRgba(picker.colour());
    EXPECT_EQ(full.red(), 255);
    EXPECT_NEAR(full.green(), 128, 2) << "the start's hue was kept through white and black";
    EXPECT_EQ(full.blue(), 0);
    // The test expects the middle of the slider to turn the hue to cyan while saturation and value
    // stay full.
    QTest::mousePress(&picker, Qt::LeftButton, {}, picker.sliderRect().center());
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, picker.sliderRect().center());
    const QColor cyan = QColor::fromRgba(picker.colour());
    EXPECT_EQ(cyan.red(), 0);
    EXPECT_EQ(cyan.green(), 255);
    EXPECT_GE(cyan.blue(), 250);
    EXPECT_EQ(changes.last().at(0).value<std::uint32_t>(), picker.colour());
    EXPECT_EQ(picker.colour() >> 24, 0xFFu);

    // A press beside both parts does nothing.
    const int before = static_cast<int>(changes.count());
    // Four pixels below the square, at a height where the test expects no slider either.
    QTest::mouseClick(&picker, Qt::LeftButton, {}, origin + QPoint(150, DovrelColourPicker::squareSize + 4));
    EXPECT_EQ(changes.count(), before);
}

TEST(DovrelColourDialog, AnswersOnlyWithOk)
{
    applyDarkTheme(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    // An untouched start, which still comes back opaque.
    const auto ok = [](QWidget&, DovrelColourDialog& body) { body.okButton()->click(); };
    EXPECT_EQ(answerOf(ok), orange) << "OK without a change gives the opaque start";

    const auto moved = answerOf([](QWidget&, DovrelColourDialog& body) {
        // The bottom-left corner of the square, which is black whatever the hue.
        QTest::mouseClick(body.picker(), Qt::LeftButton, {}, body.picker()->squareRect().topLeft() + QPoint(0, 299));
        body.okButton()->click();
    });
    EXPECT_EQ(moved, 0xFF000000u);

    EXPECT_EQ(answerOf([](QWidget&, DovrelColourDialog& body) { body.cancelButton()->click(); }), std::nullopt);
    EXPECT_EQ(answerOf([](QWidget& window, DovrelColourDialog&) {
                  // Escape is sent to the dialog itself.
                  QTest::keyClick(ModalDialog::openDialogs(&window).back(), Qt::Key_Escape);
              }),
              std::nullopt);
    EXPECT_EQ(answerOf([](QWidget& window, DovrelColourDialog&) {
                  // (3, 3) is inside the dialog widget but, as the trailing message says, outside
                  // the dialog's own panel.
                  QTest::mouseClick(ModalDialog::openDialogs(&window).back(), Qt::LeftButton, {}, {3, 3});
              }),
              std::nullopt)
        << "a click beside the dialog";
    EXPECT_EQ(answerOf([](QWidget& window, DovrelColourDialog&) {
                  // The first direct child of the window is the owner that answerOf created.
                  delete window.findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
                  EXPECT_TRUE(ModalDialog::openDialogs(&window).isEmpty()) << "the owner went: the dialog closes";
              }),
              std::nullopt);
}

TEST(DovrelColourDialog, Screenshot)
{
    applyDarkTheme(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    answerOf([](QWidget& window, DovrelColourDialog& body) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const auto texts = body.findChildren<QLabel*>();
        ASSERT_EQ(texts.size(), 1);
        EXPECT_EQ(texts.front()->text(), QStringLiteral("PICK COLOR"));
        EXPECT_EQ(body.cancelButton()->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(body.okButton()->text(), QStringLiteral("OK"));
        EXPECT_EQ(body.picker()->squareRect().size(), QSize(300, 300));
        EXPECT_GT(body.okButton()->geometry().left(), body.cancelButton()->geometry().left())
            << "Cancel, then OK at the right end";

        // QUIRREL_BUILD_DIR must be defined when this file is compiled; mkpath creates the folder
        // if it does not exist.
        const QString dir = QStringLiteral(QUIRREL_BUILD_DIR "/screenshots");
        QDir().mkpath(dir);
        const QString path = dir + QStringLiteral("/dovrel-pad-colour.png");
        EXPECT_TRUE(window.grab().save(path)) << path.toStdString();
        std::cout << "screenshot: " << path.toStdString() << std::endl;
        // Cancel ends the dialog, so the await in answerOf can return.
        body.cancelButton()->click();
    });
}
