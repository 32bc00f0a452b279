// The game's own costs on the real menu and doll art, each beside a reference measured in the same
// run: recomposing the screen against plain pixman source-over of the same layers, a tap that
// changes one item, a zoom tap and its crisp frame, a picture export against drawing plus
// TurboJPEG alone, and doll switches, first visits and revisits (their references come from
// reference_bench, a process of its own). bench/run prints the table; docs/performance.md
// explains it.

#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/game_fixture.h"
#include "bench/reference_compose.h"

namespace {

constexpr const char* kDoll = "doll1";

bench::GameFixture& doll_screen() {
    static bench::GameFixture* fixture = [] {
        auto* f = new bench::GameFixture;  // lives as long as the process
        f->switch_to(kDoll);
        return f;
    }();
    return *fixture;
}

// --- a whole frame ---

void BM_Recompose(benchmark::State& state) {
    auto& f = doll_screen();
    platform::Bitmap frame(f.game.frame.width, f.game.frame.height);
    f.game.renderer->compose(frame, 1.0, platform::kOpaqueWhite);
    for (auto _ : state) {
        f.game.renderer->compose(frame, 1.0, platform::kOpaqueWhite);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    state.counters["layers"] = double(f.game.renderer->layers(1.0).size());
}
BENCHMARK(BM_Recompose)->Unit(benchmark::kMillisecond);

void BM_RecomposeReference(benchmark::State& state) {
    auto& f = doll_screen();
    bench::ReferenceCompose reference(*f.game.renderer);
    platform::Bitmap frame(f.game.frame.width, f.game.frame.height);
    for (auto _ : state) {
        reference.compose(frame);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}
BENCHMARK(BM_RecomposeReference)->Unit(benchmark::kMillisecond);

// A full frame in a window of twice the stage's size each way, from rasters made for it: how a
// frame grows with the window.
void BM_RecomposeLargeWindow(benchmark::State& state) {
    auto& f = doll_screen();
    platform::Bitmap frame(f.game.frame.width * 2, f.game.frame.height * 2);
    f.game.renderer->compose(frame, 2.0, platform::kOpaqueWhite);
    for (auto _ : state) {
        f.game.renderer->compose(frame, 2.0, platform::kOpaqueWhite);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}
BENCHMARK(BM_RecomposeLargeWindow)->Unit(benchmark::kMillisecond);

// --- taps that change one item, each with its next frame (handler, new rasters or tinted copies,
// the changed rectangle redrawn). Rounds alternate two taps that undo each other, so the scene
// never drifts ---

struct TapPair {
    const char* name;
    std::vector<const char*> setup;  // run once, untimed
    const char* first;
    const char* second;
};

const TapPair kTapPairs[] = {
    {"wear_take_off", {"btns/dress_1"}, "brder/dress_1_4", "body/tops/dress_4"},
    {"swatch", {"btns/dress_1", "brder/dress_1_4"}, "brder/c_17", "brder/c_30"},
    {"category", {}, "btns/dress_1", "btns/dress_2"},
};

void BM_Tap(benchmark::State& state, const TapPair& pair) {
    auto& f = doll_screen();
    f.switch_to(kDoll);
    for (const char* path : pair.setup) f.tap(path);
    f.draw();
    f.tap(pair.first);
    if (f.draw().empty()) state.SkipWithError("the tap changed nothing on the screen");
    bool first = false;
    for (auto _ : state) {
        f.tap(first ? pair.first : pair.second);
        f.draw();
        first = !first;
    }
}

// --- the mark on a toolbar button under the pointer, on and off, each with its frame; beside the
// same button moved by a stage unit and back: a plain changed-rectangle redraw of that area ---

void BM_HoverMark(benchmark::State& state, bool mark) {
    auto& f = doll_screen();
    f.switch_to(kDoll);
    f.draw();
    platform::Node& button = f.game.node("btns/dress_1");
    const double x = button.x();
    bool on = false;
    for (auto _ : state) {
        on = !on;
        if (mark) {
            f.game.renderer->set_emphasis(
                &button, on ? platform::Emphasis::hover : platform::Emphasis::none);
        } else {
            button.set_x(on ? x + 1 : x);
        }
        if (f.draw().empty()) state.SkipWithError("the frame did not change");
    }
    f.game.renderer->set_emphasis(nullptr, platform::Emphasis::none);
    button.set_x(x);
}
BENCHMARK_CAPTURE(BM_HoverMark, mark, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HoverMark, move, false)->Unit(benchmark::kMillisecond);

// --- zoom: the frame after a zoom-in tap (the old rasters, scaled) and the crisp frame once the
// workers have rasterised the art at the new scale. Every round starts from a fresh screen
// zoomed to one step below, its rasters made, so the new scale is never in a cache ---

void BM_Zoom(benchmark::State& state, bool until_crisp) {
    auto& f = doll_screen();
    const int steps = int(state.range(0));  // taps from scale 1 to one step below the target
    for (auto _ : state) {
        state.PauseTiming();
        f.switch_to(kDoll);
        for (int i = 0; i < steps; ++i) f.tap("btns/plus");
        f.draw();
        f.game.settle();
        f.draw();
        state.ResumeTiming();
        f.tap("btns/plus");
        f.draw();
        if (until_crisp) {
            f.game.packages->wait_idle();
            f.game.events.run_pending();
            f.draw();
        }
        benchmark::DoNotOptimize(f.game.frame.pixels.data());
    }
}

// --- picture export with the permission granted: the photo button's handler draws the stage
// into a fresh 900 x 600 bitmap, encodes it and hands the bytes to the save ---

void BM_SavePicture(benchmark::State& state) {
    auto& f = doll_screen();
    f.switch_to(kDoll);
    f.tap("btns/ok");
    f.draw();
    for (auto _ : state) f.tap("btns/photo");
}
BENCHMARK(BM_SavePicture)->Unit(benchmark::kMillisecond);

void BM_SavePictureReference(benchmark::State& state) {
    auto& f = doll_screen();
    f.switch_to(kDoll);
    f.tap("btns/ok");
    f.draw();
    bench::save_picture_reference(state, *f.game.renderer);
}
BENCHMARK(BM_SavePictureReference)->Unit(benchmark::kMillisecond);

// --- doll switch: from the doll button's tap until the new screen's first frame is drawn. A
// first visit reads the package (the game keeping none); a revisit builds the screen from the
// package kept since, between two dolls as a player goes back and forth. The references, librsvg
// drawing the whole package, run in a process of their own (reference_bench) ---

// A first visit as the game makes it, with its kept packages: each round shows, untimed, as many
// other dolls as the game keeps, so that doll 1 is no longer kept, and then times the tap on
// doll 1 until its first frame. The round ends by waiting, untimed, for what goes on after that
// frame (the art not on show yet), as a player's next tap comes later than that; `settled_ms` is
// that wait.
void BM_DollSwitch(benchmark::State& state) {
    static auto* f = new bench::GameFixture;
    double settled = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t doll = 2; doll < 2 + platform::kKeptPackagesBudget.packages; ++doll) {
            f->switch_to("doll" + std::to_string(doll));
        }
        if (f->game.kept->holds(kDoll)) state.SkipWithError("the doll is still kept");
        state.ResumeTiming();
        f->first_frame_of(kDoll);
        state.PauseTiming();
        const auto began = std::chrono::steady_clock::now();
        f->game.settle();
        settled +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began)
                .count();
        state.ResumeTiming();
    }
    state.counters["settled_ms"] = benchmark::Counter(settled, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DollSwitch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DollRevisit(benchmark::State& state) {
    bench::GameFixture f(platform::kKeptPackagesBudget, double(state.range(0)));
    // Both dolls shown once and drawn crisp at the window's scale, as a player would have seen
    // them.
    for (const char* doll : {"doll2", kDoll}) {
        f.switch_to(doll);
        f.game.settle();
        f.draw();
    }
    bool back = true;
    for (auto _ : state) {
        f.first_frame_of(back ? "doll2" : kDoll);
        back = !back;
        state.PauseTiming();
        f.game.settle();
        state.ResumeTiming();
    }
    if (!f.game.kept->holds("doll2")) state.SkipWithError("the dolls were not kept");
}
BENCHMARK(BM_DollRevisit)
    ->ArgName("scale")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    for (const TapPair& pair : kTapPairs) {
        benchmark::RegisterBenchmark((std::string("BM_Tap/") + pair.name).c_str(), BM_Tap, pair)
            ->Unit(benchmark::kMillisecond);
    }
    // 29 taps reach 3.9, so the timed tap reaches 4; none reach 1.1.
    for (bool crisp : {false, true}) {
        benchmark::RegisterBenchmark(crisp ? "BM_ZoomCrisp" : "BM_ZoomNextFrame", BM_Zoom, crisp)
            ->Arg(0)
            ->Arg(29)
            ->ArgName("steps_before")
            ->Iterations(6)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
