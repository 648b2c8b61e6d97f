/*
 * Builds the application's window with one emulated controller attached and opens that
 * controller's page as a user would. The constructor sets the device's model before attaching it
 * to the fake port service, then shows the window. open() waits for the single device card, clicks
 * it and waits for the editor page to load without error.
 */
#include "support/app_with_controller.h"

#include "desktop/navigation.h"
#include "support/emulated_models.h"
#include "support/page_probe.h"

#include <QAbstractButton>
#include <gtest/gtest.h>

namespace quirrel::test {

// Members are built in declaration order, so the shortened timings and the service exist before
// the device and app use them.
AppWithController::AppWithController(const char* identity, const char* model)
    : device(QString::fromLatin1(identity)), app(service)
{
    configureEmulatedModel(device, QString::fromLatin1(model));
    device.attach(service, QString::fromLatin1(model));
    showMainWindow(&app, "1.0.0");
}

AppWithController::~AppWithController()
{
    app.pages()->popToFirst();
    drainEvents();
}

void AppWithController::open()
{
    const auto cards = [&] { return app.findChildren<QAbstractButton*>(QStringLiteral("deviceCard")); };
    ASSERT_TRUE(waitUntil([&] { return cards().size() == 1; }));
    clickThroughWindow(cards()[0]);
    // A depth of two means the home page plus the page the click opened.
    ASSERT_TRUE(waitUntil([&] { return app.pages()->depth() == 2; }));
    page = qobject_cast<EditorPageView*>(app.pages()->currentWidget());
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return !page->controller().loading(); }));
    ASSERT_FALSE(page->controller().errorText());
}

} // namespace quirrel::test
