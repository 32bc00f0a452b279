#pragma once
// The event thread's queue. Worker threads post completions; the event thread runs them in order,
// each to completion, between taps. Handlers never wait and nothing in the game is locked: this
// queue is the one place where threads meet.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace platform {

class EventQueue {
  public:
    using Event = std::function<void()>;

    // Any thread. The wake callback (if set) lets a sleeping event loop know that work arrived.
    void post(Event e);
    void set_wake(std::function<void()> wake);

    // Event thread: runs every event queued so far, including those they post themselves.
    // Returns how many ran.
    size_t run_pending();
    // Blocks until at least one event is queued (used by headless tools when waiting for loads).
    void wait_for_event();
    bool empty() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Event> events_;
    std::function<void()> wake_;
};

}  // namespace platform
