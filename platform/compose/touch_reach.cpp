/*
 * Finds the control for a touch by trying the exact point first, then the pixels around it in
 * order of distance. Both passes ask the same topmost-pixel search, so a control is not reached
 * through a pixel that another leaf covers. Before the second pass the layers are cut down to
 * those near the touch, and the sorted offsets are kept per thread between calls.
 */
#include "platform/compose/touch_reach.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

bool contains(const PixelRect& r, int x, int y) {
    // The right and bottom edges lie outside, so adjoining rectangles share no pixel.
    return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

bool meets(const PixelRect& a, const PixelRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

struct Offset {
    int x, y;
    double distance;
};

// The pixel offsets within `reach`, nearest first (row by row among equals).
std::vector<Offset> offsets_within(int reach) {
    std::vector<Offset> out;
    for (int y = -reach; y <= reach; ++y) {
        for (int x = -reach; x <= reach; ++x) {
            const double d = std::hypot(x, y);
            if (d <= reach) out.push_back({x, y, d});
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Offset& a, const Offset& b) { return a.distance < b.distance; });
    return out;
}

}  // namespace

Node* topmost_drawn(const std::vector<Layer>& layers, double dx, double dy, const AlphaAt& alpha) {
    // Walked from the back of the list, where the topmost layer is; a pixel of alpha 0 lets the
    // search fall through to the layer below.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        int i = 0, j = 0;
        if (raster_pixel(*it, dx, dy, i, j) && alpha(*it, i, j) > 0) return it->leaf;
    }
    return nullptr;
}

std::optional<Reached> reach_control(const std::vector<Layer>& layers, double dx, double dy,
                                     double reach, const AlphaAt& alpha) {
    if (Node* leaf = topmost_drawn(layers, dx, dy, alpha)) {
        if (Node* control = tap_target(*leaf)) return Reached{control, dx, dy};
    }
    // Whole pixels only: a reach of 2.7 gives r = 2 and a 5 by 5 square, and a negative reach
    // leaves just the touched pixel.
    const int r = std::max(0, int(std::floor(reach)));
    const int px = int(std::floor(dx)), py = int(std::floor(dy));
    const PixelRect square{px - r, py - r, 2 * r + 1, 2 * r + 1};
    // Only the layers near the touch can own its nearest pixels; only a control's can end it.
    std::vector<Layer> near;
    std::vector<PixelRect> controls;
    for (const Layer& layer : layers) {
        if (!layer.raster) continue;
        const PixelRect b = raster_bounds(layer);
        if (!meets(b, square)) continue;
        near.push_back(layer);
        if (tap_target(*layer.leaf)) controls.push_back(b);
    }
    if (controls.empty()) return std::nullopt;
    static thread_local int made_for = -1;
    static thread_local std::vector<Offset> offsets;
    if (made_for != r) offsets = offsets_within(r), made_for = r;
    for (const Offset& o : offsets) {
        const int x = px + o.x, y = py + o.y;
        // A rectangle test first, to spare alpha reads where no control could be.
        if (std::none_of(controls.begin(), controls.end(),
                         [&](const PixelRect& b) { return contains(b, x, y); })) {
            continue;
        }
        // Sampled at the pixel's middle; a covering leaf without a control only moves the search
        // on to the next offset.
        Node* leaf = topmost_drawn(near, x + 0.5, y + 0.5, alpha);
        if (Node* control = leaf ? tap_target(*leaf) : nullptr) {
            return Reached{control, x + 0.5, y + 0.5};
        }
    }
    return std::nullopt;
}

}  // namespace platform
