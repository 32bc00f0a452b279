#pragma once
// The tint kernels: apply summed colour offsets to premultiplied ARGB32 pixels, or to
// unpremultiplied RGBA ones.
// Internal to the renderer; compiled at -O3 so GCC vectorises the loop.

#include <cstddef>
#include <cstdint>

#include "platform/colour.h"

namespace platform {

// dst[i] = src[i] with each colour channel c of alpha a replaced by
// clamp(c + off * a / 255, 0, a) (integer division, rounding towards zero). Alpha is kept.
// src and dst may be the same buffer.
void tint_pixels(const uint32_t* src, uint32_t* dst, size_t count, const ColourOffsets& off);

// The same rule on `count` unpremultiplied RGBA pixels (the browser's canvases read back so):
// each colour channel c becomes clamp(c + off, 0, 255); alpha is kept. src and dst may be the
// same buffer.
void tint_rgba(const uint8_t* src, uint8_t* dst, size_t count, const ColourOffsets& off);

}  // namespace platform
