#pragma once

#include "core/timing.h"

#include <functional>
#include <memory>

namespace quirrel {

// Runs the JACK client's calls that wait for the server's answer on a thread of their own, one
// after the other in the order given, so a stalled server never holds the UI thread beyond a
// bound. The thread outlives the object until it has run what was given to it: a call stuck in a
// stalled server ends when the server answers again or goes.
class JackCallWorker {
public:
    JackCallWorker();
    // Lets the thread run what is queued and end; never waits for it.
    ~JackCallWorker();
    JackCallWorker(const JackCallWorker&) = delete;
    JackCallWorker& operator=(const JackCallWorker&) = delete;

    // Runs the call and waits for it up to the bound. False when it did not end within it, and
    // at once, without running it, while an earlier such call has not ended. A late call still
    // runs to its end, and undo runs on the worker right after it: nobody waited for its result.
    bool call(std::function<void()> call, Millis bound, std::function<void()> undo = {});
    // Queues the call; nobody waits for it.
    void post(std::function<void()> call);
    // Waits up to the bound for everything queued so far; true when it has all run.
    bool drain(Millis bound);

    // A call outlived its bound and has not ended yet.
    bool stuck() const;

private:
    struct Queue;
    std::shared_ptr<Queue> m_queue;
};

} // namespace quirrel
