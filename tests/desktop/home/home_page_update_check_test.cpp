/*
 * Checks that the update check waits for the window's first frame and runs only once per run, and
 * that a manifest asking for a forced update opens a notice that cannot be dismissed, showing the
 * forced-update text for the manifest's version.
 */
#include "desktop/desktop_app.h"

#include "desktop/widgets/modal_dialog.h"
#include "generated/l10n/l10n.h"
#include "generated/l10n/message_registry.h"
#include "support/async.h"
#include "support/fake_midi_port_service.h"
#include "support/fake_update_sources.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace quirrel;
using namespace quirrel::test;

namespace {

TEST(HomePageUpdateCheck, RunsOnceAfterTheFirstFrameAndShowsTheNotice)
{
    // Clears the registered catalogues so that S::current() gives the English defaults that the
    // notice's text is compared against.
    message_registry::reset();
    ShortTimings timings;
    FakeUpdateSources sources;
    sources.setManifest(R"({"latest_desktop_app_version":"2.0.0","desktop_app_force_update":true})");
    FakeMidiPortService service;
    DesktopApp app(service);
    drainEvents();
    EXPECT_EQ(sources.fetches(), 0) << "nothing before the first frame";

    app.show();
    ASSERT_TRUE(waitUntil([&] { return !ModalDialog::openDialogs(&app).isEmpty(); }));
    ModalDialog* notice = ModalDialog::openDialogs(&app).first();
    EXPECT_EQ(notice->dismiss(), ModalDialog::Dismiss::Never);
    EXPECT_EQ(notice->findChild<QLabel*>("dialogMessage")->text(), S::current().update_force_message("2.0.0"));

    // Hiding, showing and repainting bring another frame; the fetch count staying at one, with
    // still one dialog open, shows that the check is not repeated.
    app.hide();
    app.show();
    app.repaint();
    drainEvents();
    EXPECT_EQ(sources.fetches(), 1);
    EXPECT_EQ(ModalDialog::openDialogs(&app).size(), 1);
}

} // namespace
