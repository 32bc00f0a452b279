#include "platform/web/compositor.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "platform/render/tint.h"

namespace platform::web {
namespace {

bool same_scale(double a, double b) {
    return std::abs(a - b) <= 1e-9 * std::max(a, b);
}

// Where a layer lands: on whole pixels when its raster was made at the layer's scale, otherwise
// scaled by the ratio of the two scales (a zoom or resize until the crisp raster is made).
struct Placement {
    bool whole;
    int x, y;                 // device pixel of raster pixel (0, 0), when whole
    double ratio_x, ratio_y;  // device pixels per raster pixel, otherwise
};

Placement place(const Compositor::Layer& l) {
    const Raster& r = *l.raster;
    if (same_scale(r.scale_x, l.scale_x) && same_scale(r.scale_y, l.scale_y)) {
        return {true, int(std::floor(l.origin_x + 0.5)) + r.x0,
                int(std::floor(l.origin_y + 0.5)) + r.y0, 1, 1};
    }
    return {false, 0, 0, l.scale_x / r.scale_x, l.scale_y / r.scale_y};
}

PixelRect bounds_of(const Compositor::Layer& l) {
    const Raster& r = *l.raster;
    const Placement p = place(l);
    if (p.whole) return {p.x, p.y, r.width, r.height};
    const int x0 = int(std::floor(l.origin_x + p.ratio_x * r.x0));
    const int y0 = int(std::floor(l.origin_y + p.ratio_y * r.y0));
    const int x1 = int(std::ceil(l.origin_x + p.ratio_x * (r.x0 + r.width)));
    const int y1 = int(std::ceil(l.origin_y + p.ratio_y * (r.y0 + r.height)));
    return {x0, y0, x1 - x0, y1 - y0};
}

// The raster pixel under device pixel (dx, dy), or false outside the raster.
bool raster_pixel(const Compositor::Layer& l, const Placement& p, double dx, double dy, int& i,
                  int& j) {
    const Raster& r = *l.raster;
    if (p.whole) {
        i = int(std::floor(dx)) - p.x;
        j = int(std::floor(dy)) - p.y;
    } else {
        i = int(std::floor((dx - l.origin_x) / p.ratio_x)) - r.x0;
        j = int(std::floor((dy - l.origin_y) / p.ratio_y)) - r.y0;
    }
    return i >= 0 && j >= 0 && i < r.width && j < r.height;
}

PixelRect unite(const PixelRect& a, const PixelRect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.width, b.x + b.width);
    const int y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect intersect(const PixelRect& a, const PixelRect& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.width, b.x + b.width);
    const int y1 = std::min(a.y + a.height, b.y + b.height);
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

bool same_layer(const Compositor::Layer& a, const Compositor::Layer& b) {
    return a.leaf == b.leaf && a.raster == b.raster && a.origin_x == b.origin_x &&
           a.origin_y == b.origin_y && a.scale_x == b.scale_x && a.scale_y == b.scale_y &&
           a.offsets == b.offsets;
}

// Layers in an unchanged run at both ends of the two lists draw the same pixels; every other
// layer, old or new, covers pixels that may change.
PixelRect changed_area(const std::vector<Compositor::Layer>& before,
                       const std::vector<Compositor::Layer>& after) {
    size_t head = 0, tail = 0;
    while (head < before.size() && head < after.size() && same_layer(before[head], after[head])) {
        ++head;
    }
    while (tail < before.size() - head && tail < after.size() - head &&
           same_layer(before[before.size() - 1 - tail], after[after.size() - 1 - tail])) {
        ++tail;
    }
    PixelRect area;
    for (size_t i = head; i < before.size() - tail; ++i) area = unite(area, bounds_of(before[i]));
    for (size_t i = head; i < after.size() - tail; ++i) area = unite(area, bounds_of(after[i]));
    return area;
}

void collect(Node& node, Compositor::Layer at, std::vector<Compositor::Layer>& out,
             const std::function<void()>* ready) {
    if (!node.visible()) return;
    at.origin_x += at.scale_x * node.x();
    at.origin_y += at.scale_y * node.y();
    at.scale_x *= node.scale_x();
    at.scale_y *= node.scale_y();
    if (!(at.scale_x > 0 && at.scale_y > 0)) return;
    at.offsets = at.offsets + node.tint();
    if (const auto& drawing = node.drawing()) {
        at.raster = ready ? drawing->raster_soon(at.scale_x, at.scale_y, *ready)
                          : drawing->raster(at.scale_x, at.scale_y);
        if (at.raster && at.raster->width > 0 && at.raster->height > 0) {
            at.leaf = &node;
            out.push_back(at);
        }
        at.raster = nullptr;
    }
    for (const auto& child : node.children()) {
        if (node.draws_child(*child)) collect(*child, at, out, ready);
    }
}

// Premultiplied source-over of one pixel.
inline uint32_t over(uint32_t src, uint32_t dst) {
    const uint32_t keep = 255 - (src >> 24);
    if (keep == 255) return dst;
    if (keep == 0) return src;
    auto scaled = [keep](uint32_t c) {
        const uint32_t v = c * keep + 128;
        return (v + (v >> 8)) >> 8;
    };
    const uint32_t rb = scaled(dst & 0xff) | scaled((dst >> 16) & 0xff) << 16;
    const uint32_t ag = scaled((dst >> 8) & 0xff) << 8 | scaled(dst >> 24) << 24;
    return src + (rb | ag);
}

}  // namespace

// Tinted copies of the rasters shown lately, one per raster and summed offset; an entry holds its
// raster, so no other raster can take its address while the entry lives.
struct Compositor::Tinted {
    struct Entry {
        std::shared_ptr<const Raster> raster;
        std::vector<uint32_t> pixels;
        bool used = true;
    };
    std::map<std::pair<const Raster*, std::tuple<int, int, int>>, Entry> entries;

