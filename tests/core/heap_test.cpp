// The game's programs restart themselves once with glibc's per-thread caches off, keeping any
// other setting and leaving a choice already made alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/heap.h"

namespace {

// Runs the probe with GLIBC_TUNABLES set to `tunables` (unset when null); its one line of output.
std::string tunables_seen(const char* tunables) {
    std::string command = tunables ? "env GLIBC_TUNABLES='" + std::string(tunables) + "' "
                                   : std::string("env -u GLIBC_TUNABLES ");
    command += std::string("'") + HEAP_PROBE + "'";
    FILE* out = popen(command.c_str(), "r");
    if (!out) return "(cannot run the probe)";
    char line[512] = {};
    const bool got = std::fgets(line, sizeof line, out) != nullptr;
    const int status = pclose(out);
    if (!got || status != 0) return "(the probe failed)";
    std::string s = line;
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

TEST(Heap, RestartsOnceWithThreadCachesOff) {
    if (!platform::heap_configurable()) GTEST_SKIP() << "not glibc's allocator in this build";
    struct Case {
        const char* given;
        const char* seen;
    };
    for (const Case& c : {
             Case{nullptr, "glibc.malloc.tcache_count=0"},
             Case{"", "glibc.malloc.tcache_count=0"},
             Case{"glibc.malloc.arena_max=4",
                  "glibc.malloc.arena_max=4:glibc.malloc.tcache_count=0"},
             Case{"glibc.malloc.tcache_count=3", "glibc.malloc.tcache_count=3"},
         }) {
        EXPECT_EQ(tunables_seen(c.given), c.seen) << (c.given ? c.given : "(unset)");
    }
}

}  // namespace
