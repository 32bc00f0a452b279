/*
 * Changes a frame's layers in place, matching them to the control by tap target, so all layers of
 * one control shift together. Shifts and offsets add to what a layer already holds, so a second
 * call on the same list would accumulate.
 */
#include "platform/compose/emphasis.h"

#include <algorithm>
#include <cmath>

#include "platform/rects.h"

namespace platform {
namespace {

// Sizes in stage units, scaled with the frame.
constexpr double kLift = 2, kSink = 1;
constexpr ColourOffsets kHoverTint{14, 14, 14}, kPressedTint{-36, -36, -36};

int device_pixels(double stage_units, double scale) {
    // At least one pixel, so the mark survives small scales: at 0.2 a lift of 2 rounds to 0 and
    // becomes 1.
    return std::max(1, int(std::lround(stage_units * scale)));
}

}  // namespace

void emphasise(std::vector<Layer>& layers, const Node* control, Emphasis how, double scale,
               MarkTint tint) {
    if (!control || how == Emphasis::none) return;
    const bool offsets = tint == MarkTint::offsets;
    for (Layer& layer : layers) {
        if (tap_target(*layer.leaf) != control) continue;
        layer.emphasis = how;
        if (how == Emphasis::hover) {
            const int lift = device_pixels(kLift, scale);
            layer.origin_y -= lift;
            // Includes the lift to cancel the rise just applied to origin_y: at scale 1.5, 3 + 2 =
            // 5 pixels.
            layer.shadow_dy = lift + device_pixels(kSink, scale);
            if (offsets) layer.offsets = layer.offsets + kHoverTint;
        } else {
            layer.origin_y += device_pixels(kSink, scale);
            if (offsets) layer.offsets = layer.offsets + kPressedTint;
        }
    }
}

PixelRect emphasis_bounds(const std::vector<Layer>& layers, const Node* control) {
    PixelRect box;
    if (!control) return box;
    for (const Layer& layer : layers) {
        if (!layer.raster || tap_target(*layer.leaf) != control) continue;
        box = united(box, bounds_of(layer));
    }
    return box;
}

}  // namespace platform
