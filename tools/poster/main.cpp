// dollhouse-poster: the picture the browser build shows of a doll's screen the moment her package
// has been read, while her art is still being decoded (tools/poster/poster_file.h).
//   dollhouse-poster CONTENT_DIR DOLL_NUMBER OUT_FILE [SCALE]
// Plays the real game on the headless platform as the script driver does: taps the doll's button
// on the menu, lets her screen load, composes the stage at SCALE device pixels per stage unit (2
// unless given) and keeps the rectangle her screen's document covers. A screen that draws outside
// that rectangle, or one that does not land on whole pixels, is refused: the poster would not be
// the frame it stands in for.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file_write.h"
#include "platform/headless/number_format.h"
#include "platform/printable.h"
#include "platform/render/jpeg.h"
#include "platform/render/layers.h"
#include "platform/web/ink_box.h"
#include "tools/poster/poster_file.h"
#include "tools/script/game.h"

namespace {

constexpr double kDefaultScale = 2;
// A larger scale makes a stage bitmap of hundreds of megabytes, and no browser wants such a poster.
constexpr double kMaxScale = 8;
// Shown for a moment before her art's own frame: at quality 85 with colour halved (4:2:0) a
// poster is about 250 KB, 40 % less than at 90 with full colour, and looks the same at the
// sizes it is shown.
constexpr int kQuality = 85;

struct Failure {
    std::string why;
};

// A doll's number as the menu's buttons name it: plain decimal, no sign, no leading zero.
std::optional<int> read_doll_number(std::string_view word) {
    if (word.empty() || word[0] == '0') return std::nullopt;
    int n = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), n);
    if (error != std::errc() || end != word.data() + word.size() || n <= 0) return std::nullopt;
    return n;
}

std::optional<double> read_scale(const std::string& word) {
    double scale = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), scale);
    if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
    if (!(scale > 0 && scale <= kMaxScale)) return std::nullopt;
    return scale;
}

std::string read_file(const std::filesystem::path& path) {
    std::error_code ec;
    std::ifstream in;
    if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (!in.is_open() || in.bad()) throw Failure{"cannot read " + path.string()};
    return bytes;
}

// Where a node's local origin lands on the composed stage, in device pixels, and how many device
// pixels one of its local units spans: its ancestors' offsets and scales applied in turn, as the
// renderer places every layer.
struct StagePlace {
    double x = 0, y = 0, scale_x = 1, scale_y = 1;
};

StagePlace place_on_stage(const platform::Node& node, const platform::Node& stage_root,
                          double scale) {
    std::vector<const platform::Node*> chain;
    for (const platform::Node* n = &node; n; n = n->parent()) {
        chain.push_back(n);
        if (n == &stage_root) break;
    }
    StagePlace at{0, 0, scale, scale};
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        at.x += at.scale_x * (*it)->x();
        at.y += at.scale_y * (*it)->y();
        at.scale_x *= (*it)->scale_x();
        at.scale_y *= (*it)->scale_y();
    }
    return at;
}

std::optional<int> whole_pixels(double v) {
    const double r = std::round(v);
    if (std::abs(v - r) > 1e-6) return std::nullopt;
    return int(r);
}

bool inside(const platform::Node& node, const platform::Node& ancestor) {
    for (const platform::Node* n = &node; n; n = n->parent()) {
        if (n == &ancestor) return true;
    }
    return false;
}

// A translate-and-scale from a node's local units to its package's document units.
struct DocumentPlace {
    double x = 0, y = 0, scale_x = 1, scale_y = 1;
};
using DocumentPlaces = std::unordered_map<const platform::Node*, DocumentPlace>;

