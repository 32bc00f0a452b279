#include "platform/web/compositor.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "platform/rects.h"
#include "platform/render/tint.h"

namespace platform::web {
namespace {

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
        const PixelRect box = intersection(bounds_of(layer), area);
        if (box.empty()) continue;
        const Raster& r = *layer.raster;
        const Placement p = place(layer);
        for (int y = box.y; y < box.y + box.height; ++y) {
            uint32_t* row = &target.at(0, y);
            if (p.whole_pixels) {
                const uint32_t* from = src + size_t(y - p.y) * r.width - p.x;
                for (int x = box.x; x < box.x + box.width; ++x) row[x] = over(from[x], row[x]);
                continue;
            }
            for (int x = box.x; x < box.x + box.width; ++x) {
                int i = 0, j = 0;
                if (raster_pixel(layer, x + 0.5, y + 0.5, i, j)) {
                    row[x] = over(src[size_t(j) * r.width + i], row[x]);
                }
            }
        }
    }
    tinted_->sweep();
}

void Compositor::compose(Bitmap& target, double scale, uint32_t fill) {
    if (target.pixels.data() == shown_pixels_) shown_pixels_ = nullptr;
    draw(target, {0, 0, target.width, target.height}, fill,
         collect_layers(stage_.root(), scale, nullptr));
    // The frame's copies stay: sweep once more only when the next frame is drawn.
    for (const Layer& layer : shown_) pixels_of(layer);
}

PixelRect Compositor::redraw(Bitmap& target, double scale, uint32_t fill) {
    last_scale_ = scale;
    std::vector<Layer> all = collect_layers(stage_.root(), scale, &ready_);
    const PixelRect whole{0, 0, target.width, target.height};
    const bool same = shown_pixels_ == target.pixels.data() && shown_width_ == target.width &&
                      shown_height_ == target.height && shown_scale_ == scale;
    const PixelRect area = same ? intersection(changed_area(shown_, all), whole) : whole;
    draw(target, area, fill, all);
    shown_ = std::move(all);
    shown_pixels_ = target.pixels.data();
    shown_width_ = target.width;
    shown_height_ = target.height;
    shown_scale_ = scale;
    return area;
}

Node* Compositor::node_at(double x, double y) {
    return topmost_at(collect_layers(stage_.root(), last_scale_, &ready_), x * last_scale_,
                      y * last_scale_);
}

}  // namespace platform::web
