#pragma once
// A finger is broader than a swatch: a touch (or pen) that lands on no control but within a few
// CSS pixels of one or more goes to the nearest, measured to its drawn pixels. The mouse keeps
// the exact hit test.

#include <functional>
#include <optional>
#include <vector>

#include "platform/render/layers.h"

namespace platform {

// How far a touch reaches to a control, in CSS pixels (window points on the desktop).
constexpr double kTouchReach = 10;

// The alpha (0..255) of raster pixel (i, j) of a layer: read from the raster itself on the
// desktop, from the page's canvas in the browser.
using AlphaAt = std::function<int(const Layer& layer, int i, int j)>;

// The rule of topmost_at with another source of alpha: the leaf owning the topmost drawn pixel
// at device point (dx, dy), or nullptr.
Node* topmost_drawn(const std::vector<Layer>& layers, double dx, double dy, const AlphaAt& alpha);

struct Reached {
    Node* control = nullptr;  // the node with the tap handler
    double dx = 0, dy = 0;    // a device point of it where a tap lands (its pixel's middle)
};

// The control a touch at device point (dx, dy) goes to: the one under it, else the one whose
// drawn pixel, visible on top there, lies nearest within `reach` device pixels; nullopt when
// none does. Ties go to the pixel found first, row by row.
std::optional<Reached> reach_control(const std::vector<Layer>& layers, double dx, double dy,
                                     double reach, const AlphaAt& alpha);

}  // namespace platform
