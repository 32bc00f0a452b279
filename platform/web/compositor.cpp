#include "platform/web/compositor.h"

#include <emscripten.h>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <iterator>
#include <unordered_map>
#include <utility>

#include "platform/compose/emphasis.h"
#include "platform/rects.h"
#include "platform/render/tint.h"
#include "platform/web/art.h"
#include "platform/web/bridge.h"
#include "platform/web/poster.h"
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

    // The raster each leaf was last drawn tinted from (its node compared, never followed): after
    // a zoom, its copy stands in, scaled, while the crisp raster's copy is made in bands.
    struct Drawn {
        std::weak_ptr<const Node> leaf;
        std::shared_ptr<const Raster> raster;
        ColourOffsets offsets;
    };
    std::unordered_map<const Node*, Drawn> drawn;
    // A copy made a band of rows an idle turn: its raster's pixels read back, tinted, put.
    struct Making {
        std::shared_ptr<const Raster> raster;
        ColourOffsets offsets;
        std::unique_ptr<PageRaster> copy;
        std::vector<uint8_t> rgba;  // the raster's, as read so far
        int next_row = 0;
    };
    std::deque<Making> making;
    bool is_making(const Raster& raster, const ColourOffsets& o) const {
        return std::any_of(making.begin(), making.end(), [&](const Making& m) {
            return m.raster.get() == &raster && m.offsets == o;
        });
    }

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

// The large rasters shown, and which of their pixels are wholly opaque: read back once, when the
// page is idle. Under a rectangle such a raster hides, nothing is drawn (nor the fill).
struct Compositor::Opaque {
    struct Entry {
        std::shared_ptr<const Raster> raster;  // its address stays its own while the entry lives
        OpaqueRows rows;
        bool used = true;
    };
    std::unordered_map<const Raster*, Entry> entries;
    // A large raster being read back, a band of its rows an idle turn.
    struct Reading {
        std::shared_ptr<const Raster> raster;
        int next_row = 0;
        OpaqueRows rows;
    };
    std::deque<Reading> to_read;
    std::vector<uint8_t> band;  // the band being read

    const OpaqueRows* rows_of(const Raster* raster) const {
        auto it = entries.find(raster);
        return it == entries.end() ? nullptr : &it->second.rows;
    }
};

Compositor::Compositor(Stage& stage)
    : stage_(stage), tinted_(std::make_unique<Tinted>()), opaque_(std::make_unique<Opaque>()) {
    // A raster made or decoded since the last frame may stand for one the collector copied.
    ready_ = [alive = std::weak_ptr<bool>(alive_), s = &stage_, c = &collector_] {
        if (!alive.lock()) return;
        c->forget();
        s->mark_dirty();
    };
    stage_.add_observer(&collector_);
}

Compositor::~Compositor() {
    stage_.remove_observer(&collector_);
}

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

namespace {

// A raster at least this share of the canvas may hide much of what a frame redraws (a
// background, a panel): its opacity is worth reading back. Smaller ones are left unread, and so
// are those larger than twice the canvas (the background zoomed in), whose read would hold the
// page up for long.
constexpr int kOpaqueShare = 8;
// Pixels read back for opacity per idle turn: a band of a large raster's rows, about 10 ms on a
// phone (a quarter of this machine's speed), where a phone's background whole took 80 to 100.
constexpr int kOpaqueBand = 1 << 18;

}  // namespace

// Tells each drawing the part of it on the canvas (art.h: a run far larger than the screen gets
// a raster of that part only); false when one drawn covers too little of it.
bool Compositor::show_areas(const std::vector<Layer>& layers, int width, int height) {
    bool covered = true;
    for (const Layer& layer : layers) {
        const auto* drawing =
            layer.leaf ? dynamic_cast<const BrowserDrawing*>(layer.leaf->drawing().get()) : nullptr;
        if (!drawing || layer.scale_x <= 0 || layer.scale_y <= 0) continue;
        const Rect local{-layer.origin_x / layer.scale_x, -layer.origin_y / layer.scale_y,
                         width / layer.scale_x, height / layer.scale_y};
        covered = drawing->show_area(layer.scale_x, layer.scale_y, local, *layer.raster) && covered;
    }
    return covered;
}

