#include "bench_pages.h"

#include "desktop/navigation.h"
#include "desktop/pages/editor_page_controller.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVBoxLayout>
#include <QWidget>

namespace quirrel::bench {

PageStack* addPageStack(QWidget& host)
{
    auto* stack = new PageStack(&host);
    stack->addWidget(new QWidget);
    (new QVBoxLayout(&host))->addWidget(stack);
    return stack;
}

void toPixels(QWidget& window)
{
    QCoreApplication::sendPostedEvents();
    QEvent paint(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(&window, &paint);
}

void pollToEnd(EditorPageController& controller)
{
    controller.poll();
    while (controller.pollInFlight())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace quirrel::bench
