#include "platform/kept_packages.h"

#include <algorithm>

#include "platform/heap.h"

namespace platform {

namespace {

void copy_children(const Node& from, Node& to) {
    for (const auto& child : from.children()) to.add_child(copy_tree(*child));
}

size_t bytes_below(const Node& node) {
    size_t bytes = node.drawing() ? node.drawing()->kept_bytes() : 0;
    for (const auto& child : node.children()) bytes += bytes_below(*child);
    return bytes;
}

// The device scale of each drawing as a fresh screen is drawn at `scale_*`: the window's scale
// times the node scales down the tree, multiplied in the renderer's order, so that the raster
// kept is the very one its first frame asks for.
void keep_first_frame_rasters(const Node& node, double scale_x, double scale_y) {
    scale_x *= node.scale_x();
    scale_y *= node.scale_y();
    if (node.drawing()) node.drawing()->keep_only_raster(scale_x, scale_y);
    for (const auto& child : node.children()) keep_first_frame_rasters(*child, scale_x, scale_y);
}

// A job drawing part of the art was given up: the package is not whole, so it is not kept.
bool any_given_up(const Node& node) {
    if (node.drawing() && node.drawing()->given_up()) return true;
    return std::any_of(node.children().begin(), node.children().end(),
                       [](const auto& child) { return any_given_up(*child); });
}

LoadResult cancelled(const std::string& name) {
    LoadResult result;
    result.info.name = name;
    result.error = "load of " + name + " cancelled";
    return result;
}

}  // namespace

std::shared_ptr<Node> copy_tree(const Node& root) {
    auto copy = std::make_shared<Node>(root.name());
    copy->set_visible(root.visible());
    copy->set_x(root.x());
    copy->set_y(root.y());
    copy->set_scale(root.scale_x(), root.scale_y());
    copy->set_tint(root.tint());
    copy->set_frame_number(root.frame_number());
    copy->set_drawing(root.drawing());
    if (root.is_clip()) copy->make_clip();
    copy_children(root, *copy);
    if (root.is_clip()) copy->show_frame(root.frame());
    return copy;
}

size_t KeptPackages::Kept::bytes() const {
    return bytes_below(*pristine);
}

KeptPackages::KeptPackages(PackageSource& source, EventQueue& events, Budget budget,
                           WindowScale window_scale)
    : source_(source), events_(events), budget_(budget), window_scale_(std::move(window_scale)) {}

KeptPackages::~KeptPackages() {
    *self_ = nullptr;
}

size_t KeptPackages::in_flight() const {
    return source_.in_flight() + *in_flight_;
}

bool KeptPackages::holds(const std::string& name) const {
    return std::any_of(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.name == name; });
}

size_t KeptPackages::kept_bytes() const {
    size_t bytes = 0;
    for (const Kept& k : kept_) bytes += k.bytes();
    return bytes;
}

void KeptPackages::start(const std::string& name, std::function<void(LoadResult)> done,
                         StillWanted wanted) {
    const bool read = !holds(name) && !prefetching_.count(name);
    begin(name, std::move(done), std::move(wanted));
    // What the budget has no room for, the package being read included, goes once the load is
    // under way: freeing a doll's art takes milliseconds that neither its read nor its first
    // frame need wait for.
    trim(read ? 1 : 0);
}

void KeptPackages::begin(const std::string& name, std::function<void(LoadResult)> done,
                         StillWanted wanted) {
    // The read under way counts as this load's until it arrives.
    if (auto reading = prefetching_.find(name); reading != prefetching_.end()) {
        reading->second.push_back({std::move(done), std::move(wanted)});
        return;
    }
    auto it =
        std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.name == name; });
    if (it != kept_.end() && any_given_up(*it->pristine)) {
        kept_.erase(it);
        it = kept_.end();
    }
    if (it == kept_.end()) {
        std::weak_ptr<KeptPackages*> weak = self_;
        source_.start(
            name,
            [weak, name, done = std::move(done)](LoadResult result) {
                auto self = weak.lock();
                if (self && *self && result.ok()) result.root = (*self)->keep(name, result);
                done(std::move(result));
            },
            std::move(wanted));
        return;
    }
    kept_.splice(kept_.begin(), kept_, it);  // the most recently asked for
    hand_out(name, std::move(done), std::move(wanted));
}

void KeptPackages::hand_out(const std::string& name, std::function<void(LoadResult)> done,
                            StillWanted wanted) {
    auto it =
        std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.name == name; });
    // Like a read, the completion comes later through the queue; the fresh tree is made then,
    // and only if it is still wanted.
    std::weak_ptr<KeptPackages*> weak = self_;
    ++*in_flight_;
    events_.post([weak, name, pristine = it->pristine, info = it->info, done = std::move(done),
                  wanted = std::move(wanted), counter = in_flight_] {
        --*counter;
        if (wanted && !wanted()) return done(cancelled(name));
        LoadResult result;
        result.info = info;
        result.root = copy_tree(*pristine);
        if (auto self = weak.lock(); self && *self) {
            for (Kept& k : (*self)->kept_) {
                if (k.name != name) continue;
                k.shown = result.root;
                k.trimmed = false;
            }
        }
        done(std::move(result));
    });
}

void KeptPackages::prefetch(const std::string& name) {
    if (holds(name) || prefetching_.count(name)) return;
    prefetching_[name];
    std::weak_ptr<KeptPackages*> weak = self_;
    source_.start(name,
                  [weak, name](LoadResult result) {
                      if (auto self = weak.lock(); self && *self)
                          (*self)->prefetched(name, std::move(result));
                  },
                  {});
}

void KeptPackages::prefetched(const std::string& name, LoadResult result) {
    std::vector<Waiting> waiting = std::move(prefetching_[name]);
    prefetching_.erase(name);
    if (result.ok()) {
        kept_.remove_if([&](const Kept& k) { return k.name == name; });
        kept_.push_front({name, result.root, result.info, {}, true});
    }
    for (Waiting& w : waiting) {
        if (result.ok()) {
            hand_out(name, std::move(w.done), std::move(w.wanted));
        } else {
            w.done(result);  // the same failure a read of its own would have met
        }
    }
    trim();
}

std::shared_ptr<Node> KeptPackages::keep(const std::string& name, const LoadResult& result) {
    kept_.remove_if([&](const Kept& k) { return k.name == name; });
    auto shown = copy_tree(*result.root);
    kept_.push_front({name, result.root, result.info, shown, false});
    trim();
    return shown;
}

void KeptPackages::trim(size_t arriving) {
    const double scale = window_scale_ ? window_scale_() : 1.0;
    for (Kept& k : kept_) {
        if (k.trimmed || !k.shown.expired()) continue;
        keep_first_frame_rasters(*k.pristine, scale, scale);
        k.trimmed = true;
    }
    // The most recent stays whatever it holds (it is the one being shown or asked for), unless a
    // package on its way takes its place.
    const size_t keep_at_least = arriving > 0 ? 0 : 1;
    size_t total = kept_bytes();
    while (kept_.size() > keep_at_least &&
           (kept_.size() + arriving > budget_.packages || total > budget_.bytes)) {
        total -= kept_.back().bytes();
        kept_.pop_back();
    }
    if (budget_.packages == 0) kept_.clear();
    // A doll just let go (her screen, a zoom's rasters, a package dropped) or a read's scratch
    // memory: tens of MiB freed at once, which the heap would otherwise keep resident.
    release_free_memory_soon();
}

}  // namespace platform