// A tinted layer whose copy of its raster is not made yet, and whose leaf was drawn tinted lately
// from another raster (the nearest, before a zoom's crisp one): that raster and its copy stand in,
// scaled, while the new copy is made a band an idle turn (a phone's crisp raster is millions of
// pixels, 60 to 130 ms to read back whole at 4x). The layers shown are what is drawn, so the next
// frame after the copy sees the change.
void Compositor::stand_in_tints(std::vector<Layer>& layers) {
    for (Layer& layer : layers) {
        if (layer.offsets.is_zero() || !layer.leaf) continue;
        const auto& o = layer.offsets;
        if (tinted_->entries.contains({layer.raster.get(), o.red, o.green, o.blue})) continue;
        const auto before = tinted_->drawn.find(layer.leaf);
        if (before == tinted_->drawn.end() || before->second.leaf.lock().get() != layer.leaf ||
            !(before->second.offsets == o) || before->second.raster == layer.raster) {
            continue;
        }
        const auto& old = before->second.raster;
        if (!tinted_->entries.contains({old.get(), o.red, o.green, o.blue})) continue;
        if (!tinted_->is_making(*layer.raster, o)) {
            const Raster& r = *layer.raster;
            tinted_->making.push_back(
                {layer.raster, o, std::make_unique<PageRaster>(dh_raster_blank(r.width, r.height)),
                 std::vector<uint8_t>(size_t(r.width) * r.height * 4)});
            dh_idle_request();
        }
        layer.raster = old;
    }
}

// The next band of the first copy being made; true when there was one.
bool Compositor::tint_band() {
    auto& making = tinted_->making;
    while (!making.empty() && making.front().raster.use_count() == 1) making.pop_front();  // gone
    if (making.empty()) return false;
    Tinted::Making& m = making.front();
    const Raster& r = *m.raster;
    const int rows =
        std::min(r.height - m.next_row, std::max(1, kOpaqueBand / std::max(1, r.width)));
    uint8_t* band = m.rgba.data() + size_t(m.next_row) * r.width * 4;
    dh_raster_read_rows(canvas_of(r), m.next_row, rows, band);
    tinted_->tinted.resize(size_t(r.width) * rows * 4);
    tint_rgba(band, tinted_->tinted.data(), size_t(r.width) * rows, m.offsets);
    dh_raster_put_rows(m.copy->canvas, m.next_row, rows, tinted_->tinted.data());
    m.next_row += rows;
    if (m.next_row >= r.height) {
        const auto& o = m.offsets;
        tinted_->entries[{&r, o.red, o.green, o.blue}] = {m.raster, std::move(m.copy)};
        tinted_->sources[&r] = {m.raster, std::move(m.rgba)};  // for the next swatch
        making.pop_front();
        ready_();  // the copy takes the stand-in's place
    }
    if (!making.empty()) dh_idle_request();
    return true;
}