// Pairs the nodes of the shown screen with those of the same package freshly read, child by child
// (a subtree whose shape differs is left out), keeping where each fresh one sits in the document:
// the screen may have moved its nodes since, but every run's art is still its own document's.
void pair_places(const platform::Node& shown, const platform::Node& fresh, DocumentPlace at,
                 DocumentPlaces& out) {
    out[&shown] = at;
    const auto& a = shown.children();
    const auto& b = fresh.children();
    if (a.size() != b.size()) return;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i]->name() != b[i]->name()) continue;
        DocumentPlace child = at;
        child.x += at.scale_x * b[i]->x();
        child.y += at.scale_y * b[i]->y();
        child.scale_x *= b[i]->scale_x();
        child.scale_y *= b[i]->scale_y();
        pair_places(*a[i], *b[i], child, out);
    }
}

// The device pixels a layer can reach in the browser, which cuts every run's art to its own
// document's viewport: its raster's bounds cut to that viewport, mapped to where the layer's leaf
// now lies. The bounds alone when the leaf's place in the document is not known.
platform::PixelRect browser_bounds(const platform::Layer& layer, const DocumentPlaces& places,
                                   double doc_width, double doc_height) {
    const platform::PixelRect drawn = platform::raster_bounds(layer);
    const auto it = places.find(layer.leaf);
    if (it == places.end()) return drawn;
    const DocumentPlace& p = it->second;
    if (!(p.scale_x > 0 && p.scale_y > 0)) return drawn;
    // The document's corners in the leaf's local units, then in device pixels.
    const double x0 = layer.origin_x + layer.scale_x * (0 - p.x) / p.scale_x;
    const double y0 = layer.origin_y + layer.scale_y * (0 - p.y) / p.scale_y;
    const double x1 = layer.origin_x + layer.scale_x * (doc_width - p.x) / p.scale_x;
    const double y1 = layer.origin_y + layer.scale_y * (doc_height - p.y) / p.scale_y;
    const int left = std::max(drawn.x, int(std::floor(x0)));
    const int top = std::max(drawn.y, int(std::floor(y0)));
    const int right = std::min(drawn.x + drawn.width, int(std::ceil(x1)));
    const int bottom = std::min(drawn.y + drawn.height, int(std::ceil(y1)));
    return {left, top, right - left, bottom - top};
}

