#include "platform/render/renderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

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

void collect(Node& node, Renderer::Layer at, std::vector<Renderer::Layer>& out) {
    if (!node.visible()) return;
    at.origin_x += at.scale_x * node.x();
    at.origin_y += at.scale_y * node.y();
    at.scale_x *= node.scale_x();
    at.scale_y *= node.scale_y();
    if (!(at.scale_x > 0 && at.scale_y > 0)) return;  // squashed flat: nothing to draw or hit
    at.offsets = at.offsets + node.tint();
    if (const auto& drawing = node.drawing()) {
        auto raster = drawing->raster(at.scale_x, at.scale_y);
        if (raster && raster->width > 0 && raster->height > 0) {
            out.push_back(at);
            out.back().leaf = &node;
            out.back().raster = std::move(raster);
        }
    }
    for (const auto& child : node.children()) {
        if (node.draws_child(*child)) collect(*child, at, out);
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

    void drop_unused() {
        std::erase_if(entries, [this](const auto& kv) {
            return kv.second.last_used + kKeepUnusedComposes < composes;
        });
    }
};

Renderer::Renderer(Stage& stage) : stage_(stage), cache_(std::make_unique<Cache>()) {}

Renderer::~Renderer() = default;

std::vector<Renderer::Layer> Renderer::layers(double scale) {
    std::vector<Layer> out;
    Layer start;
    start.scale_x = start.scale_y = scale;
    collect(stage_.root(), start, out);
    return out;
}

void Renderer::compose(Bitmap& target, double scale, uint32_t fill) {
    std::fill(target.pixels.begin(), target.pixels.end(), fill);
    last_scale_ = scale;
    if (target.width <= 0 || target.height <= 0 || !(scale > 0)) return;

    ++cache_->composes;
    SurfacePtr surface = wrap_pixels(target.pixels.data(), target.width, target.height);
    cairo_t* cr = cairo_create(surface.get());
    for (const Layer& layer : layers(scale)) {
        cairo_surface_t* source = cache_->surface_for(layer);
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
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
    cache_->drop_unused();
}

Node* Renderer::node_at(double x, double y) {
    const double dx = x * last_scale_, dy = y * last_scale_;
    std::vector<Layer> all = layers(last_scale_);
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