// A frame that shows a few rasters for the first time (an item worn) has them read back when the
// page is idle. One that shows many (a doll, a palette) is no wear: reading them all would hold
// up the art's decoding, and the items read before are no longer the ones just worn. Only the
// layers between the two frames' shared ends can be new.
void Compositor::read_ahead_later(const std::vector<Layer>& before, const std::vector<Layer>& after,
                                  const SharedEnds& same) {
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

// Each large raster shown is read back once for its opacity; those already read are kept while
// shown.
void Compositor::read_opacity_later(const std::vector<Layer>& all, int width, int height) {
    const int64_t least = int64_t(width) * height / kOpaqueShare,
                  most = 2 * int64_t(width) * height;
    bool asked = false;
    std::vector<const Raster*> large;
    for (const Layer& layer : all) {
        const Raster& r = *layer.raster;
        const int64_t size = int64_t(r.width) * r.height;
        if (size == 0 || size < least || size > most) continue;
        large.push_back(&r);
        auto it = opaque_->entries.find(&r);
        if (it != opaque_->entries.end()) {
            it->second.used = true;
            continue;
        }
        const bool waiting =
            std::any_of(opaque_->to_read.begin(), opaque_->to_read.end(),
                        [&](const auto& reading) { return reading.raster.get() == &r; });
        if (!waiting) opaque_->to_read.push_back({layer.raster, 0, {}});
        asked = true;
    }
    std::erase_if(opaque_->entries, [](auto& kv) { return !std::exchange(kv.second.used, false); });
    // A raster no longer shown is read no further.
    std::erase_if(opaque_->to_read, [&](const auto& reading) {
        return std::find(large.begin(), large.end(), reading.raster.get()) == large.end();
    });
    if (asked) dh_idle_request();
}

// One read-back a turn, so that a tap landing meanwhile waits for little: an item just worn
// first (the next swatch's pixels), else a band of a large raster's opacity.
bool Compositor::work_when_idle() {
    if (tint_band()) return true;
    auto& items = tinted_->to_read;
    bool read = false;
    while (!read && !items.empty()) {
        const std::shared_ptr<const Raster> raster = std::move(items.front());
        items.erase(items.begin());
        if (tinted_->holds(*raster)) continue;
        tinted_->ahead.push_back(Tinted::read(raster));
        if (tinted_->ahead.size() > kReadAheadKept) tinted_->ahead.pop_front();
        read = true;
    }
    auto& large = opaque_->to_read;
    if (!read && !large.empty()) {
        Opaque::Reading& reading = large.front();
        const Raster& r = *reading.raster;
        const int rows = std::min(r.height - reading.next_row, std::max(1, kOpaqueBand / r.width));
        opaque_->band.resize(size_t(r.width) * size_t(rows));
        dh_raster_alpha_read(canvas_of(r), reading.next_row, rows, opaque_->band.data());
        const OpaqueRows band = opaque_rows(opaque_->band.data(), r.width, rows);
        reading.rows.runs.insert(reading.rows.runs.end(), band.runs.begin(), band.runs.end());
        reading.next_row += rows;
        if (reading.next_row >= r.height) {
            opaque_->entries[&r] = {reading.raster, std::move(reading.rows)};
            large.pop_front();
            opaque_->band = {};  // a band of a phone's background is a megabyte
        }
        read = true;
    }
    if (!items.empty() || !large.empty()) dh_idle_request();
    return read;
}

void Compositor::draw(int target, int width, int height, const std::vector<PixelRect>& areas,
                      uint32_t fill, const std::vector<Layer>& all) {
    placed_.clear();
    for (const Layer& layer : all) {
        const int canvas = canvas_for(layer);  // keeps every shown copy fresh
        if (target == 0 && !layer.offsets.is_zero() && layer.leaf) {
            tinted_->drawn[layer.leaf] = {layer.leaf->weak_from_this(), layer.raster,
                                          layer.offsets};
        }
        const Raster& r = *layer.raster;
        const Placement p = place(layer);
        // A marked control's look rides on the flag above its first bit: 2 x its emphasis (the
        // page's filter brightens or darkens it) + 8 x its shadow's drop in device pixels.
        const double shadow = 2.0 * int(layer.emphasis) + 8.0 * layer.shadow_dy;
        if (p.whole_pixels) {
            placed_.push_back({bounds_of(layer),
                               {double(canvas), double(p.x), double(p.y), double(r.width),
                                double(r.height), 1 + shadow},
                               &r});
        } else {
            placed_.push_back({bounds_of(layer),
                               {double(canvas), layer.origin_x + p.ratio_x * r.x0,
                                layer.origin_y + p.ratio_y * r.y0, p.ratio_x * r.width,
                                p.ratio_y * r.height, shadow},
                               nullptr});
        }
    }
    // Each rectangle is drawn on its own, with just the layers that meet it, from the topmost one
    // that hides the whole rectangle (then without the fill); the page draws them all in one call.
    frame_.clear();
    for (const PixelRect& area : areas) {
        size_t first = 0;
        bool filled = true;
        for (size_t i = placed_.size(); i-- > 0;) {
            const Placed& layer = placed_[i];
            if (!layer.raster || intersection(layer.bounds, area).empty()) continue;
            const OpaqueRows* rows = opaque_->rows_of(layer.raster);
            if (rows && hides(*rows, int(layer.record[1]), int(layer.record[2]), area)) {
                first = i;
                filled = false;
                break;
            }
        }
        const size_t head = frame_.size();
        frame_.insert(frame_.end(), {double(area.x), double(area.y), double(area.width),
                                     double(area.height), 0, filled ? 1.0 : 0.0});
        int count = 0;
        for (size_t i = first; i < placed_.size(); ++i) {
            const Placed& layer = placed_[i];
            if (intersection(layer.bounds, area).empty()) continue;
            frame_.insert(frame_.end(), std::begin(layer.record), std::end(layer.record));
            ++count;
        }
        frame_[head + 4] = count;
    }
    dh_compose(target, width, height, fill, frame_.data(), int(frame_.size()), int(areas.size()));
    tinted_->sweep();
    if (target == 0) {  // the leaves no longer shown tinted are forgotten
        std::erase_if(tinted_->drawn, [&](const auto& kv) {
            return std::none_of(all.begin(), all.end(),
                                [&](const Layer& l) { return l.leaf == kv.first; });
        });
    }
}

// A picture under way: the layers as they were when it was asked for (drawn from the nearest
// rasters then, their drawings held), each given its exact raster in turn.
struct Compositor::Picture {
    int number;
    int width, height;
    uint32_t fill;
    std::vector<Layer> layers;
    std::vector<std::shared_ptr<const Drawing>> drawings;  // the layers' own
    size_t next = 0;                                       // the next layer to make exact
    double quality = -1;                                   // set by encode_picture
    bool composed = false;                                 // on the page's picture canvas
};

int Compositor::start_picture(int width, int height, double scale, uint32_t fill) {
    // Any raster of the drawing will do for now: the exact ones are made at idle turns.
    static const std::function<void()> later = [] {};
    Picture picture{
        next_picture_++, width, height, fill, collect_layers(stage_.root(), scale, &later), {}};
    for (Layer& layer : picture.layers) {
        picture.drawings.push_back(layer.leaf->drawing());
        layer.leaf = nullptr;  // its node may be gone by the time the picture is composed
    }
    pictures_.push_back(std::move(picture));
    dh_idle_request();
    return pictures_.back().number;
}

void Compositor::encode_picture(int picture, double quality) {
    for (Picture& p : pictures_) {
        if (p.number == picture) p.quality = quality;
    }
}

bool Compositor::picture_work(double budget_ms) {
    if (pictures_.empty()) return false;
    Picture& p = pictures_.front();
    const double until = emscripten_get_now() + budget_ms;
    const bool made = p.next == p.layers.size();
    // Each layer's exact raster, and its tinted copy (a read-back), a few a turn; the composing
    // in a turn of its own.
    while (p.next < p.layers.size() && emscripten_get_now() < until) {
        Layer& layer = p.layers[p.next];
        layer.raster = p.drawings[p.next]->raster(layer.scale_x, layer.scale_y);
        if (layer.raster) canvas_for(layer);
        ++p.next;
    }
    if (made && p.composed) {
        dh_picture_encode(p.number, p.quality);
        pictures_.pop_front();
    } else if (made && p.quality >= 0) {
        std::erase_if(p.layers, [](const Layer& layer) { return !layer.raster; });
        // The frame's tinted copies are marked used first, so the picture's sweep keeps them.
        for (const Layer& layer : shown_) canvas_for(layer);
        draw(1, p.width, p.height, {{0, 0, p.width, p.height}}, p.fill, p.layers);
        p.composed = true;  // encoded at the next turn
        // Rasters made for it may have pushed out of a drawing's cache ones the collector holds.
        collector_.forget();
    } else if (made) {
        pictures_.pop_front();  // never asked to be encoded: nobody wants it
    }
    if (!pictures_.empty()) dh_idle_request();
    return true;
}

PixelRect Compositor::redraw(int width, int height, double scale, uint32_t fill) {
    last_scale_ = scale;
    shown_revision_ = stage_.revision();
    std::vector<Layer> all = collector_.collect(stage_.root(), scale, &ready_, shown_);
    if (!show_areas(all, width, height)) {  // a part of a run that no longer covers its screen
        collector_.forget();
        all = collector_.collect(stage_.root(), scale, &ready_, shown_);
        show_areas(all, width, height);
    }
    stand_in_tints(all);
    shown_incomplete_ = shared_art_queue()->urgent() > 0;
    shown_stand_in_ = PosterDrawing::among(all);
    // A marked control is drawn from a copy of the layers: the collector copies the plain ones.
    std::vector<Layer> marked;
    if (emphasised_) {
        marked = all;
        emphasise(marked, emphasised_, emphasis_, scale, MarkTint::window);
    }
    const std::vector<Layer>& after = emphasised_ ? marked : all;
    const PixelRect whole{0, 0, width, height};
    const bool same =
        shown_valid_ && shown_width_ == width && shown_height_ == height && shown_scale_ == scale;
    const SharedEnds ends = same ? shared_ends(shown_, all) : SharedEnds{};
    std::vector<PixelRect> changes = same ? changed_areas(shown_, all, ends) : std::vector{whole};
    // The marked controls' rectangles come on their own, never joined with the scene's: the
    // pointer moving over the palette redraws just the controls it leaves and reaches. The box of
    // the mark drawn last is kept as it was: its nodes may be gone since (a doll switched).
    PixelRect mark_box;
    if (emphasised_) {
        mark_box = united(emphasis_bounds(after, emphasised_), emphasis_bounds(all, emphasised_));
    }
    if (same &&
        (!changes.empty() || emphasised_ != shown_emphasised_ || emphasis_ != shown_emphasis_)) {
        if (!shown_mark_box_.empty()) changes.push_back(shown_mark_box_);
        if (!mark_box.empty() && !(mark_box == shown_mark_box_)) changes.push_back(mark_box);
    }
    std::vector<PixelRect> areas;
    PixelRect area;
    for (const PixelRect& changed : changes) {
        const PixelRect shown = intersection(changed, whole);
        if (shown.empty()) continue;
        areas.push_back(shown);
        area = united(area, shown);
    }
    if (!areas.empty()) {
        draw(0, width, height, areas, fill, after);
        read_opacity_later(all, width, height);
    }
    if (same && !areas.empty()) read_ahead_later(shown_, all, ends);
    shown_emphasised_ = emphasised_;
    shown_emphasis_ = emphasis_;
    shown_mark_box_ = mark_box;
    shown_ = std::move(all);
    shown_valid_ = true;
    shown_width_ = width;
    shown_height_ = height;
    shown_scale_ = scale;
    return area;
}

namespace {

// The alpha the page read back from a raster's canvas.
int page_alpha(const Layer& layer, int i, int j) {
    return dh_raster_alpha(canvas_of(*layer.raster), i, j);
}

}  // namespace

// The rule of Renderer::node_at: the topmost layer whose pixel under the point is drawn. While
// nothing changed since the last frame, its layers are the ones on screen.
Node* Compositor::node_at(double x, double y) {
    const double dx = x * last_scale_, dy = y * last_scale_;
    if (shown_valid_ && shown_revision_ == stage_.revision() && shown_scale_ == last_scale_) {
        return topmost_drawn(shown_, dx, dy, page_alpha);
    }
    return topmost_drawn(collect_layers(stage_.root(), last_scale_, &ready_), dx, dy, page_alpha);
}

std::optional<Reached> Compositor::reach(double x, double y, double reach) {
    const double dx = x * last_scale_, dy = y * last_scale_;
    if (shown_valid_ && shown_revision_ == stage_.revision() && shown_scale_ == last_scale_) {
        return reach_control(shown_, dx, dy, reach, page_alpha);
    }
    return reach_control(collect_layers(stage_.root(), last_scale_, &ready_), dx, dy, reach,
                         page_alpha);
}

void Compositor::set_emphasis(const Node* control, Emphasis how) {
    const Node* node = how == Emphasis::none ? nullptr : control;
    if (!node) how = Emphasis::none;
    if (node == emphasised_ && how == emphasis_) return;
    emphasised_ = node;
    emphasis_ = how;
    stage_.mark_dirty();
}

bool Compositor::poster_at(double x, double y) const {
    return shown_valid_ && PosterDrawing::covers(shown_, x * last_scale_, y * last_scale_);
}

}  // namespace platform::web
