#pragma once

#include "core/timing.h"

#include <QString>

class QLabel;
class QWidget;

namespace quirrel {

// Shows a short, plain-text notice near the bottom of the widget's window for a few seconds. It
// has no buttons, lets clicks through and replaces a notice still showing in that window. Does
// nothing for a null widget. Its timer (a child QTimer named "noticeLife") ends it after the
// duration, timing().notice unless given.
void showFloatingNotice(QWidget* anyWidgetInWindow, const QString& text);
void showFloatingNotice(QWidget* anyWidgetInWindow, const QString& text, Millis duration);

// The notice showing in the widget's window, or null. It is deleted when its time is up or a
// newer notice replaces it.
QLabel* floatingNotice(QWidget* anyWidgetInWindow);

// The text of the notice showing in the widget's window, or an empty text (for tests and for
// pages that need to know).
QString floatingNoticeText(QWidget* anyWidgetInWindow);

} // namespace quirrel