    // Entries no frame used since the last sweep go.
    void sweep() {
        std::erase_if(entries, [](auto& kv) { return !std::exchange(kv.second.used, false); });
    }
};

Compositor::Compositor(Stage& stage) : stage_(stage), tinted_(std::make_unique<Tinted>()) {
    ready_ = [alive = std::weak_ptr<bool>(alive_), s = &stage_] {
        if (alive.lock()) s->mark_dirty();
    };
}

Compositor::~Compositor() = default;

std::vector<Compositor::Layer> Compositor::collect_layers(double scale, bool wait) {
    std::vector<Layer> out;
    Layer start;
    start.scale_x = start.scale_y = scale;
    collect(stage_.root(), start, out, wait ? nullptr : &ready_);
    return out;
}

const uint32_t* Compositor::pixels_of(const Layer& layer) {
    const Raster& r = *layer.raster;
    if (layer.offsets.is_zero()) return r.pixels.data();
    const auto& o = layer.offsets;
    auto& e = tinted_->entries[{&r, {o.red, o.green, o.blue}}];
    e.used = true;
    if (!e.raster) {
        e.raster = layer.raster;
        e.pixels.resize(r.pixels.size());
        tint_pixels(r.pixels.data(), e.pixels.data(), r.pixels.size(), o);
    }
    return e.pixels.data();
}

void Compositor::draw(Bitmap& target, const PixelRect& area, uint32_t fill,
                      const std::vector<Layer>& all) {
    for (int y = area.y; y < area.y + area.height; ++y) {
        std::fill_n(&target.at(area.x, y), area.width, fill);
    }
    for (const Layer& layer : all) {
        const uint32_t* src = pixels_of(layer);  // keeps every shown copy fresh
        const PixelRect box = intersect(bounds_of(layer), area);
        if (box.empty()) continue;
        const Raster& r = *layer.raster;
        const Placement p = place(layer);
        for (int y = box.y; y < box.y + box.height; ++y) {
            uint32_t* row = &target.at(0, y);
            if (p.whole) {
                const uint32_t* from = src + size_t(y - p.y) * r.width - p.x;
                for (int x = box.x; x < box.x + box.width; ++x) row[x] = over(from[x], row[x]);
                continue;
            }
            for (int x = box.x; x < box.x + box.width; ++x) {
                int i = 0, j = 0;
                if (raster_pixel(layer, p, x + 0.5, y + 0.5, i, j)) {
                    row[x] = over(src[size_t(j) * r.width + i], row[x]);
                }
            }
        }
    }
    tinted_->sweep();
}

void Compositor::compose(Bitmap& target, double scale, uint32_t fill) {
    if (target.pixels.data() == shown_pixels_) shown_pixels_ = nullptr;
    draw(target, {0, 0, target.width, target.height}, fill, collect_layers(scale, true));
    // The frame's copies stay: sweep once more only when the next frame is drawn.
    for (const Layer& layer : shown_) pixels_of(layer);
}

PixelRect Compositor::redraw(Bitmap& target, double scale, uint32_t fill) {
    last_scale_ = scale;
    std::vector<Layer> all = collect_layers(scale, false);
    const PixelRect whole{0, 0, target.width, target.height};
    const bool same = shown_pixels_ == target.pixels.data() && shown_width_ == target.width &&
                      shown_height_ == target.height && shown_scale_ == scale;
    const PixelRect area = same ? intersect(changed_area(shown_, all), whole) : whole;
    draw(target, area, fill, all);
    shown_ = std::move(all);
    shown_pixels_ = target.pixels.data();
    shown_width_ = target.width;
    shown_height_ = target.height;
    shown_scale_ = scale;
    return area;
}

Node* Compositor::node_at(double x, double y) {
    const double dx = x * last_scale_, dy = y * last_scale_;
    const std::vector<Layer> all = collect_layers(last_scale_, false);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        int i = 0, j = 0;
        if (raster_pixel(*it, place(*it), dx, dy, i, j) && it->raster->at(i, j) >> 24) {
            return it->leaf;
        }
    }
    return nullptr;
}

}  // namespace platform::web
