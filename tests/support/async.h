#pragma once

#include "core/timing.h"

#include <QCoroTask>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <variant>

namespace quirrel::test {

namespace detail {
template <typename T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <typename T>
QCoro::Task<void> runToEnd(QCoro::Task<T> task, std::optional<Stored<T>>* result, std::exception_ptr* error,
                           bool* done)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            result->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

void runUntil(const bool& done);
} // namespace detail

// Runs the event loop until the task has finished and gives its result; rethrows its exception.
template <typename T>
T await(QCoro::Task<T>&& task)
{
    std::optional<detail::Stored<T>> result;
    std::exception_ptr error;
    bool done = false;
    detail::runToEnd<T>(std::move(task), &result, &error, &done);
    detail::runUntil(done);
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// Runs the event loop until the condition holds or the time is up; true when it held.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 3000);

// Runs the event loop for about this long.
void spin(int ms);

// Shortens every duration of the program for the lifetime of the object, and restores them.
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
