#include "support/async.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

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
    d.identify = Millis{150};
    d.probeIdentify = Millis{100};
    d.read = Millis{150};
    d.write = Millis{150};
    d.erase = Millis{150};
    d.minScan = Millis{40};
    d.portPoll = Millis{60};
    d.midiRelist = Millis{50};
    d.midiRetry = Millis{50};
    d.setupDebounce = Millis{30};
    d.pagePoll = Millis{50};
    d.httpConnect = Millis{500};
    d.httpTransfer = Millis{300};
}

ShortTimings::~ShortTimings()
{
    timing() = m_saved;
}

} // namespace quirrel::test
