#pragma once
// The layers a frame of the stage is built from, where each lands, what lies under a point and
// what changed between two frames: the part of composing that needs no drawing library, shared by
// the desktop's renderer (renderer.h) and the browser's compositor (platform/web/compositor.h).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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

// The leaf owning the topmost pixel with alpha above zero at device point (dx, dy), or nullptr.
Node* topmost_at(const std::vector<Layer>& layers, double dx, double dy);

}  // namespace platform
