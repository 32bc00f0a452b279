// The desktop game: reads the menu's art, puts it on the stage, creates the DollMenu and runs the
// SDL event loop until the window closes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <memory>
#include <string>

#include "app/doll_menu.h"
#include "platform/call_log.h"
#include "platform/kept_packages.h"
#include "platform/platform.h"
#include "platform/render/pictures.h"
#include "platform/render/renderer.h"
#include "platform/sdl/desktop.h"
#include "platform/svg/parallel.h"
#include "platform/svg/parse.h"
#include "platform/svg/svg_package_source.h"

namespace {

int play() {
    const auto content = platform::sdl::find_content(DOLLHOUSE_BUILD_CONTENT_DIR);
    platform::sdl::Desktop desktop(content);
    const unsigned workers = std::min(platform::svg::usable_cores(), 4u);
    platform::SvgPackageSource files(content, desktop.events(), workers);
    // Dolls shown recently come back from what their first read produced.
    platform::Renderer* drawn = nullptr;
    platform::KeptPackages packages(files, desktop.events(), platform::kKeptPackagesBudget,
                                    [&drawn] { return drawn ? drawn->window_scale() : 1.0; });

    // The start overlaps its slow parts: the launch doll and the menu are read on threads of
    // their own while SDL starts and the window and its renderer are made. The launch doll is
    // read first (the menu asks for her as soon as it exists); her rasters wait for the
    // window's scale. The menu's art is read now and rasterised once the window knows its
    // scale, just before its first frame, so that frame is sharp at any scale.
    files.hold_rasters_until_scale();
    packages.prefetch(app::DollMenu::kLaunchDoll);
    auto menu_read = std::async(std::launch::async, [&files] { return files.read_now("menu"); });
    desktop.start();
    // The window is sized from the menu file's first lines. Doll 10 is rasterised at the scale
    // it will have, not first at 1: the display's, until the window's own pixels say (HiDPI).
    if (const auto size = files.size_of("menu")) {
        files.set_raster_scale(desktop.first_scale(size->width, size->height));
        desktop.prepare_window(size->width, size->height);
    }
    platform::LoadResult art = menu_read.get();
    if (!art.ok()) {
        std::fprintf(stderr, "dollhouse: cannot read the menu from %s: %s\n", content.c_str(),
                     art.error.c_str());
        return 1;
    }
    files.set_raster_scale(desktop.first_scale(art.info.width, art.info.height));
    platform::Stage stage(art.info.width, art.info.height);
    stage.set_root(art.root);
    platform::Renderer renderer(stage);
    drawn = &renderer;
    platform::CairoPictureService pictures(renderer);
    platform::NoCallLog log;
    platform::Platform services{stage,
                                desktop.events(),
                                packages,
                                desktop.sound(),
                                desktop.adverts(),
                                desktop.lifecycle(),
                                desktop.os(),
                                desktop.random(),
                                desktop.files(),
                                pictures,
                                log};
    // Loads from the window's first frame on rasterise at its scale.
    desktop.open_window(stage, renderer, [&files, undrawn = art.root](double scale) mutable {
        files.set_raster_scale(scale);
        // Within the budget: read_now counted it.
        if (undrawn) platform::rasterise_package(*undrawn, scale, scale);
        undrawn.reset();
    });
    // The only object the game needs at launch; it lives until the window closes.
    auto menu = std::make_unique<app::DollMenu>(services);
    // The game itself reports nothing; a broken package is worth a line for whoever looks.
    menu->loader().on_failure([](const std::string& package, const std::string& why) {
        std::fprintf(stderr, "dollhouse: cannot show %s: %s\n", package.c_str(), why.c_str());
    });
    // For timing the start (bench/run): one line once the launch doll's first frame is on the
    // screen, and the game ends there.
    if (std::getenv("DOLLHOUSE_START_LINE")) {
        desktop.after_each_turn([&menu] {
            if (!menu->loader().screen()) return;
            std::printf("drawn %s\n", menu->loader().info().name.c_str());
            std::fflush(stdout);
            std::_Exit(0);
        });
    }
    const int status = desktop.run();
    menu.reset();  // the menu and its screen go before the stage and the package source
    return status;
}

}  // namespace

int main() {
    try {
        return play();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dollhouse: %s\n", e.what());
        return 1;
    }
}
