// dollhouse-ink: the ink file the browser build ships beside a package (platform/web/ink_box.h).
//   dollhouse-ink PACKAGE.svg OUT.ink
// Reads the package as the browser build does (the same structure pass, the same runs in the same
// order, each with its own document; opacity folded, as the desktop draws it, which gives the same
// pixels), and measures each run's ink with librsvg: cairo's recording of the run at scale 1 (what
// librsvg draws, images and filters' results among it), widened for the browser's edges. librsvg's
// own ink rectangle is not used: for straight stroked paths it reaches well past their ink (joined
// with it, doll 3's boxes covered a fifth more in all, and the tab's canvases held 4 MiB more).
#include <cairo.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/file_write.h"
#include "platform/svg/drawings.h"
#include "platform/svg/leaf_document.h"
#include "platform/svg/parse.h"
#include "platform/svg/rsvg_art.h"
#include "platform/web/ink_box.h"

namespace {

// The browser's anti-aliased edges at the device scale reach a little past librsvg's (the same
// widening as the browser's own sketches take).
constexpr double kBrowserMargin = 3.0;

std::vector<platform::web::InkBox> measured;

platform::Rect recorded_ink(const platform::svg::RsvgArt& art, const std::string& id) {
    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* cr = cairo_create(recording);
    art.render(cr, id);
    cairo_destroy(cr);
    double x = 0, y = 0, w = 0, h = 0;
    cairo_recording_surface_ink_extents(recording, &x, &y, &w, &h);
    cairo_surface_destroy(recording);
    return {x, y, w, h};
}

}  // namespace

namespace platform::svg {

// Folded as on the desktop, whose drawing is the one measured: the runs draw the same pixels either
// way (opacity.h).
bool folds_opacity() {
    return true;
}

// The tool's drawings: none are made; each run's document is measured instead.
std::string attach_drawings(const pugi::xml_document& doc, double width, double height,
                            std::vector<Leaf>& leaves, const std::weak_ptr<Background>&) {
    const LeafDocuments documents(doc);
    for (const Leaf& leaf : leaves) {
        const std::string text = documents.text_for(leaf.wrapper);
        std::string why;
        const auto art = RsvgArt::load(text, width, height, why);
        if (!art) return why;
        Rect ink;
        {
            const std::lock_guard lock(art->mutex());
            ink = recorded_ink(*art, leaf.id);
        }
        web::InkBox box;  // empty: the run draws nothing
        if (!ink.empty()) {
            const double m = kBrowserMargin;
            box = {std::max(0.0, std::floor(ink.x) - m), std::max(0.0, std::floor(ink.y) - m),
                   std::min(width, std::ceil(ink.x + ink.width) + m),
                   std::min(height, std::ceil(ink.y + ink.height) + m)};
        }
        measured.push_back(box);
    }
    return {};
}

}  // namespace platform::svg

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: dollhouse-ink PACKAGE.svg OUT.ink\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (!in) {
        std::cerr << "dollhouse-ink: cannot read " << argv[1] << "\n";
        return 1;
    }
    const std::string package = bytes.str();
    const auto result = platform::parse_package(package, argv[1]);
    if (!result.ok()) {
        std::cerr << "dollhouse-ink: " << argv[1] << ": " << result.error << "\n";
        return 1;
    }
    const std::string text =
        platform::web::ink_file_text(platform::web::package_key(package), measured);
    const auto written =
        platform::write_file(argv[2], {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    if (!written.ok()) {
        std::cerr << "dollhouse-ink: " << written.error << "\n";
        return 1;
    }
    return 0;
}
