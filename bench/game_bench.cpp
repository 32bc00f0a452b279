// The game's own costs on the real menu and doll art, each beside a reference measured in the same
// run: recomposing the screen against plain pixman source-over of the same layers, a tap that
// changes one item, a zoom tap and its crisp frame, a picture export against drawing plus
// TurboJPEG alone, and a doll switch against librsvg drawing the same package whole. bench/run
// prints the table; docs/performance.md explains it.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <filesystem>
#include <fstream>
#include <iterator>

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

// --- doll switch: from the doll button's tap until the new screen's first frame is drawn ---

void BM_DollSwitch(benchmark::State& state) {
    auto& f = doll_screen();
    for (auto _ : state) f.switch_to(kDoll);
}
BENCHMARK(BM_DollSwitch)->Unit(benchmark::kMillisecond)->UseRealTime();

// librsvg drawing the same package whole, at scale 1, parsed beforehand.
void BM_DollSwitchReference(benchmark::State& state) {
    const auto path =
        std::filesystem::path(DOLLHOUSE_BUILT_CONTENT) / (std::string(kDoll) + ".svg");
    std::ifstream in(path, std::ios::binary);
    const std::string svg{std::istreambuf_iterator<char>(in), {}};
    RsvgHandle* handle =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), nullptr);
    if (!handle) {
        state.SkipWithError("librsvg refused the package");
        return;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 900, 600);
    const RsvgRectangle viewport{0, 0, 900, 600};
    for (auto _ : state) {
        cairo_t* cr = cairo_create(surface);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        rsvg_handle_render_document(handle, cr, &viewport, nullptr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    cairo_surface_destroy(surface);
    g_object_unref(handle);
}
BENCHMARK(BM_DollSwitchReference)->Unit(benchmark::kMillisecond);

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
