#pragma once

#include <coroutine>
#include <optional>
#include <utility>

namespace quirrel {

// One coroutine's wait for a value that its owner delivers once. Unlike a wait for a Qt signal,
// the owner can always end it, on destruction too, so no coroutine frame is left suspended for
// ever. Lives in the waiting frame or in the owner; the owner forgets it before resuming it.
template <typename T>
class Resumable {
public:
    Resumable() = default;
    Resumable(const Resumable&) = delete;
    Resumable& operator=(const Resumable&) = delete;

    auto operator co_await() noexcept
    {
        struct Awaiter {
            Resumable& wait;
            bool await_ready() const noexcept { return wait.m_value.has_value(); }
            void await_suspend(std::coroutine_handle<> waiting) noexcept { wait.m_waiting = waiting; }
            T await_resume() { return std::move(*wait.m_value); }
        };
        return Awaiter{*this};
    }

    // Delivers the value and resumes the waiting coroutine inside this call; a wait that has
    // not begun yet completes at once. Only the first value counts.
    void resume(T value)
    {
        if (m_value)
            return;
        m_value.emplace(std::move(value));
        if (auto waiting = std::exchange(m_waiting, {}))
            waiting.resume();
    }

private:
    std::optional<T> m_value;
    std::coroutine_handle<> m_waiting;
};

} // namespace quirrel