bool contains(const platform::PixelRect& outer, const platform::PixelRect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

platform::Bitmap cropped(const platform::Bitmap& from, const platform::PixelRect& area) {
    platform::Bitmap out(area.width, area.height);
    for (int y = 0; y < area.height; ++y) {
        const auto row = from.pixels.begin() + (size_t(area.y + y) * from.width + area.x);
        std::copy(row, row + area.width, &out.at(0, y));
    }
    return out;
}

// The poster file's bytes for the doll's screen, as the game shows it first.
std::vector<uint8_t> make_poster(const std::filesystem::path& content, int doll, double scale) {
    const std::string name = "doll" + std::to_string(doll);
    script::Options options;
    options.content = content;
    std::string save_problem;  // nothing saves while the screen loads; kept should anything try
    script::Game game(options, [&](const std::string& p) { save_problem = p; });
    if (std::string problem = game.start(); !problem.empty()) throw Failure{problem};
    std::string load_problem;
    game.menu->loader().on_failure([&](const std::string& package, const std::string& why) {
        load_problem = "package " + package + " did not load: " + why;
    });

    platform::Node* button = game.stage->root().find(name);
    if (!button) throw Failure{"the menu has no button " + name};
    // Read before the game reads it, so the key names the bytes the poster was made from.
    const std::string package = read_file(content / (name + ".svg"));
    // A fresh tap shows her initial screen, the launch doll's too.
    if (!platform::deliver_tap(*button)) throw Failure{"the menu's " + name + " does nothing"};
    game.settle();
    if (!load_problem.empty()) throw Failure{load_problem};
    if (!save_problem.empty()) throw Failure{save_problem};
    platform::Node* root = game.screen_root();
    const platform::PackageInfo& info = game.menu->loader().info();
    if (!root || info.name != name)
        throw Failure{"the menu's " + name + " shows no screen of hers"};

    const auto doc_width = whole_pixels(info.width), doc_height = whole_pixels(info.height);
    if (!doc_width || !doc_height || *doc_width <= 0 || *doc_height <= 0)
        throw Failure{name + "'s document size is not whole units"};
    const StagePlace at = place_on_stage(*root, game.stage->root(), scale);
    const auto x = whole_pixels(at.x), y = whole_pixels(at.y);
    const auto width = whole_pixels(at.scale_x * info.width);
    const auto height = whole_pixels(at.scale_y * info.height);
    if (!x || !y || !width || !height)
        throw Failure{name + "'s screen does not cover whole pixels at scale " +
                      platform::format_number(scale)};
    const platform::PixelRect area{*x, *y, *width, *height};

    const platform::Stage& stage = *game.stage;
    platform::Bitmap frame(int(std::ceil(stage.width() * scale)),
                           int(std::ceil(stage.height() * scale)));
    game.renderer->compose(frame, scale, platform::kOpaqueWhite);
    if (!contains({0, 0, frame.width, frame.height}, area))
        throw Failure{name + "'s screen reaches outside the stage"};
    // The layers just composed (their rasters are made): what hers draw in the browser must all
    // lie within her rectangle. The desktop draws some art past a screen's document (doll 1's
    // floor lines reach over the menu's strip); the browser does not, and the poster stands in
    // for the browser's frame.
    platform::LoadResult fresh = game.packages->read_now(name);
    if (!fresh.ok()) throw Failure{"cannot read " + name + " again: " + fresh.error};
    DocumentPlaces places;
    pair_places(*root, *fresh.root, {}, places);
    for (const platform::Layer& layer :
         platform::collect_layers(game.stage->root(), scale, nullptr)) {
        if (!inside(*layer.leaf, *root)) continue;
        const platform::PixelRect drawn = browser_bounds(layer, places, info.width, info.height);
        if (!drawn.empty() && !contains(area, drawn))
            throw Failure{name + "'s " + layer.leaf->path_from(*root) +
                          " draws outside her screen's rectangle"};
    }

    std::string why;
    const std::vector<uint8_t> jpeg =
        platform::encode_jpeg(cropped(frame, area), kQuality, &why, platform::JpegColour::halved);
    if (jpeg.empty()) throw Failure{"cannot encode the poster: " + why};
    const poster::PosterHeader header{platform::web::package_key(package), *doc_width, *doc_height};
    std::vector<uint8_t> file = poster::with_comment(jpeg, poster::header_text(header));
    if (file.empty()) throw Failure{"the encoder's file does not start as a JPEG file does"};
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::cerr << "usage: dollhouse-poster CONTENT_DIR DOLL_NUMBER OUT_FILE [SCALE]\n";
        return 2;
    }
    const std::filesystem::path content = argv[1], out = argv[3];
    const auto doll = read_doll_number(argv[2]);
    if (!doll) {
        std::cerr << "dollhouse-poster: bad doll number '" << platform::printable(argv[2]) << "'\n";
        return 1;
    }
    const auto scale = argc == 5 ? read_scale(argv[4]) : kDefaultScale;
    if (!scale) {
        std::cerr << "dollhouse-poster: bad scale '" << platform::printable(argv[4])
                  << "': a number above 0, at most " << kMaxScale << "\n";
        return 1;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(content, ec)) {
        std::cerr << "dollhouse-poster: cannot read the content folder " << content.string()
                  << "\n";
        return 1;
    }
    try {
        const std::vector<uint8_t> poster = make_poster(content, *doll, *scale);
        const platform::FileWrite written = platform::write_file(out, poster);
        if (!written.ok()) throw Failure{written.error};
    } catch (const Failure& f) {
        std::cerr << "dollhouse-poster: " << f.why << "\n";
        return 1;
    }
    return 0;
}
