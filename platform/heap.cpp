#include "platform/heap.h"

#include <cstdlib>  // defines __GLIBC__ on glibc
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

#if defined(__GLIBC__)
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

void configure_heap(char** argv) {
#if defined(__GLIBC__)
    if (argv && argv[0]) restart_without_thread_caches(argv);
    constexpr int kMappedBytes = 2 << 20;
    mallopt(M_MMAP_THRESHOLD, kMappedBytes);
#else
    (void)argv;
#endif
}

}  // namespace platform
