#include "tools/script/game.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <thread>

namespace script {

namespace {

bool inside(const platform::Node& node, const platform::Node& ancestor) {
    for (const platform::Node* n = &node; n; n = n->parent()) {
        if (n == &ancestor) return true;
    }
    return false;
}

}  // namespace

Game::Game(const Options& options, platform::HeadlessFileSaver::Reporter report)
    : os(options.android),
      random(options.seed),
      files(log, options.out, std::move(report)),
      content(options.content) {}

Game::~Game() {
    // The menu (and with it the screen) goes before the stage and the package source.
    menu.reset();
}

std::string Game::start() {
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    packages = std::make_unique<platform::SvgPackageSource>(content, events, workers);
    kept = std::make_unique<platform::KeptPackages>(*packages, events, kept_budget, [this] {
        return renderer ? renderer->window_scale() : 1.0;
    });
    // The launch doll is read while the menu is: the menu asks for it as soon as it exists.
    kept->prefetch(app::DollMenu::kLaunchDoll);
    platform::LoadResult art = packages->load_now("menu");
    if (!art.ok()) return "cannot read the menu from " + content.string() + ": " + art.error;
    stage = std::make_unique<platform::Stage>(art.info.width, art.info.height);
    stage->set_root(art.root);
    renderer = std::make_unique<platform::Renderer>(*stage);
    pictures = std::make_unique<platform::CairoPictureService>(*renderer);
    platform.reset(new platform::Platform{*stage, events, *kept, sound, adverts, lifecycle, os,
                                          random, saver ? *saver : files, *pictures, log});
    menu = std::make_unique<app::DollMenu>(*platform);
    return "";
}

void Game::settle() {
    do {
        kept->wait_idle();
        events.run_pending();
    } while (kept->in_flight() > 0 || !events.empty());
}

platform::Node* Game::screen_root() const {
    return menu->loader().content();
}

platform::Node& Game::loader_node() const {
    return menu->loader();
}

platform::Node& Game::node(const std::string& path) {
    platform::Node* base = nullptr;
    std::string_view rest = path;
    if (path.starts_with('/')) {
        base = &stage->root();
        rest.remove_prefix(1);
    } else {
        base = screen_root();
        if (!base) throw Error{"no screen is loaded, so there is no " + path};
    }
    platform::Node* n = base->find(rest);
    if (!n) throw Error{"no node at " + path};
    return *n;
}

std::string Game::path_of(const platform::Node& node) const {
    if (platform::Node* screen = screen_root(); screen && inside(node, *screen)) {
        return node.path_from(*screen);
    }
    std::string path = "/";  // not "/" + ...: GCC 12 warns falsely (-Wrestrict) on that at -O3
    path += node.path_from(stage->root());
    return path;
}

std::optional<std::pair<int, int>> Game::locate(platform::Node& node) {
    platform::Node* handler = platform::tap_target(node);
    if (!handler || !platform::visible_in_tree(node)) return std::nullopt;
    // Candidates are the node's own drawn pixels, as whole stage points. The renderer's hit test
    // then says whether a click there really reaches the node (other art may lie on top). Opaque
    // pixels nearest the middle of the drawing come first, so the point is not on an edge.
    struct Candidate {
        int x, y;
        bool opaque;
    };
    std::vector<Candidate> candidates;
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    const int width = int(stage->width()), height = int(stage->height());
    for (const auto& layer : renderer->layers(1.0)) {
        if (!layer.raster || !inside(*layer.leaf, node)) continue;
        const platform::Raster& r = *layer.raster;
        for (int j = 0; j < r.height; ++j) {
            for (int i = 0; i < r.width; ++i) {
                const uint32_t alpha = r.at(i, j) >> 24;
                if (alpha == 0) continue;
                // The first whole stage point inside that device pixel.
                const int x = int(std::ceil(layer.origin_x + r.x0 + i));
                const int y = int(std::ceil(layer.origin_y + r.y0 + j));
                if (x < 0 || y < 0 || x >= width || y >= height) continue;
                candidates.push_back({x, y, alpha == 255});
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    }
    const long cx = (long(left) + right) / 2, cy = (long(top) + bottom) / 2;
    auto rank = [&](const Candidate& c) {
        return std::pair{!c.opaque, (c.x - cx) * (c.x - cx) + (c.y - cy) * (c.y - cy)};
    };
    std::sort(candidates.begin(), candidates.end(),
              [&](const Candidate& a, const Candidate& b) { return rank(a) < rank(b); });
    for (const Candidate& c : candidates) {
        platform::Node* hit = renderer->node_at(c.x, c.y);
        if (hit && inside(*hit, node) && platform::tap_target(*hit) == handler) {
            return std::pair{c.x, c.y};
        }
    }
    return std::nullopt;
}

}  // namespace script
