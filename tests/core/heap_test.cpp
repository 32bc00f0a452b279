// What the heap must do for the game: a doll's rasters, made on many threads and freed together
// on another, give their pages back, and the count of live blocks follows them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "platform/heap.h"

namespace {

double resident_mib() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A doll's worth of rasters made on many threads; freed together on this one by `give_back`,
// after which resident memory is back where it started.
void check_rasters_freed_together(void (*give_back)()) {
    constexpr int kThreads = 16, kBlocksEach = 4;
    constexpr size_t kBlock = 3 << 20;  // a raster of about 1000 x 800 pixels
    platform::release_free_memory();
    const double resident_before = resident_mib();
    const double heap_before = *platform::heap_in_use_mib();

    std::vector<std::unique_ptr<char[]>> blocks(kThreads * kBlocksEach);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&blocks, t] {
            for (int b = 0; b < kBlocksEach; ++b) {
                auto& block = blocks[t * kBlocksEach + b];
                block.reset(new char[kBlock]);
                std::memset(block.get(), t + 1, kBlock);  // touched, so resident
            }
        });
    }
    for (auto& t : threads) t.join();
    const double resident_full = resident_mib();
    EXPECT_GT(resident_full - resident_before, 150.0);
    EXPECT_GT(*platform::heap_in_use_mib() - heap_before, 150.0);

    blocks.clear();
    give_back();
    EXPECT_LT(resident_mib() - resident_before, 5.0);
    EXPECT_LT(*platform::heap_in_use_mib() - heap_before, 1.0);
}

TEST(Heap, RastersFreedTogetherGiveTheirPagesBack) {
    if (!platform::heap_in_use_mib()) GTEST_SKIP() << "a sanitizer's heap, which keeps no count";
    check_rasters_freed_together(platform::release_free_memory);
}

// Asked for on the heap's own thread, with nothing allocated meanwhile: on its own the heap would
// keep those pages resident, as an idle game's window did after a doll switch.
TEST(Heap, PagesGoBackSoonWithoutFurtherAllocations) {
    if (!platform::heap_in_use_mib()) GTEST_SKIP() << "a sanitizer's heap, which keeps no count";
    check_rasters_freed_together([] {
        const double full = resident_mib();
        platform::release_free_memory_soon();
        platform::release_free_memory_soon();  // asks while one may be under way: served too
        // Far within jemalloc's own ten seconds; the check is that the pages go, not how fast.
        for (int i = 0; i < 50 && resident_mib() > full - 150.0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
}

}  // namespace
