#include "platform/render/layers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "platform/rects.h"

namespace platform {
namespace {

bool same_scale(double a, double b) {
    return std::abs(a - b) <= 1e-9 * std::max(a, b);
}

int nearest_pixel(double v) {
    return int(std::floor(v + 0.5));
}

bool same_layer(const Layer& a, const Layer& b) {
    return a.leaf == b.leaf && a.raster == b.raster && a.origin_x == b.origin_x &&
           a.origin_y == b.origin_y && a.scale_x == b.scale_x && a.scale_y == b.scale_y &&
           a.offsets == b.offsets && a.emphasis == b.emphasis && a.shadow_dy == b.shadow_dy;
}

// Where a node lands and the offsets it inherits: plain numbers, copied down the tree.
struct Place {
    double origin_x = 0, origin_y = 0;
    double scale_x = 1, scale_y = 1;
    ColourOffsets offsets;
};

void collect(Node& node, Place at, std::vector<Layer>& out, const std::function<void()>* ready) {
    if (!node.visible()) return;
    at.origin_x += at.scale_x * node.x();
    at.origin_y += at.scale_y * node.y();
    at.scale_x *= node.scale_x();
    at.scale_y *= node.scale_y();
    if (!(at.scale_x > 0 && at.scale_y > 0)) return;  // squashed flat: nothing to draw or hit
    at.offsets = at.offsets + node.tint();
    if (const auto& drawing = node.drawing()) {
        Layer& layer = out.emplace_back();
        layer.leaf = &node;
        layer.origin_x = at.origin_x;
        layer.origin_y = at.origin_y;
        layer.scale_x = at.scale_x;
        layer.scale_y = at.scale_y;
        layer.offsets = at.offsets;
        layer.raster = ready ? drawing->raster_soon(at.scale_x, at.scale_y, *ready)
                             : drawing->raster(at.scale_x, at.scale_y);
        if (!layer.raster || layer.raster->width <= 0 || layer.raster->height <= 0) out.pop_back();
    }
    for (const auto& child : node.children()) {
        if (node.draws_child(*child)) collect(*child, at, out, ready);
    }
}

}  // namespace

Placement place(const Layer& layer) {
    const Raster& r = *layer.raster;
    if (same_scale(r.scale_x, layer.scale_x) && same_scale(r.scale_y, layer.scale_y)) {
        return {true, nearest_pixel(layer.origin_x) + r.x0, nearest_pixel(layer.origin_y) + r.y0, 1,
                1};
    }
    return {false, 0, 0, layer.scale_x / r.scale_x, layer.scale_y / r.scale_y};
}

bool raster_pixel(const Layer& layer, double dx, double dy, int& i, int& j) {
    const Raster& r = *layer.raster;
    const Placement p = place(layer);
    if (p.whole_pixels) {
        i = int(std::floor(dx)) - p.x;
        j = int(std::floor(dy)) - p.y;
    } else {
        i = int(std::floor((dx - layer.origin_x) / p.ratio_x)) - r.x0;
        j = int(std::floor((dy - layer.origin_y) / p.ratio_y)) - r.y0;
    }
    return i >= 0 && j >= 0 && i < r.width && j < r.height;
}

PixelRect bounds_of(const Layer& layer) {
    PixelRect b = raster_bounds(layer);
    if (layer.shadow_dy == 0) return b;
    PixelRect shadow = b;
    shadow.y += layer.shadow_dy;
    return united(b, shadow);
}

PixelRect raster_bounds(const Layer& layer) {
    const Raster& r = *layer.raster;
    Placement p = place(layer);
    if (p.whole_pixels) return {p.x, p.y, r.width, r.height};
    // Scaled art is filtered, which softens each edge by up to a raster pixel.
    int x0 = int(std::floor(layer.origin_x + p.ratio_x * (r.x0 - 1)));
    int y0 = int(std::floor(layer.origin_y + p.ratio_y * (r.y0 - 1)));
    int x1 = int(std::ceil(layer.origin_x + p.ratio_x * (r.x0 + r.width + 1)));
    int y1 = int(std::ceil(layer.origin_y + p.ratio_y * (r.y0 + r.height + 1)));
    return {x0, y0, x1 - x0, y1 - y0};
}

std::vector<Layer> collect_layers(Node& root, double scale, const std::function<void()>* ready) {
    std::vector<Layer> out;
    Place start;
    start.scale_x = start.scale_y = scale;
    collect(root, start, out, ready);
    return out;
}

SharedEnds shared_ends(const std::vector<Layer>& before, const std::vector<Layer>& after) {
    size_t head = 0;
    while (head < before.size() && head < after.size() && same_layer(before[head], after[head])) {
        ++head;
    }
    size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           same_layer(before[before.size() - 1 - tail], after[after.size() - 1 - tail])) {
        ++tail;
    }
    return {head, tail};
}

namespace {

// Layers in an unchanged run at the start and at the end of both lists draw the same pixels in
// the same order; every other layer, old or new, covers pixels that may change. Calls `use` with
// the bounds of each of those.
template <typename Use>
void for_each_changed(const std::vector<Layer>& before, const std::vector<Layer>& after, Use use) {
    const SharedEnds same = shared_ends(before, after);
    for (size_t i = same.head; i < before.size() - same.tail; ++i) use(bounds_of(before[i]));
    for (size_t i = same.head; i < after.size() - same.tail; ++i) use(bounds_of(after[i]));
}

}  // namespace

PixelRect changed_area(const std::vector<Layer>& before, const std::vector<Layer>& after) {
    PixelRect area;
    for_each_changed(before, after, [&](const PixelRect& b) { area = united(area, b); });
    return area;
}

namespace {

int64_t area_of(const PixelRect& r) {
    return r.empty() ? 0 : int64_t(r.width) * r.height;
}

// Each rectangle drawn on its own costs a pass over the layers and a draw of every layer under
// it, so rectangles stay few, and two are joined when their union adds at most a quarter of
// their area (neighbouring swatches of a palette, an item and its shadow).
constexpr size_t kMostAreas = 6;

}  // namespace

std::vector<PixelRect> changed_areas(const std::vector<Layer>& before,
                                     const std::vector<Layer>& after) {
    std::vector<PixelRect> areas;
    for_each_changed(before, after, [&](PixelRect r) {
        if (r.empty()) return;
        for (;;) {
            size_t best = areas.size();
            int64_t least = 0;
            for (size_t i = 0; i < areas.size(); ++i) {
                const int64_t added = area_of(united(areas[i], r)) - area_of(areas[i]) - area_of(r);
                if (best == areas.size() || added < least) {
                    best = i;
                    least = added;
                }
            }
            const bool join =
                best < areas.size() &&
                (4 * least <= area_of(areas[best]) + area_of(r) || areas.size() >= kMostAreas);
            if (!join) break;
            r = united(areas[best], r);  // the joined one may now meet another
            areas.erase(areas.begin() + std::ptrdiff_t(best));
        }
        areas.push_back(r);
    });
    return areas;
}

Node* topmost_at(const std::vector<Layer>& layers, double dx, double dy) {
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        int i = 0, j = 0;
        if (raster_pixel(*it, dx, dy, i, j) && it->raster->at(i, j) >> 24) return it->leaf;
    }
    return nullptr;
}

}  // namespace platform
