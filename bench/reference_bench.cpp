// The alternative a user would run instead of the game's doll switch: librsvg drawing a whole
// package, in a process of its own with the C library's default heap (this program links neither
// the game nor its heap set-up), on the same packed files. bench/run starts it beside the game's
// benchmarks, on all cores and on two, and divides by its figures.
//
//   reference_bench [benchmark flags]   # the references, as Google Benchmark measures
//   reference_bench --draw FILE...      # reads, parses and draws each file once, prints a line
//                                       # and exits: bench/run times exec to that line
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr int kStageWidth = 900, kStageHeight = 600;

std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::filesystem::path package(const char* name) {
    return std::filesystem::path(DOLLHOUSE_BUILT_CONTENT) / (std::string(name) + ".svg");
}

// Draws the whole document into a fresh transparent surface at `scale`.
bool draw(RsvgHandle* handle, double scale) {
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, int(kStageWidth * scale), int(kStageHeight * scale));
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    const RsvgRectangle viewport{0, 0, kStageWidth, kStageHeight};
    const bool ok = rsvg_handle_render_document(handle, cr, &viewport, nullptr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return ok;
}

RsvgHandle* parse(const std::string& svg) {
    return rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(),
                                     nullptr);
}

// Reading, parsing and drawing the package, as opening it does: the first visit's reference.
void BM_WholeDollRead(benchmark::State& state, const char* doll, double scale) {
    const auto path = package(doll);
    for (auto _ : state) {
        RsvgHandle* handle = parse(read_all(path));
        if (!handle || !draw(handle, scale)) {
            state.SkipWithError("librsvg refused the package");
            return;
        }
        g_object_unref(handle);
    }
}

// Drawing a package parsed beforehand: the reference for a revisit, whose art is kept.
void BM_WholeDollDraw(benchmark::State& state, const char* doll, double scale) {
    RsvgHandle* handle = parse(read_all(package(doll)));
    if (!handle) {
        state.SkipWithError("librsvg refused the package");
        return;
    }
    for (auto _ : state) {
        if (!draw(handle, scale)) state.SkipWithError("librsvg could not draw the package");
    }
    g_object_unref(handle);
}

int draw_files(int count, char** files) {
    for (int i = 0; i < count; ++i) {
        RsvgHandle* handle = parse(read_all(files[i]));
        if (!handle || !draw(handle, 1)) {
            std::fprintf(stderr, "reference_bench: cannot draw %s\n", files[i]);
            return 1;
        }
        g_object_unref(handle);
    }
    std::puts("drawn");
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--draw") == 0) return draw_files(argc - 2, argv + 2);
    for (double scale : {1.0, 2.0}) {
        const std::string suffix = "/doll1/scale:" + std::to_string(int(scale));
        benchmark::RegisterBenchmark(("BM_WholeDollRead" + suffix).c_str(), BM_WholeDollRead,
                                     "doll1", scale)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_WholeDollDraw" + suffix).c_str(), BM_WholeDollDraw,
                                     "doll1", scale)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
