// Every editor page in a window of its own size, and every dialog and menu it opens there: no
// visible widget runs past the window, and no layout is squeezed below what its rows need (a
// dialog taller than the window scrolls instead). Geometry only, no pixels.

#include "desktop/editor_registry.h"
#include "desktop/filter_device_map.h"
#include "desktop/navigation.h"
#include "desktop/pages/dovrel/dovrel_desktop_page.h"
#include "desktop/pages/editor_page_view.h"
#include "desktop/pages/foot/bank_editor.h"
#include "desktop/pages/foot/tap_editor.h"
#include "desktop/pages/foot/trevan_desktop_page.h"
#include "desktop/pages/foot/trevan_plus_desktop_page.h"
#include "desktop/theme.h"
#include "desktop/widgets/app_bar.h"
#include "desktop/widgets/busy_spinner.h"
#include "desktop/widgets/modal_dialog.h"
#include "support/async.h"
#include "support/emulated_device.h"
#include "support/emulated_models.h"
#include "support/fake_midi_port_service.h"
#include "support/page_probe.h"
#include "support/page_harness.h"

#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cctype>
#include <functional>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

QString nameOf(const QWidget* widget)
{
    const QString name = widget->objectName();
    return QString::fromLatin1(widget->metaObject()->className()) +
           (name.isEmpty() ? QString() : QLatin1Char('#') + name);
}

QRect inWindow(const QWidget* widget, const QWidget& window)
{
    return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
}

// The visible widgets that show a part past the window (what their parents leave showing: a
// scroll area's viewport cuts its content on purpose), and those whose layout needs more room
// than they have, so its rows are cut off.
QStringList misfits(QWidget& window)
{
    // window: the top-level, or a dialog covering it
    QStringList out;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->isWindow())
            continue;
        QRect shown = inWindow(widget, window);
        for (QWidget* parent = widget->parentWidget(); parent && parent != &window; parent = parent->parentWidget())
            shown &= inWindow(parent, window);
        if (!shown.isEmpty() && !window.rect().contains(shown))
            out << nameOf(widget) + QStringLiteral(" runs past the window");
        if (const QLayout* layout = widget->layout()) {
            QSize needed = layout->totalMinimumSize();
            // Lines that wrap: the least the width it has needs (a scrolling body needs little
            // however tall its content). A stack of pages gives only its preferred height for a
            // width, not its least, so it and what holds it are checked on the page it shows instead.
            const bool stacks = qobject_cast<QStackedWidget*>(widget) || widget->findChild<QStackedWidget*>();
            if (layout->hasHeightForWidth() && !stacks)
                needed.setHeight(layout->totalMinimumHeightForWidth(widget->width()));
            if (widget->width() < needed.width() || widget->height() < needed.height())
                out << QStringLiteral("%1 is %2 x %3 but its rows need %4 x %5")
                           .arg(nameOf(widget))
                           .arg(widget->width())
                           .arg(widget->height())
                           .arg(needed.width())
                           .arg(needed.height());
        }
    }
    return out;
}

// Opens a dialog of the page (and one over it, where a dialog asks something of its own).
using Opener = std::function<void(EditorPageView&)>;

struct Dialog {
    const char* what;
    Opener open;
    int openCount = 1; // dialogs open once it has shown
};

struct FitRow {
    const char* name;
    std::vector<Dialog> dialogs;
    int modeByte = -1; // where set: the mode stored at global byte 0 (the foot pages' bank editor)
};

void clickCalibration(EditorPageView& page)
{
    ASSERT_TRUE(page.calibrationButton());
    clickThroughWindow(page.calibrationButton());
}

void clickSave(EditorPageView& page)
{
    clickThroughWindow(page.saveButton());
}

void openPedalDialog(EditorPageView& page)
{
    clickThroughWindow(static_cast<TrevanDesktopPage&>(page).externalPedalButton());
}

void openInterfaceDialog(EditorPageView& page)
{
    clickThroughWindow(static_cast<TrevanPlusDesktopPage&>(page).pedalParamButton());
}

// The interface codes' Clear asks first, over their dialog.
void clearInterfaceCodes(EditorPageView& page)
{
    auto& plus = static_cast<TrevanPlusDesktopPage&>(page);
    openInterfaceDialog(page);
    ASSERT_TRUE(waitUntil([&] { return plus.tapEditor() != nullptr; }));
    clickThroughWindow(plus.tapEditor()->clearButton());
}

constexpr int advancedCustomMode = 9;

