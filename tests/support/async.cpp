#include "support/async.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <stdexcept>
#include <string>

namespace quirrel::test {

void detail::runUntil(const bool& done)
{
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

void deliverDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void drainEvents()
{
    // Each round may post the next step (a completion resumes a coroutine that posts again).
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents();
        deliverDeferredDeletes();
    }
}

void fire(QTimer& timer)
{
    if (timer.isSingleShot())
        timer.stop();
    // timeout() is a private signal: emitted through the meta-object, as QTimer itself does.
    QMetaObject::invokeMethod(&timer, "timeout");
}

QTimer& timerOf(const QObject& owner, const char* name)
{
    auto* timer = owner.findChild<QTimer*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    if (!timer)
        throw std::logic_error(std::string("no timer named ") + name);
    return *timer;
}

void spin(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

ShortTimings::ShortTimings() : m_saved(timing())
{
    Durations& d = timing();
    // Time-outs stay long enough that a loaded machine never runs one out before an answer that
    // is on its way; a test of silence waits for them. Periods are short so that what follows
    // them happens soon; a test that checks that nothing happens drives the period instead.
    d.identify = Millis{1000};
    d.probeIdentify = Millis{1000};
    d.read = Millis{1000};
    d.write = Millis{1000};
    d.erase = Millis{1000};
    d.httpConnect = Millis{2000};
    d.httpTransfer = Millis{2000};
    d.minScan = Millis{40};
    d.portPoll = Millis{60};
    d.midiRelist = Millis{50};
    d.midiRetry = Millis{50};
    d.setupDebounce = Millis{30};
    d.pagePoll = Millis{50};
}

ShortTimings::~ShortTimings()
{
    timing() = m_saved;
}

} // namespace quirrel::test
