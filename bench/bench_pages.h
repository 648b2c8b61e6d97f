#pragma once

// What the page benchmarks share: a page stack in a window, a change taken up to the pixels, and
// a poll run to its end.

class QWidget;

namespace quirrel {
class EditorPageController;
class PageStack;
} // namespace quirrel

namespace quirrel::bench {

// A page stack under a first page, filling host, as the application's window holds its pages.
PageStack* addPageStack(QWidget& host);

// Everything a change set in motion, up to the pixels: posted layout requests, then the paint of
// the dirty region into the window's backing store.
void toPixels(QWidget& window);

// One poll of the page, run to its end.
void pollToEnd(EditorPageController& controller);

} // namespace quirrel::bench
