#pragma once

namespace quirrel {
class EditorPageController;
}

namespace quirrel::test {

// Fires the page's poll timer, as its period would, and waits for that poll to end (a poll the
// page skips ends at once); false when it does not end.
bool pollOnce(EditorPageController& page);

} // namespace quirrel::test
