#pragma once
// The layers a frame of the stage is built from, where each lands, what lies under a point and
// what changed between two frames: the part of composing that needs no drawing library, shared by
// the desktop's renderer (renderer.h) and the browser's compositor (platform/web/compositor.h).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/colour.h"
#include "platform/scene/drawing.h"
#include "platform/scene/node.h"

namespace platform {

// A rectangle of device pixels (platform/rects.h unites and intersects them).
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// How the desktop window marks a control: the one under the pointer (hover) or held down.
enum class Emphasis { none, hover, pressed };

// One drawn layer: a leaf's raster, where its pixel (0, 0) lands in device pixels, and the
// offsets summed over the leaf and its ancestors.
struct Layer {
    Node* leaf = nullptr;
    std::shared_ptr<const Raster> raster;
    double origin_x = 0, origin_y = 0;  // the leaf's local origin, in device pixels
    double scale_x = 1, scale_y = 1;    // device pixels per local unit
    ColourOffsets offsets;
    Emphasis emphasis = Emphasis::none;  // set by the window's redraw only
    int shadow_dy = 0;  // a lifted control's shadow lies this many device pixels lower
};

// Where a layer's raster lands. When the raster was made at the layer's device scale (the usual
// case) it is placed on whole pixels, which keeps the art sharp and the copy unscaled; otherwise
// it is scaled by the ratio of the two scales.
struct Placement {
    bool whole_pixels;
    int x, y;                 // device pixel of raster pixel (0, 0), when whole_pixels
    double ratio_x, ratio_y;  // device pixels per raster pixel, otherwise
};
Placement place(const Layer& layer);

// The raster pixel under device point (dx, dy); false outside the raster.
bool raster_pixel(const Layer& layer, double dx, double dy, int& i, int& j);
// The device pixels a layer may touch (scaled art is filtered: one raster pixel wider), its
// shadow included.
PixelRect bounds_of(const Layer& layer);
// The same, the raster alone.
PixelRect raster_bounds(const Layer& layer);

// The visible drawing leaves below `root` at a device scale, bottom first. With `ready`, a
// drawing may hand back a raster of another scale while it makes the exact one
// (Drawing::raster_soon); without, every raster is exact.
std::vector<Layer> collect_layers(Node& root, double scale, const std::function<void()>* ready);

// Collects the same layers as collect_layers, frame after frame, walking again only what changed:
// a subtree that reported no change since the last collection and is reached at the same place
// gives the layers it gave then, copied. It hears the stage's changes as an observer. A drawing
// that may hand back another raster with no change in the tree (its art decoded, a crisper raster
// made: the `ready` of raster_soon) needs forget() first.
class LayerCollector final : public ChangeListener {
  public:
    // `last` is what the call before returned (the layers copied from it).
    std::vector<Layer> collect(Node& root, double scale, const std::function<void()>* ready,
                               const std::vector<Layer>& last);
    // The next collection walks the whole tree.
    void forget();
    void node_changed(const Node& node, Change what) override;

    // Where a node lands and the offsets it inherits from its ancestors.
    struct Place {
        double origin_x = 0, origin_y = 0;
        double scale_x = 1, scale_y = 1;
        ColourOffsets offsets;
        friend bool operator==(const Place&, const Place&) = default;
    };

  private:
    // A node's layers in the last list that holds them: they begin `begin` layers after its
    // parent's. Valid while `parent_walk` is the walk of the parent that wrote it, and the node's
    // own children's entries while theirs is `walk`.
    // Changes are marked on the entries, stamped with the collection they come before: a node
    // changed since the last collection (`changed`, and its ancestors), or its children (`fresh`).
    struct Entry {
        size_t begin = 0, count = 0;
        Place at;
        uint64_t parent_walk = 0, walk = 0;
        uint64_t changed = 0, fresh = 0;
    };
    struct Parent {
        const size_t* old_begin;  // in the last list, or null when not there
        uint64_t old_walk, new_walk;
        size_t new_begin;
        bool fresh;  // added since: no entry below it can be trusted
    };
    void visit(Node& node, const Place& at, const Parent& parent,
               const std::function<void()>* ready, const std::vector<Layer>& last,
               std::vector<Layer>& out);

    std::unordered_map<const Node*, Entry> entries_;
    uint64_t walks_ = 0, root_walk_ = 0;
    uint64_t collection_ = 1;  // the next collection's stamp
    // A drawing's `ready` run while the tree is walked leaves the entries in place until the end.
    bool collecting_ = false, forget_after_ = false;
    size_t reached_ = 0;  // the most entries one collection wrote since they were cleared
};

// How many layers two frames share, the same in the same order, at the start and at the end of
// their lists: every layer between, old or new, covers pixels that may change.
struct SharedEnds {
    size_t head = 0, tail = 0;
};
SharedEnds shared_ends(const std::vector<Layer>& before, const std::vector<Layer>& after);

// Everything that may look different between two frames' layers.
PixelRect changed_area(const std::vector<Layer>& before, const std::vector<Layer>& after);
// The same as a few rectangles to draw each on its own: the changed layers' bounds, joined where
// joining adds little area, so that changes far apart (a palette and the doll) are not redrawn as
// one rectangle spanning everything between them. Together they cover changed_area's pixels that
// changed; they may overlap.
std::vector<PixelRect> changed_areas(const std::vector<Layer>& before,
                                     const std::vector<Layer>& after);
// The same, with the two lists' shared ends already known.
std::vector<PixelRect> changed_areas(const std::vector<Layer>& before,
                                     const std::vector<Layer>& after, const SharedEnds& same);

// The wholly opaque pixels of a raster, row by row: the longest run of alpha 255 in each row. That
// is enough to tell that a raster (a background, a panel) hides everything under a rectangle.
struct OpaqueRows {
    std::vector<std::pair<int, int>> runs;  // per raster row: [first, end) of its longest run
};
OpaqueRows opaque_rows(const uint8_t* alpha, int width, int height);
// Whether every pixel of `area` (device pixels) is wholly opaque in a raster whose pixel (0, 0)
// lies on device pixel (x, y), unscaled: nothing under it there can show.
bool hides(const OpaqueRows& rows, int x, int y, const PixelRect& area);

// The leaf owning the topmost pixel with alpha above zero at device point (dx, dy), or nullptr.
Node* topmost_at(const std::vector<Layer>& layers, double dx, double dy);

}  // namespace platform
