#pragma once
// Reading a screen package: one SVG document becomes a tree of scene nodes whose drawing leaves
// rasterise through librsvg.
//
// How the art becomes nodes:
// - The root <svg> is the unnamed root node. Its width and height (plain numbers or px) are the
//   package's size; without them the viewBox gives it. A viewBox becomes the root node's position
//   and scale (preserveAspectRatio included), so every node below is in the art's own units.
// - An element with an inkscape:label is a node of that name. Groups (<g>, <a>) hold children;
//   any other drawing element that carries a label is a node whose own drawing is itself. Labels
//   inside non-drawing elements (<defs>, <symbol>, <clipPath>, <mask>, <pattern>, ...) and inside
//   elements drawn as a whole (<text>, <use>, <switch>, a nested <svg>) are not nodes.
// - Consecutive unlabelled drawing elements in a node form one run: an anonymous leaf node with a
//   Drawing. Runs and labelled children keep the document's stacking order.
// - An unlabelled group with labelled descendants is an anonymous group node, so its transform
//   and visibility still apply; Node::child looks through it.
// - A labelled node with data-clip is a clip. Its children are its frames: elements with
//   data-frame="N", N a whole number from 1 (gaps allowed, an empty frame is fine), each an
//   anonymous node even when labelled. Any other drawing element in a clip is an error; data-clip
//   on an unlabelled element means nothing.
// - Every element that becomes a node takes its initial visibility from display="none" or
//   style="display:none"; the copy handed to librsvg has that removed, since visibility belongs to
//   the scene graph from then on.
// - A node's transform gives its x, y and scale; it may hold translations and scales only (and
//   rotations by multiples of 180 degrees, which are scales), never a zero scale.
// - Prefixes used without an xmlns declaration (inkscape:label with no xmlns:inkscape) are read
//   as written; librsvg's copy gets the missing declarations.
// - data-profile on the root is the package's profile: absent is 0, otherwise a whole number from
//   1 to 5.
//
// Rasters: a leaf is drawn in the local units of the node that owns it (see Raster), trimmed to
// its ink, and cached for the last few scales asked for. librsvg applies the effects of the
// elements above a leaf (opacity, clip-path, mask) to each leaf on its own, so where two parts of
// a translucent group overlap, both show. Art more than half the stage's size beyond its edges is
// not drawn. Each leaf is drawn from a document of its own (leaf_document.h), so the leaves of a
// package are read and drawn on all cores at once. Threads: see rsvg_art.h.
//
// Safety: documents over 64 MiB are refused before any work is done on them, and so is any
// DOCTYPE that declares entities; then the package rule (package_rule.h: only what the art uses,
// nesting, size, references, images, text, style sheets, labels) before anything is drawn. So are
// packages whose runs of drawing times elements pass 50 million, or whose runs' documents pass 16
// MiB (1 MiB of style sheets), since each run gets a document of its own that may at worst copy
// much of the package (a doll: 0.6 million and 0.4 MiB). The copy handed to librsvg loses the
// DOCTYPE, every href that is not
// "#id" or "data:", every url(...) that is not "#id" or "data:", xml:base and CSS @import rules,
// and librsvg gets no base file, so the art can never read anything outside the document.
//
// Speed: in that copy, a translucent shape with a single paint has its opacity folded into that
// paint's opacity, which looks the same and spares librsvg a scratch surface (see opacity.h).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/loader.h"
#include "platform/svg/background.h"

namespace platform {

// Builds the node tree of a package on the calling thread; every drawing leaf is ready to
// rasterise. On failure the result has no root and `error` holds one line saying why. With a
// background, a frame that asks for a scale not yet drawn (zoom, window size) is given the
// rasters already made while the crisp ones are made on the background's workers.
LoadResult parse_package(std::string_view svg_bytes, const std::string& name,
                         std::weak_ptr<svg::Background> background = {});

// Makes the raster of every drawing leaf below `root` at one device scale, on all cores, so that
// drawing it later is only a copy. False when the scale-1 rasters would pass their budget
// (rsvg_art.h), counted from every leaf's size before any is drawn: the package is then too
// costly to show.
bool rasterise_package(const Node& root, double scale_x, double scale_y);

// A load's rasters in two parts, so that its completion goes as soon as its first frame can be
// drawn. The same budget is counted first, for every leaf; then the leaves a first frame draws
// (every node on the way visible, every clip on its shown frame) are rasterised at `scale`, and
// the others (the wardrobe's hidden items, the frames not shown) are left in `rest`, for
// rasterise_rest on a worker once the package is on its way. False as for rasterise_package.
struct RestOfPackage {
    std::vector<std::shared_ptr<const Drawing>> drawings;
    double scale = 1;
    bool empty() const { return drawings.empty(); }
};
bool rasterise_first_frame(const Node& root, double scale, RestOfPackage& rest);
// The budget alone, for a package whose rasters are made later by rasterise_package at a scale
// not known yet (the menu at launch, before the window exists).
bool fits_load_budget(const Node& root);
void rasterise_rest(const RestOfPackage& rest);
// The job drawing the rest was given up: what it had not drawn stays empty from now on, and the
// drawings say so (Drawing::given_up).
void give_up_rest(const RestOfPackage& rest);

// The width and height a package's root element gives, as parse_package reads them, from the
// start of its file alone: for a window sized before the package is read. Nullopt when `head`
// does not hold the root's whole start tag (or the file has a DOCTYPE), or that tag gives no
// valid size; the package is then read for it.
struct PackageSize {
    double width = 0, height = 0;
};
std::optional<PackageSize> package_size(std::string_view head);

// The largest package read, in bytes.
inline constexpr size_t kMaxPackageBytes = size_t(64) << 20;

}  // namespace platform
