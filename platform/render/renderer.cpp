#include "platform/render/renderer.h"

#include <cairo.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/rects.h"
#include "platform/render/tint.h"

namespace platform {
namespace {

// How many composes an unused cache entry survives: long enough that the window and a picture
// drawn at another scale in between do not throw away each other's tinted copies.
constexpr uint64_t kKeepUnusedComposes = 3;

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

SurfacePtr wrap_pixels(const uint32_t* pixels, int width, int height) {
    // cairo only reads a source surface, so handing it const pixels is safe.
    auto* data = reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pixels));
    return {cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, width, height,
                                                width * int(sizeof(uint32_t))),
            &cairo_surface_destroy};
}

bool same_scale(double a, double b) {
    return std::abs(a - b) <= 1e-9 * std::max(a, b);
}

int nearest_pixel(double v) {
    return int(std::floor(v + 0.5));
}

// Where a layer's raster lands. When the raster was made at the layer's device scale (the usual
// case) it is placed on whole pixels, which keeps pixman on its unscaled fast paths and the art
// sharp; otherwise it is scaled by the ratio of the two scales.
struct Placement {
    bool whole_pixels;
    int x, y;                 // device pixel of raster pixel (0, 0), when whole_pixels
    double ratio_x, ratio_y;  // device pixels per raster pixel, otherwise
};

Placement place(const Renderer::Layer& layer) {
    const Raster& r = *layer.raster;
    if (same_scale(r.scale_x, layer.scale_x) && same_scale(r.scale_y, layer.scale_y)) {
        return {true, nearest_pixel(layer.origin_x) + r.x0, nearest_pixel(layer.origin_y) + r.y0, 1,
                1};
    }
    return {false, 0, 0, layer.scale_x / r.scale_x, layer.scale_y / r.scale_y};
}

// Alpha of the layer's pixel under device point (dx, dy), 0 outside its raster.
uint32_t alpha_at(const Renderer::Layer& layer, double dx, double dy) {
    const Raster& r = *layer.raster;
    Placement p = place(layer);
    int i, j;
    if (p.whole_pixels) {
        i = int(std::floor(dx)) - p.x;
        j = int(std::floor(dy)) - p.y;
    } else {
        i = int(std::floor((dx - layer.origin_x) / p.ratio_x)) - r.x0;
        j = int(std::floor((dy - layer.origin_y) / p.ratio_y)) - r.y0;
    }
    if (i < 0 || j < 0 || i >= r.width || j >= r.height) return 0;
    return r.at(i, j) >> 24;
}

PixelRect bounds_of(const Renderer::Layer& layer) {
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

bool same_layer(const Renderer::Layer& a, const Renderer::Layer& b) {
    return a.leaf == b.leaf && a.raster == b.raster && a.origin_x == b.origin_x &&
           a.origin_y == b.origin_y && a.scale_x == b.scale_x && a.scale_y == b.scale_y &&
           a.offsets == b.offsets;
}

// Everything that may look different between two frames. Layers in an unchanged run at the start
// and at the end of both lists draw the same pixels in the same order; every other layer, old or
// new, covers pixels that may change.
PixelRect changed_area(const std::vector<Renderer::Layer>& before,
                       const std::vector<Renderer::Layer>& after) {
    size_t head = 0;
    while (head < before.size() && head < after.size() && same_layer(before[head], after[head])) {
        ++head;
    }
    size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           same_layer(before[before.size() - 1 - tail], after[after.size() - 1 - tail])) {
        ++tail;
    }
    PixelRect area;
    for (size_t i = head; i < before.size() - tail; ++i) area = united(area, bounds_of(before[i]));
    for (size_t i = head; i < after.size() - tail; ++i) area = united(area, bounds_of(after[i]));
    return area;
}

// With `ready`, a drawing may hand back a raster of another scale while it makes the exact one.
void collect(Node& node, Renderer::Layer at, std::vector<Renderer::Layer>& out,
             const std::function<void()>* ready) {
    if (!node.visible()) return;
    at.origin_x += at.scale_x * node.x();
    at.origin_y += at.scale_y * node.y();
    at.scale_x *= node.scale_x();
    at.scale_y *= node.scale_y();
    if (!(at.scale_x > 0 && at.scale_y > 0)) return;  // squashed flat: nothing to draw or hit
    at.offsets = at.offsets + node.tint();
    if (const auto& drawing = node.drawing()) {
        auto raster = ready ? drawing->raster_soon(at.scale_x, at.scale_y, *ready)
                            : drawing->raster(at.scale_x, at.scale_y);
        if (raster && raster->width > 0 && raster->height > 0) {
            out.push_back(at);
            out.back().leaf = &node;
            out.back().raster = std::move(raster);
        }
    }
    for (const auto& child : node.children()) {
        if (node.draws_child(*child)) collect(*child, at, out, ready);
    }
}

}  // namespace

