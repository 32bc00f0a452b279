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
using Place = LayerCollector::Place;

// Moves `at` to the node's own place and appends the node's own layer; false when neither it nor
// anything below it draws (hidden, or squashed flat).
bool add_own(Node& node, Place& at, std::vector<Layer>& out, const std::function<void()>* ready) {
    if (!node.visible()) return false;
    at.origin_x += at.scale_x * node.x();
    at.origin_y += at.scale_y * node.y();
    at.scale_x *= node.scale_x();
    at.scale_y *= node.scale_y();
    if (!(at.scale_x > 0 && at.scale_y > 0)) return false;  // squashed flat: nothing to draw or hit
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
    return true;
}

void collect(Node& node, Place at, std::vector<Layer>& out, const std::function<void()>* ready) {
    if (!add_own(node, at, out, ready)) return;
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

std::vector<Layer> LayerCollector::collect(Node& root, double scale,
                                           const std::function<void()>* ready,
                                           const std::vector<Layer>& last) {
    std::vector<Layer> out;
    out.reserve(last.size());
    Place start;
    start.scale_x = start.scale_y = scale;
    const size_t zero = 0;
    const uint64_t walk = ++walks_;
    const size_t before = entries_.size();
    collecting_ = true;
    visit(root, start, {root_walk_ ? &zero : nullptr, root_walk_, walk, 0, false}, ready, last,
          out);
    collecting_ = false;
    root_walk_ = walk;
    ++collection_;
    // Entries of nodes gone from the tree (an earlier doll's) are dropped now and then.
    reached_ = std::max(reached_, entries_.size() - before);
    if (std::exchange(forget_after_, false) || entries_.size() > 2 * reached_ + 256) forget();
    return out;
}

void LayerCollector::forget() {
    if (collecting_) {
        forget_after_ = true;
        return;
    }
    entries_.clear();
    root_walk_ = 0;
    reached_ = 0;
}

// A node and its ancestors are marked; one marked already had its ancestors marked then. A node
// with no entry was not reached by the last collection: what would show it (its parent's
// children, an ancestor's visibility or frame) marks the way from there.
void LayerCollector::node_changed(const Node& node, Change what) {
    for (const Node* n = &node; n; n = n->parent()) {
        auto it = entries_.find(n);
        if (it == entries_.end()) break;
        if (n == &node && what == Change::Children) it->second.fresh = collection_;
        if (it->second.changed == collection_) break;
        it->second.changed = collection_;
    }
}

void LayerCollector::visit(Node& node, const Place& at, const Parent& parent,
                           const std::function<void()>* ready, const std::vector<Layer>& last,
                           std::vector<Layer>& out) {
    Entry& entry = entries_[&node];  // entries stay put while others are added
    const bool known = parent.old_begin && !parent.fresh && entry.parent_walk == parent.old_walk;
    const size_t old_begin = known ? *parent.old_begin + entry.begin : 0;
    const size_t new_begin = out.size();
    if (known && entry.at == at && entry.changed != collection_) {
        const auto from = last.begin() + std::ptrdiff_t(old_begin);
        out.insert(out.end(), from, from + std::ptrdiff_t(entry.count));
    } else {
        const uint64_t old_walk = known ? entry.walk : 0;
        entry.walk = ++walks_;
        entry.at = at;
        Place own = at;
        if (add_own(node, own, out, ready)) {
            const Parent here{known ? &old_begin : nullptr, old_walk, entry.walk, new_begin,
                              parent.fresh || entry.fresh == collection_};
            for (const auto& child : node.children()) {
                if (node.draws_child(*child)) visit(*child, own, here, ready, last, out);
            }
        }
        entry.count = out.size() - new_begin;
    }
    entry.begin = new_begin - parent.new_begin;
    entry.parent_walk = parent.new_walk;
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
void for_each_changed(const std::vector<Layer>& before, const std::vector<Layer>& after,
                      const SharedEnds& same, Use use) {
    for (size_t i = same.head; i < before.size() - same.tail; ++i) use(bounds_of(before[i]));
    for (size_t i = same.head; i < after.size() - same.tail; ++i) use(bounds_of(after[i]));
}

}  // namespace

PixelRect changed_area(const std::vector<Layer>& before, const std::vector<Layer>& after) {
    PixelRect area;
    for_each_changed(before, after, shared_ends(before, after),
                     [&](const PixelRect& b) { area = united(area, b); });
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
    return changed_areas(before, after, shared_ends(before, after));
}

std::vector<PixelRect> changed_areas(const std::vector<Layer>& before,
                                     const std::vector<Layer>& after, const SharedEnds& same) {
    std::vector<PixelRect> areas;
    for_each_changed(before, after, same, [&](PixelRect r) {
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

OpaqueRows opaque_rows(const uint8_t* alpha, int width, int height) {
    OpaqueRows rows;
    rows.runs.reserve(size_t(std::max(height, 0)));
    for (int j = 0; j < height; ++j) {
        const uint8_t* row = alpha + size_t(j) * size_t(width);
        std::pair<int, int> best{0, 0};
        for (int i = 0; i < width;) {
            if (row[i] != 255) {
                ++i;
                continue;
            }
            int end = i;
            while (end < width && row[end] == 255) ++end;
            if (end - i > best.second - best.first) best = {i, end};
            i = end;
        }
        rows.runs.push_back(best);
    }
    return rows;
}

bool hides(const OpaqueRows& rows, int x, int y, const PixelRect& area) {
    if (area.empty()) return false;
    const int left = area.x - x, right = area.x + area.width - x;
    const int top = area.y - y, bottom = area.y + area.height - y;
    if (top < 0 || bottom > int(rows.runs.size())) return false;
    for (int j = top; j < bottom; ++j) {
        const auto& run = rows.runs[size_t(j)];
        if (run.first > left || run.second < right) return false;
    }
    return true;
}

Node* topmost_at(const std::vector<Layer>& layers, double dx, double dy) {
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        int i = 0, j = 0;
        if (raster_pixel(*it, dx, dy, i, j) && it->raster->at(i, j) >> 24) return it->leaf;
    }
    return nullptr;
}

}  // namespace platform
