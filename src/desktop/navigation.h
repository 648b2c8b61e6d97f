#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QStackedWidget>

namespace quirrel {

// A page that may be rewriting what its device stores, which stopped half-way leaves the device
// part written.
class DeviceRewriter {
public:
    virtual bool rewritingDevice() const = 0;

protected:
    ~DeviceRewriter() = default;
};

// The pages of the window, one over the other; only the top one shows. The first page (the home
// page) is added with addWidget and stays; the others come and go with push and pop.
class PageStack : public QStackedWidget {
    Q_OBJECT
public:
    // How a pushed page's wait ended.
    enum class Outcome {
        pageClosed,  // pop, popToFirst, or the page was deleted: the window goes on
        stackClosed, // the stack is being destroyed: the caller must touch nothing of the window
    };

    explicit PageStack(QWidget* parent = nullptr);
    ~PageStack() override; // resumes every waiting push with stackClosed

    // The nearest PageStack above the widget, or null.
    static PageStack* of(QWidget* widget);

    // Takes ownership of the page and shows it over the current one. Completes with pageClosed on
    // the turn of the event loop after the page has been closed (pop, popToFirst, or the page was
    // deleted), or with stackClosed at once when the stack itself is destroyed first.
    QCoro::Task<Outcome> push(QWidget* page);

    // Closes the page and every page above it; they are deleted later, which is where a page
    // releases its device connection. The first page and pages not in the stack are ignored.
    void pop(QWidget* page);

    // Closes every page above the first.
    void popToFirst();

    int depth() const { return count(); }

    // Whether a page in the stack is rewriting what its device stores.
    bool rewritingDevice() const;
    // A page tells that its rewrite ended; rewritingEnded follows when no page rewrites now.
    void pageRewriteEnded();

signals:
    // No page rewrites its device any more.
    void rewritingEnded();
    // A pushed page was closed (it is still alive until the next turn of the event loop).
    void pageClosed(QWidget* page);

private:
    class Waiter;

    void closePages(int fromIndex);
    void forget(QWidget* page);
    void finishLater(Waiter* waiter);
    void resumeFinished();

    QHash<QWidget*, Waiter*> m_waiters; // what each push of a page in the stack waits for
    QList<Waiter*> m_finished;          // pages closed; their pushes resume on the next turn
};

} // namespace quirrel