// Cairo surfaces for the rasters drawn lately, one per raster and summed offset. An untinted entry
// wraps the raster's own pixels; a tinted one owns its tinted copy. Entries hold their raster, so
// a key's address cannot be reused by another raster while the entry lives.
struct Renderer::Cache {
    struct Key {
        const Raster* raster;
        ColourOffsets offsets;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            size_t h = std::hash<const void*>()(k.raster);
            for (int v : {k.offsets.red, k.offsets.green, k.offsets.blue}) {
                h = h * 1000003u ^ std::hash<int>()(v);
            }
            return h;
        }
    };
    struct Entry {
        std::shared_ptr<const Raster> raster;
        std::vector<uint32_t> tinted;
        SurfacePtr surface{nullptr, &cairo_surface_destroy};
        uint64_t last_used = 0;
    };

    std::unordered_map<Key, Entry, KeyHash> entries;
    uint64_t composes = 0;

    cairo_surface_t* surface_for(const Layer& layer) {
        const Raster& r = *layer.raster;
        Entry& e = entries[Key{&r, layer.offsets}];
        if (!e.surface) {
            e.raster = layer.raster;
            const uint32_t* pixels = r.pixels.data();
            if (!layer.offsets.is_zero()) {
                e.tinted.resize(r.pixels.size());
                tint_pixels(r.pixels.data(), e.tinted.data(), r.pixels.size(), layer.offsets);
                pixels = e.tinted.data();
            }
            e.surface = wrap_pixels(pixels, r.width, r.height);
        }
        e.last_used = composes;
        return e.surface.get();
    }

    // Entries unused for a while go, and at once those whose raster nobody else holds any more
    // (its drawing is gone or has replaced it, as a doll switch does for all of them): no frame
    // can ask for that raster again, and a zoomed doll's rasters are tens of MiB.
    void drop_unused() {
        std::erase_if(entries, [this](const auto& kv) {
            return kv.second.raster.use_count() == 1 ||
                   kv.second.last_used + kKeepUnusedComposes < composes;
        });
    }
};

Renderer::Renderer(Stage& stage)
    : stage_(stage), cache_(std::make_unique<Cache>()), alive_(std::make_shared<bool>(true)) {
    // A crisp raster made in the background means the frame is due again.
    ready_ = [alive = std::weak_ptr<bool>(alive_), stage = &stage_] {
        if (alive.lock()) stage->mark_dirty();
    };
}

Renderer::~Renderer() = default;

std::vector<Renderer::Layer> Renderer::collect_layers(double scale, bool wait) {
    std::vector<Layer> out;
    Layer start;
    start.scale_x = start.scale_y = scale;
    collect(stage_.root(), start, out, wait ? nullptr : &ready_);
    return out;
}

std::vector<Renderer::Layer> Renderer::layers(double scale) {
    return collect_layers(scale, true);
}

void Renderer::compose(Bitmap& target, double scale, uint32_t fill) {
    if (target.pixels.data() == shown_.pixels) shown_.pixels = nullptr;  // no longer what it was
    last_scale_ = scale;
    std::vector<Layer> all;
    if (scale > 0) all = layers(scale);
    draw(target, {0, 0, target.width, target.height}, fill, all);
}

PixelRect Renderer::redraw(Bitmap& target, double scale, uint32_t fill) {
    last_scale_ = scale;
    std::vector<Layer> all;
    if (scale > 0) all = collect_layers(scale, false);
    const PixelRect whole{0, 0, target.width, target.height};
    const bool same_bitmap = shown_.pixels == target.pixels.data() &&
                             shown_.width == target.width && shown_.height == target.height &&
                             shown_.scale == scale && shown_.fill == fill;
    PixelRect area = same_bitmap ? intersection(changed_area(shown_.layers, all), whole) : whole;
    draw(target, area, fill, all);
    shown_ = {target.pixels.data(), target.width, target.height, scale, fill, std::move(all)};
    cache_->drop_unused();  // the layers shown before held their rasters until now
    return area;
}

// Fills `area` and draws over it every layer that reaches into it. Every layer's cache entry is
// kept fresh, drawn or not, so that a small redraw does not age out the copies of the rest.
void Renderer::draw(Bitmap& target, const PixelRect& area, uint32_t fill,
                    const std::vector<Layer>& all) {
    ++cache_->composes;
    if (!area.empty()) {
        // pixman's SIMD fill: a plain loop at -O2 costs a fifth of a whole frame.
        pixman_fill(target.pixels.data(), target.width, 32, area.x, area.y, area.width, area.height,
                    fill);
    }
    SurfacePtr surface{nullptr, &cairo_surface_destroy};
    cairo_t* cr = nullptr;
    if (!area.empty()) {
        surface = wrap_pixels(target.pixels.data(), target.width, target.height);
        cr = cairo_create(surface.get());
        cairo_rectangle(cr, area.x, area.y, area.width, area.height);
        cairo_clip(cr);
    }
    for (const Layer& layer : all) {
        cairo_surface_t* source = cache_->surface_for(layer);
        if (!cr || intersection(bounds_of(layer), area).empty()) continue;
        Placement p = place(layer);
        if (p.whole_pixels) {
            cairo_set_source_surface(cr, source, p.x, p.y);
        } else {
            cairo_save(cr);
            cairo_translate(cr, layer.origin_x, layer.origin_y);
            cairo_scale(cr, p.ratio_x, p.ratio_y);
            cairo_set_source_surface(cr, source, layer.raster->x0, layer.raster->y0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        }
        cairo_paint(cr);
        if (!p.whole_pixels) cairo_restore(cr);
    }
    if (cr) {
        cairo_destroy(cr);
        cairo_surface_flush(surface.get());
    }
    cache_->drop_unused();
}

Node* Renderer::node_at(double x, double y) {
    const double dx = x * last_scale_, dy = y * last_scale_;
    std::vector<Layer> all = collect_layers(last_scale_, false);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (alpha_at(*it, dx, dy) > 0) return it->leaf;
    }
    return nullptr;
}

bool Renderer::click(double x, double y) {
    Node* leaf = node_at(x, y);
    Node* target = leaf ? tap_target(*leaf) : nullptr;
    if (!target) return false;
    target->run_tap();
    return true;
}

}  // namespace platform
