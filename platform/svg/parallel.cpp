#include "platform/svg/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace platform::svg {
namespace {

// The flag of the work the calling thread does, if it can be given up.
thread_local std::shared_ptr<const std::atomic<bool>> t_cancel;

// Helper threads that live as long as the program. Starting fresh threads for every package left
// each one a malloc arena of its own, so resident memory kept climbing across doll switches;
// long-lived threads reuse theirs. The pool is never destroyed and its threads never joined: a
// helper stuck in librsvg (which cannot be stopped) must not hold the program at exit. A stuck
// helper only leaves the others, and the callers themselves, to do the work.
class Pool {
  public:
    static Pool& instance() {
        static Pool* pool = new Pool(usable_cores() - 1);
        return *pool;
    }

    size_t size() const { return threads_; }

    void submit(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
    }

  private:
    explicit Pool(size_t n) {
        for (size_t i = 0; i < n; ++i) {
            try {
                std::thread([this] { serve(); }).detach();
                ++threads_;
            } catch (const std::system_error&) {
                break;  // fewer helpers: callers do more of the work themselves
            }
        }
    }

    void serve() {
        name_this_thread("dollhouse-draw");
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return !tasks_.empty(); });
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    size_t threads_ = 0;
};

// One parallel_for call. Helpers that start after the caller has finished the work touch nothing
// of it; the caller waits only for helpers that did start.
struct Batch {
    const std::function<void(size_t)>* work;
    size_t count;
    std::shared_ptr<const std::atomic<bool>> cancel;  // the caller's, if any
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable idle;
    size_t active = 0;
    bool closed = false;
    std::exception_ptr failure;

    void run() {
        for (size_t i; (i = next++) < count;) {
            if (cancel && *cancel) break;
            try {
                (*work)(i);
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!failure) failure = std::current_exception();
            }
        }
    }
};

}  // namespace

void parallel_for(size_t count, const std::function<void(size_t)>& work, size_t max_threads) {
    auto batch = std::make_shared<Batch>();
    batch->work = &work;
    batch->count = count;
    batch->cancel = t_cancel;

    // A few pieces per thread at least, so that handing work over is worth its cost.
    constexpr size_t kPiecesPerThread = 4;
    Pool& pool = Pool::instance();
    size_t threads = std::min(pool.size() + 1, (count + kPiecesPerThread - 1) / kPiecesPerThread);
    if (max_threads > 0) threads = std::min(threads, max_threads);
    for (size_t t = 1; t < threads; ++t) {
        pool.submit([batch] {
            {
                std::lock_guard lock(batch->mutex);
                if (batch->closed) return;
                ++batch->active;
            }
            const CancelScope scope(batch->cancel);  // for the work's own parallel_for calls
            batch->run();
            std::lock_guard lock(batch->mutex);
            if (--batch->active == 0) batch->idle.notify_all();
        });
    }
    batch->run();
    std::unique_lock lock(batch->mutex);
    batch->closed = true;
    batch->idle.wait(lock, [&] { return batch->active == 0; });
    if (batch->failure) std::rethrow_exception(batch->failure);
}

CancelScope::CancelScope(std::shared_ptr<const std::atomic<bool>> flag)
    : outer_(std::exchange(t_cancel, std::move(flag))) {}

CancelScope::~CancelScope() {
    t_cancel = std::move(outer_);
}

bool cancelled() {
    return t_cancel && *t_cancel;
}

unsigned usable_cores() {
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        cores = std::clamp(unsigned(CPU_COUNT(&set)), 1u, cores);
    }
#endif
    return cores;
}

void name_this_thread(const char* name) {
#if defined(__linux__)
    pthread_setname_np(pthread_self(), name);
#else
    (void)name;
#endif
}

}  // namespace platform::svg
