#include "desktop/navigation.h"

#include <QCoroSignal>
#include <QPointer>

namespace quirrel {

namespace {

// One per pushed page: what its push waits for.
class PageWaiter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void done();
};

void finish(QObject* waiter)
{
    if (auto* w = qobject_cast<PageWaiter*>(waiter)) {
        emit w->done();
        w->deleteLater();
    }
}

} // namespace

PageStack::PageStack(QWidget* parent) : QStackedWidget(parent) {}

PageStack::~PageStack()
{
    // Pages deleted with the stack are not "closed": nobody is resumed into a dying window.
    for (auto it = m_waiters.begin(); it != m_waiters.end(); ++it)
        disconnect(it.key(), nullptr, this, nullptr);
    m_waiters.clear();
}

PageStack* PageStack::of(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* stack = qobject_cast<PageStack*>(w))
            return stack;
    return nullptr;
}

QCoro::Task<void> PageStack::push(QWidget* page)
{
    auto* waiter = new PageWaiter(this);
    m_waiters.insert(page, waiter);
    connect(page, &QObject::destroyed, this, [this, page] { forget(page); });
    addWidget(page);
    setCurrentWidget(page);
    co_await qCoro(waiter, &PageWaiter::done);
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
    QList<QPointer<QObject>> waiters;
    for (QWidget* page : closing) {
        disconnect(page, &QObject::destroyed, this, nullptr);
        waiters.append(m_waiters.take(page));
        page->deleteLater();
    }
    for (int i = 0; i < closing.size(); ++i) {
        emit pageClosed(closing[i]);
        finish(waiters[i]);
    }
}

void PageStack::forget(QWidget* page)
{
    // A page deleted while in the stack counts as closed.
    finish(m_waiters.take(page));
}

} // namespace quirrel

#include "navigation.moc"
