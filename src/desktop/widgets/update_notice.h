#pragma once

class QWidget;

namespace quirrel {

// Whether a page that an update check waited for is still open: alive and, when it lives in a page
// stack, not yet closed (a closed page stays alive until the next turn of the event loop).
bool isOpenPage(const QWidget* page);

} // namespace quirrel
