/*
 * Fires the controller's timer named pollTimer directly, then waits until the controller reports
 * no poll in flight.
 */
#include "support/page_poll.h"

#include "desktop/pages/editor_page_controller.h"
#include "support/async.h"

namespace quirrel::test {

bool pollOnce(EditorPageController& page)
{
    fire(timerOf(page, "pollTimer"));
    return waitUntil([&] { return !page.pollInFlight(); });
}

} // namespace quirrel::test
