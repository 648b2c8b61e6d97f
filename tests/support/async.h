#pragma once

#include "core/timing.h"

#include <QCoroTask>
#include <QTimer>
#include <chrono>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace quirrel::test {

namespace detail {
template <typename T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// How a task ended; shared with the task, which may outlive a wait that gave up on it.
template <typename T>
struct Outcome {
    std::optional<Stored<T>> result;
    std::exception_ptr error;
    bool done = false;
};

template <typename T>
QCoro::Task<void> runToEnd(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome->result.emplace(co_await std::move(task));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

// Runs the event loop until done or the bound has passed; true when done.
bool runUntil(const bool& done, int timeoutMs);
} // namespace detail

// A bound for waits on something that is bound to happen: generous, as a loaded machine is slow.
constexpr int generousWaitMs = 30000;

// Thrown by await() for a task that has not ended within generousWaitMs: a fault that leaves a
// task waiting fails its test instead of hanging it.
struct AwaitTimedOut : std::runtime_error {
    AwaitTimedOut() : std::runtime_error("the awaited task did not end within the bound") {}
};

// Runs the event loop until the task has finished and gives its result; rethrows its exception.
template <typename T>
T await(QCoro::Task<T>&& task)
{
    auto outcome = std::make_shared<detail::Outcome<T>>();
    detail::runToEnd<T>(std::move(task), outcome);
    if (!detail::runUntil(outcome->done, generousWaitMs))
        throw AwaitTimedOut();
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->result);
}

// Runs the event loop until the condition holds (returning at once) or the bound has passed;
// true when it held.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = generousWaitMs);

// Counts the turns of the event loop (not time) from its making, and those on which a condition
// holds.
class TurnCounter {
public:
    explicit TurnCounter(std::function<bool()> condition);
    void stop() { m_timer.stop(); }

    int turns = 0;
    int held = 0;

private:
    std::function<bool()> m_condition;
    QTimer m_timer;
};

// Delivers the deferred deletes (deleteLater) that are due, as the application's event loop does
// when control returns to it.
void deliverDeferredDeletes();

// Runs what is already due, as a few turns of the application's event loop would: posted events,
// queued calls, deferred deletes and what they post in turn. Waits for no timer.
void drainEvents();

// Fires the timer now, as if its period had run out (a single-shot timer stops, as it would).
void fire(QTimer& timer);

// The owner's timer of that object name; fails the test when there is none.
QTimer& timerOf(const QObject& owner, const char* name);

// Runs the event loop for about this long. Only for peers that run in real time (a JACK server);
// never to prove that nothing happened within a period: drive the period instead.
void spin(int ms);

// The processor time the process used since construction, beside the wall time: a wait that
// sleeps uses next to none of it.
class ProcessorTime {
public:
    ProcessorTime();
    double seconds() const;
    double wallSeconds() const;

private:
    std::clock_t m_cpu;
    std::chrono::steady_clock::time_point m_wall;
};

// A period no test outlives: its timer runs only when the test fires it.
constexpr Millis heldPeriod = std::chrono::hours{24};

// Shortens the time-outs of the program and holds its periods for the lifetime of the object,
// and restores them.
class ShortTimings {
public:
    ShortTimings();
    ~ShortTimings();
    ShortTimings(const ShortTimings&) = delete;
    ShortTimings& operator=(const ShortTimings&) = delete;

private:
    Durations m_saved;
};

} // namespace quirrel::test
