#pragma once
// Colour offsets: the one kind of tint the game uses.

#include <algorithm>
#include <cstdint>

namespace platform {

// Three signed offsets added to the red, green and blue of every pixel drawn inside a node, with
// channel multipliers fixed at 1. Applying a value to a node copies it and replaces the node's
// previous tint: tints on one node never add up.
//
// Nesting rule: where tinted nodes nest, their offsets add channel by channel, and the sum is
// clamped once, at drawing time, per channel of the unpremultiplied colour:
//     out = clamp(src + sum_of_offsets, 0, 255)
// In premultiplied form with alpha a: r' = clamp(r + off * a / 255, 0, a).
struct ColourOffsets {
    int red = 0;
    int green = 0;
    int blue = 0;

    bool is_zero() const { return red == 0 && green == 0 && blue == 0; }
    friend bool operator==(const ColourOffsets&, const ColourOffsets&) = default;
    ColourOffsets operator+(const ColourOffsets& o) const {
        return {red + o.red, green + o.green, blue + o.blue};
    }
};

}  // namespace platform
