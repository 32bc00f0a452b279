/*
 * Returns unused heap pages to the system and reports heap use through jemalloc's control calls;
 * built without jemalloc, the releases do nothing and the figure is absent. A release runs either
 * at once on the calling thread or on one background thread woken through a shared flag.
 */
#include "platform/heap.h"

#if DOLLHOUSE_JEMALLOC
#include <jemalloc/jemalloc.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#endif

namespace platform {

#if DOLLHOUSE_JEMALLOC

// Two levels, so that the argument is expanded to its value before # turns it into text.
#define DOLLHOUSE_STRINGIFY_(x) #x
#define DOLLHOUSE_STRINGIFY(x) DOLLHOUSE_STRINGIFY_(x)

void release_free_memory() {
    mallctl("arena." DOLLHOUSE_STRINGIFY(MALLCTL_ARENAS_ALL) ".purge", nullptr, nullptr, nullptr,
            0);
}

void release_free_memory_soon() {
    // Never destroyed: the thread may still wait on it while the program ends.
    struct Releaser {
        std::mutex mutex;
        std::condition_variable asked;
        bool pending = false;
    };
    static Releaser* const releaser = [] {
        auto* r = new Releaser;
        std::thread([r] {
            for (;;) {
                std::unique_lock lock(r->mutex);
                r->asked.wait(lock, [r] { return r->pending; });
                // Cleared before the purge, so a request made during it causes another round,
                // while requests made before it merge into one. Unlocking first keeps callers from
                // waiting for the purge.
                r->pending = false;
                lock.unlock();
                release_free_memory();
            }
        }).detach();
        return r;
    }();
    {
        std::lock_guard lock(releaser->mutex);
        releaser->pending = true;
    }
    releaser->asked.notify_one();
}

std::optional<double> heap_in_use_mib() {
    // jemalloc's statistics are a snapshot taken when the epoch advances.
    uint64_t epoch = 1;
    size_t size = sizeof epoch;
    mallctl("epoch", &epoch, &size, &epoch, size);
    size_t allocated = 0;
    size = sizeof allocated;
    if (mallctl("stats.allocated", &allocated, &size, nullptr, 0) != 0) return std::nullopt;
    return double(allocated) / (1024.0 * 1024.0);
}

#else

void release_free_memory() {}

void release_free_memory_soon() {}

std::optional<double> heap_in_use_mib() {
    return std::nullopt;
}

#endif

}  // namespace platform
