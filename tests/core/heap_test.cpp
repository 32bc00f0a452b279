// What the heap must do for the game: a doll's rasters, made on many threads and freed together
// on another, give their pages back, and the count of live blocks follows them.
#include <gtest/gtest.h>
#include <unistd.h>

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

TEST(Heap, RastersFreedTogetherGiveTheirPagesBack) {
    if (!platform::heap_in_use_mib()) GTEST_SKIP() << "a sanitizer's heap, which keeps no count";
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
    platform::release_free_memory();
    EXPECT_LT(resident_mib() - resident_before, 5.0);
    EXPECT_LT(*platform::heap_in_use_mib() - heap_before, 1.0);
}

}  // namespace
