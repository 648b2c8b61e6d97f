#include "desktop/navigation.h"

#include "core/resumable.h"

#include <QPointer>
#include <QTimer>
#include <utility>

namespace quirrel {

// What one push waits for, in the push's frame; the stack forgets it before resuming it.
class PageStack::Waiter : public Resumable<Outcome> {};

PageStack::PageStack(QWidget* parent) : QStackedWidget(parent) {}

PageStack::~PageStack()
{
    // Nobody is resumed into a dying window as if a page had closed; every push learns that the
    // stack has gone, so no coroutine frame is left waiting for ever.
    for (auto it = m_waiters.begin(); it != m_waiters.end(); ++it)
        disconnect(it.key(), nullptr, this, nullptr);
    QList<Waiter*> waiting = m_waiters.values() + m_finished;
    m_waiters.clear();
    m_finished.clear();
    for (Waiter* waiter : waiting)
        waiter->resume(Outcome::stackClosed);
}

PageStack* PageStack::of(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* stack = qobject_cast<PageStack*>(w))
            return stack;
    return nullptr;
}

QCoro::Task<PageStack::Outcome> PageStack::push(QWidget* page)
{
    Waiter waiter;
    m_waiters.insert(page, &waiter);
    connect(page, &QObject::destroyed, this, [this, page] { forget(page); });
    addWidget(page);
    setCurrentWidget(page);
    const Outcome outcome = co_await waiter;
    co_return outcome;
}

void PageStack::pop(QWidget* page)
{
    const int index = indexOf(page);
    if (index >= 1)
        closePages(index);
}

void PageStack::popToFirst()
{
    if (count() > 1)
        closePages(1);
}

bool PageStack::rewritingDevice() const
{
    for (int i = 0; i < count(); ++i)
        if (const auto* page = dynamic_cast<const DeviceRewriter*>(widget(i)); page && page->rewritingDevice())
            return true;
    return false;
}

void PageStack::pageRewriteEnded()
{
    if (!rewritingDevice())
        emit rewritingEnded();
}

void PageStack::closePages(int fromIndex)
{
    QList<QWidget*> closing;
    while (count() > fromIndex) {
        QWidget* page = widget(count() - 1);
        removeWidget(page);
        closing.append(page);
    }
    setCurrentIndex(count() - 1);
    // The waiters resume their pushers only after the stack is consistent, topmost page first.
    for (QWidget* page : closing) {
        disconnect(page, &QObject::destroyed, this, nullptr);
        page->deleteLater();
    }
    for (QWidget* page : closing) {
        emit pageClosed(page);
        if (Waiter* waiter = m_waiters.take(page))
            finishLater(waiter);
    }
}

void PageStack::forget(QWidget* page)
{
    // A page deleted while in the stack counts as closed.
    if (Waiter* waiter = m_waiters.take(page))
        finishLater(waiter);
}

void PageStack::finishLater(Waiter* waiter)
{
    if (m_finished.isEmpty())
        QTimer::singleShot(0, this, &PageStack::resumeFinished);
    m_finished.append(waiter);
}

void PageStack::resumeFinished()
{
    // One at a time: a resumed push may close the window, and then the rest learn it from the
    // destructor instead.
    QPointer<PageStack> alive(this);
    while (alive && !m_finished.isEmpty())
        m_finished.takeFirst()->resume(Outcome::pageClosed);
}

} // namespace quirrel
