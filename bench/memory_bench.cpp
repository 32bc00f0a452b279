// Resident memory of the whole game (menu, one doll screen, rasters, tinted copies, the frame):
// with one doll at scale 1, after zooming to 4, and across doll switches. bench/run starts each
// in a process of its own, so no other benchmark's memory is counted. The headless platform's call
// log, which the fixture keeps, grows by a few KiB per doll switch.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "bench/game_fixture.h"
#include "platform/heap.h"

namespace {

// The process's resident and peak resident memory in MiB, from /proc. Freed heap memory is
// handed back first, so the figure is what the game holds, not what the heap keeps in reserve.
struct Memory {
    double resident = 0, peak = 0;
    double heap = 0;  // MiB in live blocks
};

Memory memory_now() {
    platform::release_free_memory();
    std::ifstream status("/proc/self/status");
    Memory m;
    for (std::string line; std::getline(status, line);) {
        auto mib = [&] { return std::stod(line.substr(line.find(':') + 1)) / 1024; };
        if (line.starts_with("VmRSS:")) m.resident = mib();
        if (line.starts_with("VmHWM:")) m.peak = mib();
    }
    m.heap = platform::heap_in_use_mib().value_or(0);
    return m;
}

void report(benchmark::State& state, const Memory& m) {
    state.counters["rss_mib"] = m.resident;
    state.counters["peak_mib"] = m.peak;
    state.counters["heap_mib"] = m.heap;
}

void zoom_in_fully(bench::GameFixture& f) {
    // As a player zooms: each tap drawn, each crisp frame arriving before the next tap.
    for (int i = 0; i < 30; ++i) {
        f.tap("btns/plus");
        f.draw();
        f.game.settle();
        f.draw();
    }
}

// A doll shown, zoomed in three steps and drawn crisp.
void show_zoomed_a_little(bench::GameFixture& f, const std::string& doll) {
    f.switch_to(doll);
    for (int i = 0; i < 3; ++i) f.tap("btns/plus");
    f.draw();
    f.game.settle();
    f.draw();
}

void BM_MemoryOneDoll(benchmark::State& state) {
    for (auto _ : state) {
        bench::GameFixture f;
        f.switch_to("doll1");
        report(state, memory_now());
    }
}
BENCHMARK(BM_MemoryOneDoll)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MemoryZoomedTo4(benchmark::State& state) {
    for (auto _ : state) {
        bench::GameFixture f;
        f.switch_to("doll1");
        zoom_in_fully(f);
        report(state, memory_now());
    }
}
BENCHMARK(BM_MemoryZoomedTo4)->Iterations(1)->Unit(benchmark::kMillisecond);

// Rounds of the twelve dolls, each zoomed in a little and drawn crisp. Growth is judged on the
// heap in use: after round 1 against after the last round, 48 switches later.
void BM_MemoryDollSwitches(benchmark::State& state) {
    constexpr int kRounds = 5;
    for (auto _ : state) {
        bench::GameFixture f;
        double heap_after_first = 0;
        for (int round = 0; round < kRounds; ++round) {
            for (int doll = 1; doll <= 12; ++doll) {
                f.switch_to("doll" + std::to_string(doll));
                for (int i = 0; i < 3; ++i) f.tap("btns/plus");
                f.draw();
                f.game.settle();
                f.draw();
            }
            f.switch_to("doll1");
            const Memory m = memory_now();
            if (round == 0) heap_after_first = m.heap;
        }
        const Memory last = memory_now();
        report(state, last);
        state.counters["heap_growth_mib"] = last.heap - heap_after_first;
    }
}
BENCHMARK(BM_MemoryDollSwitches)->Iterations(1)->Unit(benchmark::kMillisecond);

// Resident memory with N dolls kept (and room for all of them), or with dolls 0 all twelve
// visited under the game's own budget: each shown once, zoomed in a little and drawn crisp, then
// doll 1 shown again. How the kept packages grow with the number of dolls and the window's scale.
void BM_MemoryKept(benchmark::State& state) {
    const size_t dolls = size_t(state.range(0));
    const double scale = double(state.range(1));
    const platform::KeptPackages::Budget budget =
        dolls == 0 ? platform::kKeptPackagesBudget
                   : platform::KeptPackages::Budget{dolls, size_t(1) << 40};
    for (auto _ : state) {
        bench::GameFixture f(budget, scale);
        for (size_t doll = 1; doll <= (dolls == 0 ? 12 : dolls); ++doll) {
            show_zoomed_a_little(f, "doll" + std::to_string(doll));
        }
        f.switch_to("doll1");
        f.game.settle();
        f.draw();
        report(state, memory_now());
        state.counters["kept_mib"] = double(f.game.kept->kept_bytes()) / (1 << 20);
        state.counters["kept_dolls"] = double(f.game.kept->kept());
    }
}
BENCHMARK(BM_MemoryKept)
    ->ArgNames({"dolls", "scale"})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({4, 1})
    ->Args({8, 1})
    ->Args({12, 1})
    ->Args({1, 2})
    ->Args({2, 2})
    ->Args({12, 2})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
