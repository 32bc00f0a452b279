#pragma once
// Spreading independent pieces of work (one per drawing) over the machine's cores.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

namespace platform::svg {

// Runs work(i) for every i below `count`, on the calling thread and up to one helper thread per
// further core the process may use, and returns when all are done. An exception thrown by a piece
// of work is thrown again here after the others have finished. `max_threads`, if not 0, caps the
// threads used, the calling one included.
void parallel_for(size_t count, const std::function<void(size_t)>& work, size_t max_threads = 0);

// While a scope lives, parallel_for calls on its thread (and the pieces they hand to helpers)
// start no more pieces once the flag is set: a load given up at its deadline stops drawing its
// other runs as soon as the ones being drawn are done, since librsvg cannot stop one.
class CancelScope {
  public:
    explicit CancelScope(std::shared_ptr<const std::atomic<bool>> flag);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

  private:
    std::shared_ptr<const std::atomic<bool>> outer_;
};

// Whether the calling thread's work has been given up (see CancelScope).
bool cancelled();

// The cores this process may run on: fewer than the machine's when it is pinned to some (taskset,
// a container's cpuset), where a thread per hardware thread would only make them take turns.
unsigned usable_cores();

// Names the calling thread (at most 15 characters), as profilers and `top -H` show it.
void name_this_thread(const char* name);

}  // namespace platform::svg
