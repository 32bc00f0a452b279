#include "platform/render/renderer.h"

#include <cairo.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/compose/emphasis.h"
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

PixelRect overlay_bounds(const Overlay& o) {
    if (!o.picture) return {};
    return {o.x, o.y, o.picture->width, o.picture->height};
}

// The overlays that appeared or went between two frames cover pixels that change.
PixelRect changed_overlays(const std::vector<Overlay>& before, const std::vector<Overlay>& after) {
    PixelRect area;
    for (const Overlay& o : before) {
        if (std::find(after.begin(), after.end(), o) == after.end())
            area = united(area, overlay_bounds(o));
    }
    for (const Overlay& o : after) {
        if (std::find(before.begin(), before.end(), o) == before.end())
            area = united(area, overlay_bounds(o));
    }
    return area;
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

    // The shadows of a lifted control, all under its first layer, so that none falls on the
    // control's own art.
    void draw_shadows(cairo_t* cr, const std::vector<Layer>& all) {
        cairo_set_source_rgba(cr, kShadowRed, kShadowGreen, kShadowBlue, kShadowAlpha);
        for (const Layer& layer : all) {
            if (layer.shadow_dy == 0) continue;
            cairo_surface_t* source = surface_for(layer);
            Placement p = place(layer);
            cairo_save(cr);
            if (p.whole_pixels) {
                cairo_translate(cr, p.x, p.y + layer.shadow_dy);
            } else {
                cairo_translate(cr, layer.origin_x, layer.origin_y + layer.shadow_dy);
                cairo_scale(cr, p.ratio_x, p.ratio_y);
                cairo_translate(cr, layer.raster->x0, layer.raster->y0);
            }
            cairo_mask_surface(cr, source, 0, 0);
            cairo_restore(cr);
        }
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

std::vector<Renderer::Layer> Renderer::layers(double scale, bool wait) {
    return collect_layers(stage_.root(), scale, wait ? nullptr : &ready_);
}

void Renderer::set_emphasis(const Node* control, Emphasis how) {
    emphasised_ = how == Emphasis::none ? nullptr : control;
    emphasis_ = emphasised_ ? how : Emphasis::none;
}

void Renderer::set_overlays(std::vector<Overlay> overlays) {
    overlays_ = std::move(overlays);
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
    if (scale > 0) all = layers(scale, false);
    emphasise(all, emphasised_, emphasis_, scale);
    const PixelRect whole{0, 0, target.width, target.height};
    const bool same_bitmap = shown_.pixels == target.pixels.data() &&
                             shown_.width == target.width && shown_.height == target.height &&
                             shown_.scale == scale && shown_.fill == fill;
    PixelRect area = whole;
    if (same_bitmap) {
        area = intersection(
            united(changed_area(shown_.layers, all), changed_overlays(shown_.overlays, overlays_)),
            whole);
    }
    draw(target, area, fill, all, overlays_);
    shown_ = {target.pixels.data(), target.width, target.height, scale, fill,
              std::move(all),       overlays_};
    cache_->drop_unused();  // the layers shown before held their rasters until now
    return area;
}

// Fills `area` and draws over it every layer that reaches into it, then the overlays. Every
// layer's cache entry is kept fresh, drawn or not, so that a small redraw does not age out the
// copies of the rest.
void Renderer::draw(Bitmap& target, const PixelRect& area, uint32_t fill,
                    const std::vector<Layer>& all, const std::vector<Overlay>& overlays) {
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
    bool shadows_drawn = false;
    for (const Layer& layer : all) {
        cairo_surface_t* source = cache_->surface_for(layer);
        if (!cr || intersection(bounds_of(layer), area).empty()) continue;
        if (layer.emphasis == Emphasis::hover && !shadows_drawn) {
            cache_->draw_shadows(cr, all);
            shadows_drawn = true;
        }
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
    for (const Overlay& overlay : overlays) {
        if (!cr || intersection(overlay_bounds(overlay), area).empty()) continue;
        const Bitmap& picture = *overlay.picture;
        SurfacePtr over = wrap_pixels(picture.pixels.data(), picture.width, picture.height);
        cairo_set_source_surface(cr, over.get(), overlay.x, overlay.y);
        cairo_paint(cr);
    }
    if (cr) {
        cairo_destroy(cr);
        cairo_surface_flush(surface.get());
    }
    cache_->drop_unused();
}

Node* Renderer::node_at(double x, double y) {
    return topmost_at(layers(last_scale_, false), x * last_scale_, y * last_scale_);
}

bool Renderer::click(double x, double y) {
    Node* leaf = node_at(x, y);
    Node* target = leaf ? tap_target(*leaf) : nullptr;
    if (!target) return false;
    target->run_tap();
    return true;
}

}  // namespace platform
