#pragma once
// Union and intersection of axis-aligned rectangles: any type with x, y, width, height and
// empty() (Rect in art units, PixelRect in device pixels).

#include <algorithm>

namespace platform {

// The smallest rectangle holding both; an empty one adds nothing.
template <typename R>
R united(const R& a, const R& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const auto x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const auto x1 = std::max(a.x + a.width, b.x + b.width);
    const auto y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

// What both cover; empty (all zero) when they do not meet.
template <typename R>
R intersection(const R& a, const R& b) {
    const auto x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const auto x1 = std::min(a.x + a.width, b.x + b.width);
    const auto y1 = std::min(a.y + a.height, b.y + b.height);
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace platform
