#include "platform/web/package_source.h"

#include <algorithm>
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
    {
        // A file that does not read gives no boxes: every run is then sketched.
        const auto boxes = ink ? read_ink_file(*ink, package_key(bytes)) : std::nullopt;
        const ReadingWithInk reading(boxes ? &*boxes : nullptr);
        load.result = parse_package(bytes, load.name);
    }
    if (!load.result.ok()) return finish(request, load.result.error);
    std::vector<int> images;
    std::vector<BrowserDrawing*> shown;
    for (const auto& d : shown_drawings(*load.result.root)) {
        shown.push_back(d.get());
        images.push_back(d->image());
    }
    BrowserDrawing::decode_together(shown);
    dh_images_await(request, images.data(), int(images.size()));
}

void WebPackageSource::decoded(int request, bool ok) {
    auto it = loads_.find(request);
    if (it == loads_.end()) return;
    Load& load = it->second;
    if (!ok) return finish(request, "the browser cannot draw the art");
    if (load.wanted && !load.wanted()) return finish(request, "no longer wanted");
    std::vector<BrowserDrawing*> shown;
    for (const auto& d : shown_drawings(*load.result.root)) shown.push_back(d.get());
    find_ink(shown);
    for (const BrowserDrawing* d : shown) {
        if (d->state() != BrowserDrawing::State::ready) {
            return finish(request, "the browser cannot draw the art");
        }
    }
    // The rest of the art is decoded when the page is idle, or at once when a frame needs it.
    std::vector<std::shared_ptr<BrowserDrawing>> all;
    drawings_below(*load.result.root, false, all);
    // What is drawn last goes first: a screen's controls and their palettes lie above its scene,
    // and a player opens a palette before anything in it is worn or shown behind her.
    std::reverse(all.begin(), all.end());
    shared_art_queue()->later(all, load.name);
    finish(request);
}

// Posts the completion; an error replaces whatever was read.
void WebPackageSource::finish(int request, std::string error) {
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
