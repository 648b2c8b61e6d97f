#include "desktop/application.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int exitCode = 0;
    {
        quirrel::Application quirrel(app);
        exitCode = app.exec();
    }
    // The closed window ended its pages' work; a few last turns let the coroutines that were
    // waiting on it run to their end instead of staying suspended.
    for (int turn = 0; turn < 10; ++turn) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return exitCode;
}
