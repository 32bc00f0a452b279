// Reading a screen package: parse alone; parse plus the raster of every drawing leaf at scale 1
// (a load) and at scale 4; and, after a load, every leaf again at a zoom step (1.1) and at the
// crisp zoom (4). Runs
// on a generated package of about a hundred elements with gradients on 900 by 600, and on the built
// doll1 when the content has been packed.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/svg/parse.h"

namespace {

// A doll-like package: a gradient background, then ten labelled parts of nine shapes each, with
// curves, strokes and gradients, one of them a clip with frames.
std::string generated_package() {
    std::string s = R"svg(<svg xmlns="http://www.w3.org/2000/svg"
     xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" width="900" height="600"
     data-profile="1"><defs>
  <linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#6af"/><stop offset="1" stop-color="#fda"/></linearGradient>
  <radialGradient id="shine" cx="0.4" cy="0.3" r="0.7">
    <stop offset="0" stop-color="#fff"/><stop offset="1" stop-color="#345"/></radialGradient>
</defs>
<g inkscape:label="backs"><rect width="900" height="600" fill="url(#sky)"/></g>
<g inkscape:label="body" transform="translate(450 100)">
)svg";
    for (int part = 0; part < 10; ++part) {
        const int x = (part % 5) * 70 - 175, y = (part / 5) * 200;
        const bool clip = part == 3;
        s += "<g inkscape:label=\"part" + std::to_string(part) + "\"" +
             (clip ? " data-clip=\"\"" : "") + " transform=\"translate(" + std::to_string(x) + " " +
             std::to_string(y) + ")\">";
        for (int k = 0; k < 9; ++k) {
            const std::string dx = std::to_string(k * 6), dy = std::to_string(k * 9);
            if (clip) s += "<g data-frame=\"" + std::to_string(k + 1) + "\">";
            switch (k % 3) {
                case 0:
                    s += "<path d=\"M" + dx + " " + dy +
                         " c 20 -30 60 -30 80 0 s 40 60 0 90 z\" "
                         "fill=\"url(#shine)\" stroke=\"#222\" stroke-width=\"2\"/>";
                    break;
                case 1:
                    s += "<ellipse cx=\"" + dx + "\" cy=\"" + dy +
                         "\" rx=\"30\" ry=\"18\" fill=\"#c64\" opacity=\"0.8\"/>";
                    break;
                default:
                    s += "<rect x=\"" + dx + "\" y=\"" + dy +
                         "\" width=\"50\" height=\"70\" rx=\"8\" fill=\"url(#sky)\" "
                         "stroke=\"#000\" stroke-width=\"1.5\"/>";
                    break;
            }
            if (clip) s += "</g>";
        }
        s += "</g>\n";
    }
    return s + "</g></svg>\n";
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void parse_only(benchmark::State& state, const std::string& svg) {
    for (auto _ : state) {
        auto result = platform::parse_package(svg, "bench");
        if (!result.ok()) state.SkipWithError(result.error.c_str());
        benchmark::DoNotOptimize(result.root);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(svg.size()));
}

// Parse, then every drawing at one scale: at scale 1 this is what a doll switch costs on the
// worker.
void parse_and_rasterise(benchmark::State& state, const std::string& svg) {
    const double scale = double(state.range(0));
    for (auto _ : state) {
        auto result = platform::parse_package(svg, "bench");
        if (!result.ok()) {
            state.SkipWithError(result.error.c_str());
            break;
        }
        platform::rasterise_package(*result.root, scale, scale);
        benchmark::DoNotOptimize(result.root);
    }
}

// Every drawing of a loaded package again at a zoomed scale (rasters are cached per scale, so
// each round starts from a fresh load, untimed).
void rezoom(benchmark::State& state, const std::string& svg) {
    const double scale = double(state.range(0)) / 10;
    for (auto _ : state) {
        state.PauseTiming();
        auto result = platform::parse_package(svg, "bench");
        if (!result.ok()) {
            state.SkipWithError(result.error.c_str());
            break;
        }
        platform::rasterise_package(*result.root, 1, 1);
        state.ResumeTiming();
        platform::rasterise_package(*result.root, scale, scale);
        benchmark::DoNotOptimize(result.root);
    }
}

void register_package(const std::string& label, const std::string& svg) {
    benchmark::RegisterBenchmark(("parse/" + label).c_str(), parse_only, svg)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("parse_and_rasterise/" + label).c_str(), parse_and_rasterise, svg)
        ->Arg(1)
        ->Arg(4)
        ->ArgName("scale")
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("rezoom/" + label).c_str(), rezoom, svg)
        ->Arg(11)
        ->Arg(40)
        ->ArgName("tenths")
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    register_package("generated", generated_package());
    const std::filesystem::path doll1 =
        std::filesystem::path(DOLLHOUSE_BUILT_CONTENT) / "doll1.svg";
    if (std::filesystem::exists(doll1)) register_package("doll1", read_text(doll1));

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
