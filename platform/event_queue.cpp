/*
 * Guards the deque and the wake callback with one mutex, released before an event or the callback
 * runs, so either can post again.
 */
#include "platform/event_queue.h"

namespace platform {

void EventQueue::post(Event e) {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(e));
        // A copy, so set_wake can replace wake_ during the call below.
        wake = wake_;
    }
    cv_.notify_all();
    if (wake) wake();
}

void EventQueue::set_wake(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

size_t EventQueue::run_pending() {
    size_t ran = 0;
    for (;;) {
        Event e;
        {
            std::lock_guard lock(mutex_);
            if (events_.empty()) return ran;
            e = std::move(events_.front());
            events_.pop_front();
        }
        e();
        ++ran;
    }
}

void EventQueue::wait_for_event() {
    std::unique_lock lock(mutex_);
    // Returns at once if an event is already queued; a spurious wakeup goes back to waiting.
    cv_.wait(lock, [&] { return !events_.empty(); });
}

bool EventQueue::empty() const {
    std::lock_guard lock(mutex_);
    return events_.empty();
}

}  // namespace platform
