#include "platform/web/compositor.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <iterator>
#include <unordered_map>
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
    // Looked up for every tinted layer of every frame, so hashed.
    struct Key {
        const Raster* raster;
        int red, green, blue;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            const size_t h = std::hash<const Raster*>{}(k.raster);
            return h ^ (size_t(k.red) * 0x9e3779b1u + size_t(k.green) * 0x85ebca77u +
                        size_t(k.blue) * 0xc2b2ae3du);
        }
    };
    std::unordered_map<Key, Entry, KeyHash> entries;
    // A raster's pixels read back once, unpremultiplied RGBA as the page hands them over.
    struct Source {
        std::shared_ptr<const Raster> raster;
        std::vector<uint8_t> rgba;
        bool used = true;
    };
    // The rasters shown tinted: a new swatch tints their pixels again.
    std::unordered_map<const Raster*, Source> sources;
    // Rasters a wear showed first, read back when the page was idle, newest last: the next swatch
    // tints the item just worn without waiting for its pixels.
    std::deque<Source> ahead;
    std::vector<std::shared_ptr<const Raster>> to_read;  // at the next idle turn
    std::vector<uint8_t> tinted;                         // the copy being made

    // Whether the raster's pixels are read already.
    bool holds(const Raster& raster) const {
        return sources.contains(&raster) ||
               std::any_of(ahead.begin(), ahead.end(),
                           [&](const Source& s) { return s.raster.get() == &raster; });
    }

    static Source read(const std::shared_ptr<const Raster>& raster) {
        Source s{raster, std::vector<uint8_t>(size_t(raster->width) * raster->height * 4)};
        dh_raster_read(canvas_of(*raster), s.rgba.data());
        return s;
    }

    const std::vector<uint8_t>& pixels_of(const std::shared_ptr<const Raster>& raster) {
        auto it = sources.find(raster.get());
        if (it == sources.end()) {
            auto early = std::find_if(ahead.begin(), ahead.end(),
                                      [&](const Source& s) { return s.raster == raster; });
            Source s = early != ahead.end() ? std::move(*early) : read(raster);
            if (early != ahead.end()) ahead.erase(early);
            it = sources.emplace(raster.get(), std::move(s)).first;
        }
        it->second.used = true;
        return it->second.rgba;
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

// The raster's own canvas, or its tinted copy: its pixels read back once, tinted by the colour
// rule on the unpremultiplied channels the page hands over.
int Compositor::canvas_for(const Layer& layer) {
    const Raster& r = *layer.raster;
    if (layer.offsets.is_zero()) return canvas_of(r);
    const auto& o = layer.offsets;
    auto& e = tinted_->entries[{&r, o.red, o.green, o.blue}];
    e.used = true;
    const std::vector<uint8_t>& source = tinted_->pixels_of(layer.raster);  // shown: they stay
    if (!e.raster) {
        e.raster = layer.raster;
        tinted_->tinted.resize(source.size());
        tint_rgba(source.data(), tinted_->tinted.data(), source.size() / 4, o);
        e.copy = std::make_unique<PageRaster>(
            dh_raster_from_rgba(tinted_->tinted.data(), r.width, r.height));
    }
    return e.copy->canvas;
}

// A frame that shows a few rasters for the first time (an item worn) has them read back when the
// page is idle. One that shows many (a doll, a palette) is no wear: reading them all would hold
// up the art's decoding, and the items read before are no longer the ones just worn. Only the
// layers between the two frames' shared ends can be new.
void Compositor::read_ahead_later(const std::vector<Layer>& before,
                                  const std::vector<Layer>& after) {
    const SharedEnds same = shared_ends(before, after);
    const auto gone_begin = before.begin() + std::ptrdiff_t(same.head);
    const auto gone_end = before.end() - std::ptrdiff_t(same.tail);
    std::vector<std::shared_ptr<const Raster>> fresh;
    for (size_t i = same.head; i < after.size() - same.tail; ++i) {
        const Raster* raster = after[i].raster.get();
        if (std::any_of(gone_begin, gone_end,
                        [&](const Layer& l) { return l.raster.get() == raster; })) {
            continue;
        }
        if (fresh.size() == kReadAheadFrame) {
            tinted_->ahead.clear();
            tinted_->to_read.clear();
            return;
        }
        fresh.push_back(after[i].raster);
    }
    // What is read already needs no idle turn.
    std::erase_if(fresh, [&](const auto& raster) { return tinted_->holds(*raster); });
    if (fresh.empty()) return;
    tinted_->to_read = std::move(fresh);
    dh_idle_request();
}

void Compositor::work_when_idle() {
    for (auto& raster : std::exchange(tinted_->to_read, {})) {
        if (tinted_->holds(*raster)) continue;
        tinted_->ahead.push_back(Tinted::read(raster));
        if (tinted_->ahead.size() > kReadAheadKept) tinted_->ahead.pop_front();
    }
}

void Compositor::draw(int target, int width, int height, const std::vector<PixelRect>& areas,
                      uint32_t fill, const std::vector<Layer>& all) {
    placed_.clear();
    for (const Layer& layer : all) {
        const int canvas = canvas_for(layer);  // keeps every shown copy fresh
        const Raster& r = *layer.raster;
        const Placement p = place(layer);
        if (p.whole_pixels) {
            placed_.push_back(
                {bounds_of(layer),
                 {double(canvas), double(p.x), double(p.y), double(r.width), double(r.height), 1}});
        } else {
            placed_.push_back({bounds_of(layer),
                               {double(canvas), layer.origin_x + p.ratio_x * r.x0,
                                layer.origin_y + p.ratio_y * r.y0, p.ratio_x * r.width,
                                p.ratio_y * r.height, 0}});
        }
    }
    // Each rectangle is drawn on its own, with just the layers that meet it; the page draws them
    // all in one call.
    frame_.clear();
    for (const PixelRect& area : areas) {
        const size_t head = frame_.size();
        frame_.insert(frame_.end(),
                      {double(area.x), double(area.y), double(area.width), double(area.height), 0});
        int count = 0;
        for (const Placed& layer : placed_) {
            if (intersection(layer.bounds, area).empty()) continue;
            frame_.insert(frame_.end(), std::begin(layer.record), std::end(layer.record));
            ++count;
        }
        frame_[head + 4] = count;
    }
    dh_compose(target, width, height, fill, frame_.data(), int(frame_.size()), int(areas.size()));
    tinted_->sweep();
}

void Compositor::compose(Bitmap& target, double scale, uint32_t fill) {
    draw(1, target.width, target.height, {{0, 0, target.width, target.height}}, fill,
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
    std::vector<PixelRect> areas;
    PixelRect area;
    for (const PixelRect& changed : same ? changed_areas(shown_, all) : std::vector{whole}) {
        const PixelRect shown = intersection(changed, whole);
        if (shown.empty()) continue;
        areas.push_back(shown);
        area = united(area, shown);
    }
    if (!areas.empty()) draw(0, width, height, areas, fill, all);
    if (same && !areas.empty()) read_ahead_later(shown_, all);
    shown_ = std::move(all);
    shown_valid_ = true;
    shown_width_ = width;
    shown_height_ = height;
    shown_scale_ = scale;
    return area;
}

namespace {

// The rule of Renderer::node_at: the topmost layer whose pixel under the point is drawn.
Node* topmost_drawn(const std::vector<Layer>& layers, double dx, double dy) {
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        int i = 0, j = 0;
        if (raster_pixel(*it, dx, dy, i, j) && dh_raster_alpha(canvas_of(*it->raster), i, j) > 0) {
            return it->leaf;
        }
    }
    return nullptr;
}

}  // namespace

// While nothing changed since the last frame, its layers are the ones on screen.
Node* Compositor::node_at(double x, double y) {
    const double dx = x * last_scale_, dy = y * last_scale_;
    if (shown_valid_ && shown_revision_ == stage_.revision() && shown_scale_ == last_scale_) {
        return topmost_drawn(shown_, dx, dy);
    }
    return topmost_drawn(collect_layers(stage_.root(), last_scale_, &ready_), dx, dy);
}

}  // namespace platform::web
