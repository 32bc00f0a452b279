/*
 * Runs the real game without a window, so that a tool can drive it. start() builds the services in
 * the order they depend on each other and ends with the menu; it must succeed before the other
 * methods are used, as they reach through what it made. settle() then lets loading and events run
 * out, and the look-ups turn paths into nodes, and nodes into paths or stage points.
 */
#include "tools/script/game.h"

#include "platform/render/controls.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/svg/parallel.h"

namespace script {

namespace {

// A node counts as inside itself, so path_of treats the screen's own root as part of the screen.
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
    const unsigned workers = std::min(platform::svg::usable_cores(), 4u);
    packages = std::make_unique<platform::SvgPackageSource>(content, events, workers);
    // The scale is asked for through a callback because the renderer is made further down; until
    // then the answer is 1.
    kept = std::make_unique<platform::KeptPackages>(*packages, events, kept_budget, [this] {
        return renderer ? renderer->window_scale() : 1.0;
    });
    // The launch doll is read while the menu is: the menu asks for it as soon as it exists.
    kept->prefetch(app::DollMenu::kLaunchDoll);
    platform::LoadResult art = packages->load_now("menu");
    // On this return the stage, renderer and menu are still null.
    if (!art.ok()) return "cannot read the menu from " + content.string() + ": " + art.error;
    stage = std::make_unique<platform::Stage>(art.info.width, art.info.height);
    stage->set_root(art.root);
    renderer = std::make_unique<platform::Renderer>(*stage);
    pictures = std::make_unique<platform::CairoPictureService>(*renderer);
    // Everything dereferenced here must exist by now. `saver` is looked at once, so one set after
    // start() does not replace `files`.
    platform.reset(new platform::Platform{*stage, events, *kept, sound, adverts, lifecycle, os,
                                          random, saver ? *saver : files, *pictures, log});
    menu = std::make_unique<app::DollMenu>(*platform);
    return "";
}

void Game::settle() {
    // Running events may start new loads, and loads may queue events, so it repeats until both are
    // at zero in the same check.
    do {
        kept->wait_idle();
        events.run_pending();
    } while (kept->in_flight() > 0 || !events.empty());
}

// Null while no screen is loaded. Ask again after a load rather than keeping the pointer.
platform::Node* Game::screen_root() const {
    return menu->loader().content();
}

platform::Node& Game::loader_node() const {
    return menu->loader();
}

// A leading slash starts the search at the stage root, otherwise at the loaded screen: "/a/b"
// looks for "a/b" from the root. Failure throws, so callers need no null check.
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

// Gives a path in the form node() takes: relative within the loaded screen, with a leading slash
// elsewhere.
std::string Game::path_of(const platform::Node& node) const {
    if (platform::Node* screen = screen_root(); screen && inside(node, *screen)) {
        return node.path_from(*screen);
    }
    std::string path = "/";  // not "/" + ...: GCC 12 warns falsely (-Wrestrict) on that at -O3
    path += node.path_from(stage->root());
    return path;
}

std::optional<std::pair<int, int>> Game::locate(platform::Node& node) {
    // At scale 1 the points are whole stage points.
    const auto point = platform::locate(*renderer, node);
    if (!point) return std::nullopt;
    return std::pair{int(point->x), int(point->y)};
}

}  // namespace script