const FitRow pages[] = {
    {"BRENK", {{"calibration", clickCalibration}}},
    {"BRENKII", {{"calibration", clickCalibration}}},
    {"BRENKMini", {}},
    {"ZARN-PAD", {{"calibration", clickCalibration}}},
    {"ZARN-PAD POCKET", {{"calibration", clickCalibration}}},
    {"NIMBOPAD MINI", {}},
    {"ZARN-MIXER", {}},
    {"TREVAN",
     {{"external pedal", openPedalDialog},
      {"clear the bank",
       [](EditorPageView& page) {
           clickThroughWindow(static_cast<TrevanDesktopPage&>(page).bankEditor()->clearButton());
       }}},
     advancedCustomMode},
    {"TREVANPLUS", {{"interface codes", openInterfaceDialog}, {"clear the codes", clearInterfaceCodes, 2}}},
    {"DOVREL PRO",
     {{"calibration", [](EditorPageView& page) { page.calibrate(); }},
      {"pad colour", [](EditorPageView& page) { static_cast<DovrelDesktopPage&>(page).pickColour(); }}}},
    {"ORLUN", {{"save", clickSave}}},
};

void PrintTo(const FitRow& row, std::ostream* out)
{
    *out << row.name;
}

class PageFit : public ::testing::TestWithParam<FitRow>, public PageHarness<EditorPageView> {
protected:
    PageFit() : PageHarness(QStringLiteral("%1_3").arg(GetParam().name))
    {
        applyDarkTheme(*qApp);
        timing().pagePoll = Millis{600000}; // no poll rebuilds the page mid-check
        configure(QString::fromLatin1(GetParam().name));
        if (GetParam().modeByte >= 0)
            device.ram(4)[0] = static_cast<std::uint8_t>(GetParam().modeByte);
        attach(QString::fromLatin1(GetParam().name));
    }

    ~PageFit() override
    {
        for (ModalDialog* dialog : ModalDialog::openDialogs(&window))
            dialog->close();
        if (page) {
            QTest::mouseClick(page->appBar()->backButton(), Qt::LeftButton);
            waitUntil([&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return page.isNull() && service.connectCount(portId) == 0;
            });
        }
    }

    void openPage()
    {
        ASSERT_TRUE(openRouted());
        ASSERT_FALSE(page->controller().errorText());
        EXPECT_TRUE(settleLayouts(window));
    }

    // The page menu as it opens under its button, in the window's coordinates. The window is put
    // where the screen reaches past its right edge, as a large screen does: the offscreen one is
    // small and would keep any menu inside it anyway.
    QRect menuPlace()
    {
        window.move(screenRight() - window.width() - 300, 0);
        QRect placed;
        QToolButton* button = page->menuButton();
        // The button's popup runs a loop of its own: look at the menu from inside it.
        QTimer::singleShot(0, button, [button, &placed] {
            QMenu* menu = button->menu();
            placed = menu->geometry();
            menu->close();
        });
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return !placed.isNull(); }));
        return placed.translated(-window.mapToGlobal(QPoint(0, 0)));
    }

    // A dialog still shows its spinner while it reads (the pad calibration).
    bool readingInDialog()
    {
        for (ModalDialog* open : ModalDialog::openDialogs(&window))
            for (BusySpinner* spinner : open->findChildren<BusySpinner*>())
                if (spinner->isVisible())
                    return true;
        return false;
    }

    int screenRight() const { return window.screen()->geometry().right(); }
};

TEST_P(PageFit, ThePageItsDialogsAndItsMenuStayInsideTheWindow)
{
    openPage();
    EXPECT_EQ(misfits(window).join(QLatin1Char('\n')).toStdString(), "") << "the page";
    if (page->menuButton()) {
        const QRect placed = menuPlace();
        EXPECT_TRUE(window.rect().contains(placed)) << "the menu opens at " << placed.x() << "," << placed.y() << " "
                                             << placed.width() << "x" << placed.height();
    }
    for (const Dialog& dialog : GetParam().dialogs) {
        SCOPED_TRACE(dialog.what);
        dialog.open(*page);
        ASSERT_TRUE(waitUntil([&] { return ModalDialog::openDialogs(&window).size() == dialog.openCount; }));
        ASSERT_TRUE(waitUntil([&] { return !readingInDialog(); })) << "the dialog shows what it read";
        EXPECT_TRUE(settleLayouts(window));
        QStringList dialogMisfits; // each dialog covers the window
        for (ModalDialog* open : ModalDialog::openDialogs(&window))
            dialogMisfits << misfits(*open);
        EXPECT_EQ(dialogMisfits.join(QLatin1Char('\n')).toStdString(), "");
        const QString folder = QStringLiteral(QUIRREL_BUILD_DIR "/screenshots");
        QDir().mkpath(folder);
        window.grab().save(QStringLiteral("%1/fit-%2-%3.png")
                               .arg(folder, QString::fromLatin1(GetParam().name).toLower().replace(QLatin1Char(' '), QLatin1Char('-')),
                                    QString::fromLatin1(dialog.what).replace(QLatin1Char(' '), QLatin1Char('-'))));
        for (ModalDialog* open : ModalDialog::openDialogs(&window))
            open->close();
        ASSERT_TRUE(waitUntil([&] { return ModalDialog::openDialogs(&window).isEmpty(); }));
        drainEvents();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPage, PageFit, ::testing::ValuesIn(pages), [](const auto& info) {
    std::string name;
    for (const char c : std::string(info.param.name))
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    return name;
});

} // namespace
