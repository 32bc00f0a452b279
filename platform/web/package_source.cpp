#include "platform/web/package_source.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/svg/parse.h"
#include "platform/web/art.h"
#include "platform/web/bridge.h"

namespace platform::web {
namespace {

// The drawings below `node`, in order; with `shown`, only those a frame of the tree as it stands
// would draw.
void drawings_below(Node& node, bool shown, std::vector<std::shared_ptr<BrowserDrawing>>& out) {
    if (shown && !node.visible()) return;
    if (auto d = std::dynamic_pointer_cast<BrowserDrawing>(node.drawing())) out.push_back(d);
    for (const auto& child : node.children()) {
        if (!shown || node.draws_child(*child)) drawings_below(*child, shown, out);
    }
}

std::vector<std::shared_ptr<BrowserDrawing>> shown_drawings(Node& root) {
    std::vector<std::shared_ptr<BrowserDrawing>> out;
    drawings_below(root, true, out);
    return out;
}

// The same, held by the tree: for the calls that only look at them.
std::vector<BrowserDrawing*> shown_in(Node& root) {
    std::vector<BrowserDrawing*> out;
    for (const auto& d : shown_drawings(root)) out.push_back(d.get());
    return out;
}

// The drawings a frame of the tree below `node` would draw, each at the device scale its layer
// has, multiplied down the tree as the frame's collection does; `scale_x`, `scale_y` are the
// scale of `node`'s own layer.
void drawn_at(const Node& node, double scale_x, double scale_y, std::deque<ScaledDrawing>& out) {
    if (auto d = std::dynamic_pointer_cast<BrowserDrawing>(node.drawing())) {
        out.push_back({d, scale_x, scale_y});
    }
    for (const auto& child : node.children()) {
        if (!node.draws_child(*child) || !child->visible()) continue;
        const double sx = scale_x * child->scale_x(), sy = scale_y * child->scale_y();
        if (sx > 0 && sy > 0) drawn_at(*child, sx, sy, out);
    }
}

// The rest of the art is decoded when the page is idle, or at once when a frame needs it.
void queue_rest(Node& root, const std::string& package) {
    std::vector<std::shared_ptr<BrowserDrawing>> all;
    drawings_below(root, false, all);
    // What is drawn last goes first: a screen's controls and their palettes lie above its scene,
    // and a player opens a palette before anything in it is worn or shown behind her.
    std::reverse(all.begin(), all.end());
    shared_art_queue()->later(all, package);
}

}  // namespace

void WebPackageSource::start(const std::string& name, std::function<void(LoadResult)> done,
                             StillWanted wanted) {
    const int request = next_request_++;
    ++in_flight_;
    loads_[request] = Load{name, std::move(done), std::move(wanted), {}};
    if (!valid_package_name(name)) return finish(request, "not a package name");
    dh_package_fetch(request, name.c_str());
}

LoadResult WebPackageSource::load_now(const std::string& name) {
    LoadResult result;
    result.info.name = name;
    result.error = "the browser reads packages only in the background";
    return result;
}

void WebPackageSource::arrived(int request, std::string_view bytes,
                               std::optional<std::string_view> ink, const std::string& why) {
    auto it = loads_.find(request);
    if (it == loads_.end()) return;
    Load& load = it->second;
    if (!why.empty()) return finish(request, why);
    if (load.wanted && !load.wanted()) return finish(request, "no longer wanted");
    const uint64_t key = package_key(bytes);
    {
        // A file that does not read gives no boxes: every run is then sketched.
        const auto boxes = ink ? read_ink_file(*ink, key) : std::nullopt;
        const ReadingWithInk reading(boxes ? &*boxes : nullptr);
        load.result = parse_package(bytes, load.name);
    }
    if (!load.result.ok()) return finish(request, load.result.error);
    // Her poster is decoded meanwhile; it is hers only if it names this package.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(key));
    dh_poster_await(request, hex);
}

void WebPackageSource::poster_arrived(int request, int handle, int width, int height,
                                      double units_w, double units_h) {
    std::shared_ptr<PageRaster> picture;
    if (handle) {
        picture = std::make_shared<PageRaster>(handle);  // let go with the last holder
        picture->width = width;
        picture->height = height;
    }
    auto it = loads_.find(request);
    if (it == loads_.end()) return;
    Load& load = it->second;
    if (load.wanted && !load.wanted()) return finish(request, "no longer wanted");
    const PackageInfo& info = load.result.info;
    // Only a picture of her whole document stands in; anything else and her art is waited for.
    if (!picture || width <= 0 || height <= 0 || units_w != info.width || units_h != info.height) {
        return decode_shown(request);
    }
    auto poster = std::make_shared<PosterDrawing>(std::move(picture), units_w, units_h);
    load.result.root->set_drawing(poster);
    std::vector<std::shared_ptr<BrowserDrawing>> all;
    drawings_below(*load.result.root, false, all);
    auto note = std::make_shared<PackageNote>(PackageNote{load.name});
    note->stood_in = true;
    for (const auto& d : all) d->set_note(note);
    StandIn& stand_in = standing_in_[request];
    stand_in.name = load.name;
    stand_in.root = load.result.root;
    stand_in.poster = std::move(poster);
    stand_in.wanted = load.wanted;
    dh_idle_request();
    finish(request);
}

void WebPackageSource::decode_shown(int request) {
    Load& load = loads_.at(request);
    std::vector<int> images;
    std::vector<BrowserDrawing*> shown;
    for (const auto& d : shown_drawings(*load.result.root)) {
        shown.push_back(d.get());
        images.push_back(d->image());
    }
    BrowserDrawing::decode_together(shown);
    dh_images_await(request, images.data(), int(images.size()));
}

void WebPackageSource::hold_posters(bool held) {
    posters_held_ = held;
    if (!held && !standing_in_.empty()) dh_idle_request();
}

bool WebPackageSource::work_when_idle(const Node* shown) {
    if (posters_held_) return false;
    for (auto it = standing_in_.begin(); it != standing_in_.end();) {
        StandIn& s = it->second;
        if (s.started && s.to_decode.empty() && !s.decoded) {
            ++it;  // her images are on their way
            continue;
        }
        if (s.wanted && !s.wanted()) {
            // Left before all her art was asked for: her poster goes, and what is left of her
            // art is decoded with the rest of it when the page is idle.
            art_in(s);
            it = standing_in_.erase(it);
            continue;
        }
        if (s.decoded) {
            if (!draw_some(s, shown)) {
                art_in(s);
                standing_in_.erase(it);
            }
            return true;
        }
        if (!s.started) {
            s.started = true;
            for (const auto& d : shown_drawings(*s.root)) {
                s.images.push_back(d->image());
                s.to_decode.push_back(d);
            }
        }
        std::vector<BrowserDrawing*> next;
        for (size_t text = 0; !s.to_decode.empty() && next.size() < kStoodInRuns;) {
            BrowserDrawing* d = s.to_decode.front().get();
            if (!next.empty() && text + d->text_bytes() > kStoodInText) break;
            text += d->text_bytes();
            next.push_back(d);
            s.to_decode.pop_front();
        }
        BrowserDrawing::decode_together(next);
        // Awaited once every image is on its way.
        if (s.to_decode.empty()) dh_images_await(it->first, s.images.data(), int(s.images.size()));
        return true;
    }
    return false;
}

void WebPackageSource::decoded(int request, bool ok) {
    if (auto s = standing_in_.find(request); s != standing_in_.end()) {
        // Art that cannot be drawn is left out, with one line (BrowserDrawing::decoded): her
        // screen is on show already. Her rasters are drawn next, when the page is idle.
        find_ink(shown_in(*s->second.root));
        s->second.decoded = true;
        dh_idle_request();
        return;
    }
    auto it = loads_.find(request);
    if (it == loads_.end()) return;
    Load& load = it->second;
    if (!ok) return finish(request, "the browser cannot draw the art");
    if (load.wanted && !load.wanted()) return finish(request, "no longer wanted");
    const std::vector<BrowserDrawing*> shown = shown_in(*load.result.root);
    find_ink(shown);
    for (const BrowserDrawing* d : shown) {
        if (d->state() != BrowserDrawing::State::ready) {
            return finish(request, "the browser cannot draw the art");
        }
    }
    queue_rest(*load.result.root, load.name);
    finish(request);
}

bool WebPackageSource::draw_some(StandIn& stand_in, const Node* shown) {
    if (stand_in.to_draw.empty()) {
        // Drawn from the screen on show, whose start-up hid some of what was read; only while
        // her poster is drawn at a known scale (it stands in for her root's own layer).
        const auto scale = stand_in.poster->drawn_scale();
        if (!scale || !shown || shown->drawing() != stand_in.poster) return false;
        drawn_at(*shown, scale->first, scale->second, stand_in.to_draw);
        if (stand_in.to_draw.empty()) return false;
    }
    const double until = emscripten_get_now() + kStoodInDrawMs;
    while (!stand_in.to_draw.empty() && emscripten_get_now() < until) {
        const ScaledDrawing& next = stand_in.to_draw.front();
        next.drawing->raster(next.scale_x, next.scale_y);  // kept in the drawing's cache
        stand_in.to_draw.pop_front();
    }
    return !stand_in.to_draw.empty();
}

// What was decoded is measured already (decoded(), or the queue when the page is idle).
void WebPackageSource::art_in(StandIn& stand_in) {
    queue_rest(*stand_in.root, stand_in.name);  // her drawings no longer stood in for
    stand_in.poster->drop();
}

// Posts the completion; an error replaces whatever was read.
void WebPackageSource::finish(int request, std::string error) {
    dh_poster_forget(request);  // a poster never asked for is let go
    auto it = loads_.find(request);
    Load load = std::move(it->second);
    loads_.erase(it);
    if (!error.empty()) {
        load.result = {};
        load.result.info.name = load.name;
        load.result.error = std::move(error);
    }
    events_.post([this, done = std::move(load.done), result = std::move(load.result)]() mutable {
        --in_flight_;
        done(std::move(result));
    });
}

}  // namespace platform::web
