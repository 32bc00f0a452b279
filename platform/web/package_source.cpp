#include "platform/web/package_source.h"

#include <vector>

#include "platform/svg/parse.h"
#include "platform/web/art.h"
#include "platform/web/bridge.h"

namespace platform::web {
namespace {

void drawings_below(Node& node, std::vector<BrowserDrawing*>& out) {
    if (auto* d = dynamic_cast<BrowserDrawing*>(node.drawing().get())) out.push_back(d);
    for (const auto& child : node.children()) drawings_below(*child, out);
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

void WebPackageSource::arrived(int request, std::string_view bytes, const std::string& why) {
    auto it = loads_.find(request);
    if (it == loads_.end()) return;
    Load& load = it->second;
    if (!why.empty()) return finish(request, why);
    if (load.wanted && !load.wanted()) return finish(request, "no longer wanted");
    load.result = parse_package(bytes, load.name);
    if (!load.result.ok()) return finish(request, load.result.error);
    std::vector<BrowserDrawing*> drawings;
    drawings_below(*load.result.root, drawings);
    std::vector<int> images;
    for (const BrowserDrawing* d : drawings) images.push_back(d->image());
    dh_images_await(request, images.data(), int(images.size()));
}

void WebPackageSource::decoded(int request, bool ok) {
    auto it = loads_.find(request);
    if (it == loads_.end()) return;
    Load& load = it->second;
    if (!ok) return finish(request, "the browser cannot draw the art");
    if (load.wanted && !load.wanted()) return finish(request, "no longer wanted");
    std::vector<BrowserDrawing*> drawings;
    drawings_below(*load.result.root, drawings);
    for (BrowserDrawing* d : drawings) {
        if (!d->prepare()) return finish(request, "the browser cannot draw the art");
    }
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
