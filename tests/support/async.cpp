#include "support/async.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <stdexcept>
#include <string>

namespace quirrel::test {

bool detail::runUntil(const bool& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // Work that is due runs at once; only an idle loop waits, and the tick bounds that wait, so a
    // condition that changes without an event of ours (another thread, a child process) is seen.
    QTimer tick;
    tick.start(5);
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

TurnCounter::TurnCounter(std::function<bool()> condition) : m_condition(std::move(condition))
{
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        ++turns;
        held += m_condition() ? 1 : 0;
    });
    m_timer.start();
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

ProcessorTime::ProcessorTime() : m_cpu(std::clock()), m_wall(std::chrono::steady_clock::now()) {}

double ProcessorTime::seconds() const
{
    return static_cast<double>(std::clock() - m_cpu) / CLOCKS_PER_SEC;
}

double ProcessorTime::wallSeconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_wall).count();
}

ShortTimings::ShortTimings() : m_saved(timing())
{
    Durations& d = timing();
    // Time-outs stay long enough that a loaded machine never runs one out before an answer that
    // is on its way; a test of silence waits for them.
    d.identify = Millis{1000};
    d.probeIdentify = Millis{1000};
    d.read = Millis{1000};
    d.write = Millis{1000};
    d.erase = Millis{1000};
    d.httpConnect = Millis{2000};
    d.httpTransfer = Millis{2000};
    // What follows an event happens at the next turn of the loop.
    d.minScan = Millis{0};
    d.setupDebounce = Millis{0};
    d.afterFirstFrame = Millis{0};
    // The MIDI backend's re-list follows a real JACK server, which runs in real time.
    d.midiRelist = Millis{50};
    d.midiRetry = Millis{50};
    // Periods and notices never run out on their own: a test that needs one fires its timer.
    d.portPoll = heldPeriod;
    d.pagePoll = heldPeriod;
    d.sectionAhead = heldPeriod;
    d.notice = heldPeriod;
    d.comboRefusalNotice = heldPeriod;
}

ShortTimings::~ShortTimings()
{
    timing() = m_saved;
}

} // namespace quirrel::test
