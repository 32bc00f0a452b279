#include "platform/heap.h"

#include <cstdlib>  // defines __GLIBC__ on glibc
#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)  // GCC
#define DOLLHOUSE_OWN_ALLOCATOR 1
#elif defined(__has_feature)  // clang
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define DOLLHOUSE_OWN_ALLOCATOR 1
#endif
#endif

#if defined(__GLIBC__) && !defined(DOLLHOUSE_OWN_ALLOCATOR)
#define DOLLHOUSE_GLIBC_HEAP 1
#include <malloc.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

#if DOLLHOUSE_GLIBC_HEAP
constexpr const char* kTunables = "GLIBC_TUNABLES";
constexpr const char* kNoThreadCaches = "glibc.malloc.tcache_count=0";

// Starts this program again with the per-thread caches off; returns only if it cannot.
void restart_without_thread_caches(char** argv) {
    const char* set = std::getenv(kTunables);
    const std::string tunables = set ? set : "";
    if (tunables.find("glibc.malloc.tcache_count=") != std::string::npos) return;  // decided
    const std::string wanted =
        tunables.empty() ? kNoThreadCaches : tunables + ":" + kNoThreadCaches;
    if (setenv(kTunables, wanted.c_str(), 1) != 0) return;
    execv("/proc/self/exe", argv);
    // Still here: go on as we are, with the environment as it was.
    if (set) {
        setenv(kTunables, set, 1);
    } else {
        unsetenv(kTunables);
    }
}
#endif

}  // namespace

bool heap_configurable() {
#if DOLLHOUSE_GLIBC_HEAP
    return true;
#else
    return false;
#endif
}

void configure_heap(char** argv) {
#if DOLLHOUSE_GLIBC_HEAP
    if (argv && argv[0]) restart_without_thread_caches(argv);
    constexpr int kMappedBytes = 2 << 20;
    mallopt(M_MMAP_THRESHOLD, kMappedBytes);
#else
    (void)argv;
#endif
}

}  // namespace platform
