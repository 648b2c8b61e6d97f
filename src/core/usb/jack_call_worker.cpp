#include "core/usb/jack_call_worker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace quirrel {

struct JackCallWorker::Queue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> calls;
    bool ending = false;
    bool stuck = false;       // a waited call outlived its bound and runs on
    unsigned long long ran = 0;    // calls taken and ended
    unsigned long long posted = 0; // calls ever queued

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return ending || !calls.empty(); });
            if (calls.empty())
                return;
            std::function<void()> next = std::move(calls.front());
            calls.pop_front();
            lock.unlock();
            next();
            next = nullptr; // what it holds goes outside the lock too
            lock.lock();
            ++ran;
            changed.notify_all();
        }
    }

    unsigned long long queue(std::function<void()> call)
    {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
        changed.notify_all();
        return ++posted;
    }
};

namespace {

// One waited call's fate, under the queue's mutex.
struct Waited {
    bool done = false;
    bool late = false; // its waiter gave up
};

} // namespace

JackCallWorker::JackCallWorker() : m_queue(std::make_shared<Queue>())
{
    // The thread holds the queue as long as it runs; so this object may go while a call is stuck.
    std::thread([queue = m_queue] { queue->run(); }).detach();
}

JackCallWorker::~JackCallWorker()
{
    std::lock_guard lock(m_queue->mutex);
    m_queue->ending = true;
    m_queue->changed.notify_all();
}

bool JackCallWorker::call(std::function<void()> call, Millis bound, std::function<void()> undo)
{
    Queue& queue = *m_queue;
    auto waited = std::make_shared<Waited>();
    {
        std::lock_guard lock(queue.mutex);
        if (queue.stuck)
            return false;
    }
    queue.queue([&queue, waited, call = std::move(call), undo = std::move(undo)] {
        call();
        bool late = false;
        {
            std::lock_guard lock(queue.mutex);
            waited->done = true;
            late = waited->late;
            if (late)
                queue.stuck = false;
            queue.changed.notify_all();
        }
        if (late && undo)
            undo();
    });
    std::unique_lock lock(queue.mutex);
    if (queue.changed.wait_for(lock, bound, [&] { return waited->done; }))
        return true;
    waited->late = true;
    queue.stuck = true;
    return false;
}

void JackCallWorker::post(std::function<void()> call)
{
    m_queue->queue(std::move(call));
}

bool JackCallWorker::drain(Millis bound)
{
    Queue& queue = *m_queue;
    std::unique_lock lock(queue.mutex);
    const unsigned long long upTo = queue.posted;
    return queue.changed.wait_for(lock, bound, [&] { return queue.ran >= upTo; });
}

bool JackCallWorker::stuck() const
{
    std::lock_guard lock(m_queue->mutex);
    return m_queue->stuck;
}

} // namespace quirrel
