#include "platform/web/compositor.h"

#include <map>
#include <utility>

#include "platform/rects.h"
#include "platform/render/tint.h"
#include "platform/web/art.h"
#include "platform/web/bridge.h"
#include "platform/web/services.h"

namespace platform::web {

// Tinted copies of the rasters shown lately, one canvas per raster and summed offset; an entry
// holds its raster, so no other raster can take its address while the entry lives.
struct Compositor::Tinted {
    struct Entry {
        std::shared_ptr<const Raster> raster;
        std::unique_ptr<PageRaster> copy;
        bool used = true;
    };
    std::map<std::pair<const Raster*, std::tuple<int, int, int>>, Entry> entries;
    // The pixels of the rasters shown tinted, read back once: a new swatch tints them again.
    struct Source {
        std::shared_ptr<const Raster> raster;
        std::vector<uint32_t> pixels;
        bool used = true;
    };
    std::map<const Raster*, Source> sources;

    const std::vector<uint32_t>& pixels_of(const std::shared_ptr<const Raster>& raster) {
        Source& s = sources[raster.get()];
        s.used = true;
        if (!s.raster) {
            s.raster = raster;
            const size_t count = size_t(raster->width) * raster->height;
            std::vector<uint8_t> rgba(count * 4);
            dh_raster_read(canvas_of(*raster), rgba.data());
            s.pixels.resize(count);
            to_premultiplied(rgba.data(), s.pixels.data(), count);
        }
        return s.pixels;
    }

    // Entries no frame used since the last sweep go.
    void sweep() {
        std::erase_if(entries, [](auto& kv) { return !std::exchange(kv.second.used, false); });
        std::erase_if(sources, [](auto& kv) { return !std::exchange(kv.second.used, false); });
    }
};

Compositor::Compositor(Stage& stage) : stage_(stage), tinted_(std::make_unique<Tinted>()) {
    ready_ = [alive = std::weak_ptr<bool>(alive_), s = &stage_] {
        if (alive.lock()) s->mark_dirty();
    };
}

Compositor::~Compositor() = default;

// The raster's own canvas, or its tinted copy: read back once, tinted by the desktop's kernel.
int Compositor::canvas_for(const Layer& layer) {
    const Raster& r = *layer.raster;
    if (layer.offsets.is_zero()) return canvas_of(r);
    const auto& o = layer.offsets;
    auto& e = tinted_->entries[{&r, {o.red, o.green, o.blue}}];
    e.used = true;
    if (!e.raster) {
        e.raster = layer.raster;
        const std::vector<uint32_t>& source = tinted_->pixels_of(layer.raster);
        std::vector<uint32_t> argb(source.size());
        tint_pixels(source.data(), argb.data(), source.size(), o);
        std::vector<uint8_t> rgba(argb.size() * 4);
        to_rgba(argb.data(), argb.size(), rgba.data());
        e.copy = std::make_unique<PageRaster>(dh_raster_from_rgba(rgba.data(), r.width, r.height));
    } else {
        tinted_->pixels_of(layer.raster);  // still shown tinted: its pixels stay
    }
    return e.copy->canvas;
}

void Compositor::draw(int target, int width, int height, const PixelRect& area, uint32_t fill,
                      const std::vector<Layer>& all) {
    records_.clear();
    for (const Layer& layer : all) {
        const int canvas = canvas_for(layer);  // keeps every shown copy fresh
        if (intersection(bounds_of(layer), area).empty()) continue;
        const Raster& r = *layer.raster;
        const Placement p = place(layer);
        if (p.whole_pixels) {
            records_.insert(records_.end(), {double(canvas), double(p.x), double(p.y),
                                             double(r.width), double(r.height)});
        } else {
            records_.insert(records_.end(), {double(canvas), layer.origin_x + p.ratio_x * r.x0,
                                             layer.origin_y + p.ratio_y * r.y0, p.ratio_x * r.width,
                                             p.ratio_y * r.height});
        }
    }
    dh_compose(target, width, height, area.x, area.y, area.width, area.height, fill,
               records_.data(), int(records_.size() / 5));
    tinted_->sweep();
}

void Compositor::compose(Bitmap& target, double scale, uint32_t fill) {
    draw(1, target.width, target.height, {0, 0, target.width, target.height}, fill,
         collect_layers(stage_.root(), scale, nullptr));
    const size_t count = target.pixels.size();
    std::vector<uint8_t> rgba(count * 4);
    dh_picture_read(rgba.data(), target.width, target.height);
    to_premultiplied(rgba.data(), target.pixels.data(), count);
    // The frame's copies stay: sweep once more only when the next frame is drawn.
    for (const Layer& layer : shown_) canvas_for(layer);
}

PixelRect Compositor::redraw(int width, int height, double scale, uint32_t fill) {
    last_scale_ = scale;
    shown_revision_ = stage_.revision();
    std::vector<Layer> all = collect_layers(stage_.root(), scale, &ready_);
    shown_incomplete_ = shared_art_queue()->urgent() > 0;
    const PixelRect whole{0, 0, width, height};
    const bool same =
        shown_valid_ && shown_width_ == width && shown_height_ == height && shown_scale_ == scale;
    const PixelRect area = same ? intersection(changed_area(shown_, all), whole) : whole;
    if (!area.empty()) draw(0, width, height, area, fill, all);
    shown_ = std::move(all);
    shown_valid_ = true;
    shown_width_ = width;
    shown_height_ = height;
    shown_scale_ = scale;
    return area;
}

// The rule of Renderer::node_at: the topmost layer whose pixel under the point is drawn. While
// nothing changed since the last frame, its layers are the ones on screen.
Node* Compositor::node_at(double x, double y) {
    const bool on_screen =
        shown_valid_ && shown_revision_ == stage_.revision() && shown_scale_ == last_scale_;
    std::vector<Layer> collected;
    if (!on_screen) collected = collect_layers(stage_.root(), last_scale_, &ready_);
    const std::vector<Layer>& layers = on_screen ? shown_ : collected;
    const double dx = x * last_scale_, dy = y * last_scale_;
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        int i = 0, j = 0;
        if (raster_pixel(*it, dx, dy, i, j) && dh_raster_alpha(canvas_of(*it->raster), i, j) > 0) {
            return it->leaf;
        }
    }
    return nullptr;
}

}  // namespace platform::web
