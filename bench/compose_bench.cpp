// Composing a dress-up stage and saving its picture, each beside a reference measured in the same
// run on the same pixels: plain cairo/pixman source-over of the same layers with no offsets, and
// TurboJPEG's encoder alone. docs/performance.md keeps the figures and the targets.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pixman.h>

#include <memory>

#include "bench/reference_compose.h"
#include "platform/render/pictures.h"
#include "platform/render/renderer.h"
#include "platform/render/tint.h"
#include "tests/render/solid_drawing.h"

namespace {

using platform::argb;
using platform::Bitmap;
using platform::Node;
using test_art::add_leaf;
using test_art::add_node;
using test_art::Shape;

constexpr int kStageWidth = 1200, kStageHeight = 600;

// A stand-in for a doll screen: an opaque background, a doll of 31 body and clothing layers each
// about a tenth of the frame (a third of them under tinted groups, as worn and coloured items
// are), 48 small palette swatches, and a wardrobe of hidden items the traversal has to skip.
struct Scene {
    platform::Stage stage{kStageWidth, kStageHeight};
    platform::Renderer renderer{stage};
    std::vector<Node*> tinted_groups;

    Scene() {
        Node& screen = stage.root();
        add_leaf(screen, {0, 0, kStageWidth, kStageHeight}, argb(255, 230, 220, 250));
        Node& body = add_node(screen, "body");
        body.set_x(450);
        body.set_y(20);
        for (int i = 0; i < 31; ++i) {
            Node& part = add_node(body, "part");
            if (i % 3 == 0) {
                part.set_tint({40 + i, -30, 90 - i});
                tinted_groups.push_back(&part);
            }
            const double x = (i % 6) * 60.0 - 150, y = (i / 6) * 70.0;
            const uint8_t shade = uint8_t(60 + 5 * i);
            add_leaf(part, {x, y, 240, 300}, argb(255, shade, 80, 120),
                     i % 2 ? Shape::Ellipse : Shape::Rectangle);
            Node& spare = add_node(part, "spare");  // a wardrobe item not worn
            add_leaf(spare, {x, y, 240, 300}, argb(255, 10, 20, 30));
            spare.set_visible(false);
        }
        Node& palette = add_node(screen, "brder");
        for (int i = 0; i < 48; ++i) {
            add_leaf(palette, {20.0 + (i % 8) * 44, 120.0 + (i / 8) * 44, 36, 36},
                     argb(255, uint8_t(i * 5), 128, uint8_t(255 - i * 5)), Shape::Ellipse);
        }
    }
};

using Reference = bench::ReferenceCompose;

void BM_ComposeStage(benchmark::State& state) {
    Scene scene;
    Bitmap frame(kStageWidth, kStageHeight);
    scene.renderer.compose(frame, 1.0, platform::kOpaqueWhite);  // rasters and tinted copies made
    while (state.KeepRunning()) {
        scene.renderer.compose(frame, 1.0, platform::kOpaqueWhite);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    state.counters["layers"] = double(scene.renderer.layers(1.0).size());
}
BENCHMARK(BM_ComposeStage)->Unit(benchmark::kMillisecond);

void BM_ComposeReferencePixman(benchmark::State& state) {
    Scene scene;
    Reference reference(scene.renderer);
    Bitmap frame(kStageWidth, kStageHeight);
    while (state.KeepRunning()) {
        reference.compose(frame);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}
BENCHMARK(BM_ComposeReferencePixman)->Unit(benchmark::kMillisecond);

// A swatch tap: one tinted group takes a new colour, so its copy is made again before the frame,
// either composed whole or, as the window does, redrawn over the recoloured item's rectangle only.
void BM_TintChange(benchmark::State& state, bool redraw_changed_area) {
    Scene scene;
    Bitmap frame(kStageWidth, kStageHeight);
    scene.renderer.redraw(frame, 1.0, platform::kOpaqueWhite);
    int step = 0;
    while (state.KeepRunning()) {
        scene.tinted_groups[0]->set_tint({step++ % 200, 10, -10});
        if (redraw_changed_area) {
            scene.renderer.redraw(frame, 1.0, platform::kOpaqueWhite);
        } else {
            scene.renderer.compose(frame, 1.0, platform::kOpaqueWhite);
        }
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}
BENCHMARK_CAPTURE(BM_TintChange, compose, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TintChange, redraw, true)->Unit(benchmark::kMillisecond);

// A tinted copy of one layer a tenth of the frame, as a swatch tap makes it.
void BM_TintCopy(benchmark::State& state) {
    std::vector<uint32_t> src(240 * 300, argb(200, 120, 60, 30)), dst(src.size());
    while (state.KeepRunning()) {
        platform::tint_pixels(src.data(), dst.data(), src.size(), {90, -40, 10});
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_TintCopy)->Unit(benchmark::kMicrosecond);

void BM_SavePicture(benchmark::State& state) {
    Scene scene;
    platform::CairoPictureService pictures(scene.renderer);
    pictures.draw_stage(900, 600, platform::kOpaqueWhite);
    while (state.KeepRunning()) {
        auto jpeg =
            pictures.encode_jpeg(pictures.draw_stage(900, 600, platform::kOpaqueWhite), 100);
        benchmark::DoNotOptimize(jpeg.data());
    }
}
BENCHMARK(BM_SavePicture)->Unit(benchmark::kMillisecond);

// The floor under a save: recomposing into a ready bitmap plus TurboJPEG alone on those pixels.
void BM_SavePictureReference(benchmark::State& state) {
    Scene scene;
    bench::save_picture_reference(state, scene.renderer);
}
BENCHMARK(BM_SavePictureReference)->Unit(benchmark::kMillisecond);

}  // namespace
