/*
 * Tests the app and firmware update notices, shown as modal dialogs over a page stack, and the
 * async checks that fetch a manifest through FakeUpdateSources and decide whether to show one. The
 * fixture loads English strings, shows a window with a home page and pushes an editor page. Tests
 * read each dialog's title, message and buttons, close it by button, by outside click or not at
 * all, and then check which pages remain. drainEvents lets deferred deletes and coroutine
 * resumptions finish before the checks.
 */
#include "desktop/widgets/app_update_dialog.h"
#include "desktop/widgets/firmware_update_dialog.h"

#include "desktop/navigation.h"
#include "desktop/widgets/modal_dialog.h"
#include "generated/l10n/l10n.h"
#include "generated/l10n/message_registry.h"
#include "support/async.h"
#include "support/fake_update_sources.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;
using namespace std::chrono_literals;

namespace {

struct Notice {
    QString title;
    QString message;
    QStringList buttons;
};

// Finds the title and message labels by object name and collects every button's text. It also
// requires every label to show plain text.
Notice read(ModalDialog* dialog)
{
    Notice notice;
    for (auto* label : dialog->findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << "manifest texts are never rich text";
        if (label->objectName() == "dialogTitle")
            notice.title = label->text();
        else if (label->objectName() == "dialogMessage")
            notice.message = label->text();
    }
    for (auto* button : dialog->findChildren<QPushButton*>())
        notice.buttons.append(button->text());
    return notice;
}

// Returns the first button whose text matches exactly, or nullptr when none does.
QPushButton* button(ModalDialog* dialog, const QString& text)
{
    for (auto* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// A window whose page stack shows an editor page above the home page.
class UpdateDialogsTest : public ::testing::Test {
protected:
    UpdateDialogsTest()
    {
        // The registry is reset here and in the destructor so that loaded messages do not carry
        // over between tests.
        message_registry::reset();
        S::load(LocaleId{"en", {}, {}});
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(stack);
        stack->addWidget(home);
        window.resize(680, 440);
        window.show();
        pushEditor();
    }
    ~UpdateDialogsTest() override { message_registry::reset(); }

    // editor is a QPointer, so it turns null once a Back deletes the page. The push is not
    // awaited.
    void pushEditor()
    {
        editor = new QWidget;
        new QPushButton("inside the page", editor);
        stack->push(editor);
    }

    // Lists the dialogs open anywhere in the window, from the lowest up.
    QList<ModalDialog*> open() { return ModalDialog::openDialogs(&window); }

    // A click beside the notice's content, then Escape.
    void tryToDismiss(ModalDialog* dialog)
    {
        // (3, 3) is a corner outside the dialog's content.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::keyClick(dialog, Qt::Key_Escape);
        drainEvents();
    }

    ShortTimings timings;
    QWidget window;
    PageStack* stack = new PageStack;
    QWidget* home = new QWidget;
    QPointer<QWidget> editor;
};

TEST_F(UpdateDialogsTest, AppNoticeNormalFormClosesByItsButtonOrAClickOutside)
{
    for (bool byButton : {true, false}) {
        // Each pass opens a fresh notice and checks that it closes, leaving the editor page
        // current.
        QPointer<ModalDialog> dialog = showDesktopAppUpdateDialog(home, {"2.0.1", false});
        ASSERT_TRUE(dialog);
        const Notice notice = read(dialog);
        EXPECT_EQ(notice.title, "New Version Available");
        EXPECT_EQ(notice.message, "Version 2.0.1 is available. Please update from your app store.");
        EXPECT_EQ(notice.buttons, QStringList{"Got it"});
        if (byButton)
            button(dialog, "Got it")->click();
        else
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
        drainEvents();
        EXPECT_FALSE(dialog);
        EXPECT_TRUE(open().isEmpty());
        EXPECT_EQ(stack->currentWidget(), editor.data()) << "the notice closes alone";
    }
}

TEST_F(UpdateDialogsTest, AppNoticeMandatoryFormCannotBeClosed)
{
    // Markup in the version is kept as literal text in the message.
    QPointer<ModalDialog> dialog = showDesktopAppUpdateDialog(home, {"<b>3.0.0</b>", true});
    ASSERT_TRUE(dialog);
    const Notice notice = read(dialog);
    EXPECT_EQ(notice.title, "New Version Available");
    EXPECT_EQ(notice.message, "Version <b>3.0.0</b> is required. Please update from your app store and restart the app "
                              "to continue.");
    EXPECT_TRUE(notice.buttons.isEmpty());
    // The mandatory notice has no button, and neither the corner click nor Escape closes it.
    tryToDismiss(dialog);
    EXPECT_TRUE(dialog);
    EXPECT_EQ(open(), QList<ModalDialog*>{dialog.data()});
    EXPECT_EQ(stack->currentWidget(), editor.data());
}

TEST_F(UpdateDialogsTest, FirmwareNoticeNormalFormClosesOnlyItself)
{
    // The firmware notice is anchored on the editor page, and "Got it" closes only the dialog.
    QPointer<ModalDialog> dialog = showDesktopFirmwareUpdateDialog(editor, {7, false});
    ASSERT_TRUE(dialog);
    const Notice notice = read(dialog);
    EXPECT_EQ(notice.title, "New Version Available");
    EXPECT_EQ(notice.message, "New firmware v7 is available. Please use VeltroOTA to update the device firmware.");
    EXPECT_EQ(notice.buttons, QStringList{"Got it"});
    button(dialog, "Got it")->click();
    drainEvents();
    EXPECT_FALSE(dialog);
    EXPECT_EQ(stack->currentWidget(), editor.data());
}

TEST_F(UpdateDialogsTest, FirmwareNoticeMandatoryFormLeavesTheEditorPageByBackOnly)
{
    // With a second editor the depth is 3, and Back returns to home with depth 1.
    pushEditor();  // pages above the first are all closed by Back
    QPointer<ModalDialog> dialog = showDesktopFirmwareUpdateDialog(editor, {12, true});
    ASSERT_TRUE(dialog);
    const Notice notice = read(dialog);
    EXPECT_EQ(notice.title, "New Version Available");
    EXPECT_EQ(notice.message, "New firmware v12 is available. Please use VeltroOTA to update the device firmware.");
    EXPECT_EQ(notice.buttons, QStringList{"Back"});

    tryToDismiss(dialog);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(stack->currentWidget(), editor.data());

    button(dialog, "Back")->click();
    drainEvents();
    EXPECT_FALSE(dialog);
    // A null editor shows that the page was deleted, not just hidden.
    EXPECT_FALSE(editor);
    EXPECT_EQ(stack->depth(), 1);
    EXPECT_EQ(stack->currentWidget(), home);
}

TEST_F(UpdateDialogsTest, NoticesUseTheCurrentLanguage)
{
    // Loading another locale changes the title, message and button text of the next notice.
    S::load(LocaleId{"zh", {}, {}});
    ModalDialog* dialog = showDesktopFirmwareUpdateDialog(editor, {7, true});
    const Notice notice = read(dialog);
    EXPECT_EQ(notice.title, QString::fromUtf8("发现新版本"));
    EXPECT_EQ(notice.message, QString::fromUtf8("检测到新固件 v7，请使用VeltroOTA更新设备固件。"));
    EXPECT_EQ(notice.buttons, QStringList{QString::fromUtf8("返回")});
}

TEST_F(UpdateDialogsTest, FirmwareCheckFetchesNothingWithoutAPositiveVersion)
{
    FakeUpdateSources sources;
    sources.setManifest(R"({"devices":{"Brenk":{"latest_firmware_version":9,"force_update":true}}})");
    // No version, 0 and -1 all return false without any fetch.
    for (std::optional<int> version : {std::optional<int>{}, std::optional<int>{0}, std::optional<int>{-1}}) {
        EXPECT_FALSE(await(maybeShowDesktopFirmwareUpdate(editor, version, "Brenk")));
    }
    EXPECT_EQ(sources.fetches(), 0);
    EXPECT_TRUE(open().isEmpty());
}

TEST_F(UpdateDialogsTest, FirmwareCheckAnswersWhetherThePageMustStop)
{
    struct Case {
        const char* manifest;
        bool stop;
        std::optional<QString> notice;
    };
    // The cases are: forced and 9 newer than 3, so it stops with Back. Not forced, so Got it and
    // no stop. A latest version of 3 equal to the current one, so nothing. A key spelled "brenk",
    // which does not match "Brenk". A manifest that is an array, which yields nothing.
    const Case cases[] = {
        {R"({"devices":{"Brenk":{"latest_firmware_version":9,"force_update":true}}})", true, "Back"},
        {R"({"devices":{"Brenk":{"latest_firmware_version":9}}})", false, "Got it"},
        {R"({"devices":{"Brenk":{"latest_firmware_version":3,"force_update":true}}})", false, std::nullopt},
        {R"({"devices":{"brenk":{"latest_firmware_version":9,"force_update":true}}})", false, std::nullopt},
        {"[]", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manifest);
        FakeUpdateSources sources;
        sources.setManifest(c.manifest);
        EXPECT_EQ(await(maybeShowDesktopFirmwareUpdate(editor, 3, "Brenk")), c.stop);
        EXPECT_EQ(sources.fetches(), 1);
        const auto dialogs = open();
        ASSERT_EQ(dialogs.size(), c.notice ? 1 : 0);
        if (c.notice) {
            EXPECT_EQ(read(dialogs.first()).buttons, QStringList{*c.notice});
            button(dialogs.first(), *c.notice)->click();
            drainEvents();
        }
        // The Back case deletes the editor, so a new one is pushed for the next case.
        if (!editor)
            pushEditor();
    }
}

TEST_F(UpdateDialogsTest, APageClosedDuringTheCheckShowsNothing)
{
    FakeUpdateSources sources;
    sources.setManifest(R"({"latest_desktop_app_version":"9.0.0","devices":{"Brenk":{"latest_firmware_version":9,"force_update":true}}})");
    // The 30 ms delay lets the page be closed or deleted before the manifest arrives.
    sources.setDelay(30ms);

    // Closed, though not necessarily deleted yet, when the answer arrives.
    auto closedCheck = maybeShowDesktopFirmwareUpdate(editor, 3, "Brenk");
    // popToFirst closes the editor while the check waits, so it returns false and shows nothing.
    stack->popToFirst();
    EXPECT_FALSE(await(std::move(closedCheck)));
    EXPECT_TRUE(open().isEmpty());

    // Deleted before the answer arrives.
    pushEditor();
    QWidget* doomed = editor;
    auto check = maybeShowDesktopFirmwareUpdate(doomed, 3, "Brenk");
    // Deleting the page outright while the check waits also gives false and no dialog.
    delete doomed;
    EXPECT_FALSE(await(std::move(check)));
    EXPECT_TRUE(open().isEmpty());
}

TEST_F(UpdateDialogsTest, StartUpCheckShowsTheAppNoticeOnlyForANewerVersion)
{
    struct Case {
        const char* manifest;
        bool shown;
    };
    // The check reads latest_desktop_app_version: 2.0.0 shows the notice and 1.0.0 does not. A
    // manifest holding only latest_app_version shows nothing.
    const Case cases[] = {
        {R"({"latest_desktop_app_version":"2.0.0","desktop_app_force_update":true})", true},
        {R"({"latest_desktop_app_version":"1.0.0","desktop_app_force_update":true})", false},
        {R"({"latest_app_version":"9.0.0"})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manifest);
        FakeUpdateSources sources;
        sources.setManifest(c.manifest);
        await(checkForDesktopAppUpdate(home));
        const auto dialogs = open();
        ASSERT_EQ(dialogs.size(), c.shown ? 1 : 0);
        for (ModalDialog* dialog : dialogs)
            dialog->close();
        drainEvents();
    }
}

} // namespace
