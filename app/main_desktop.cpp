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

// The menu's art, read on a thread of its own while SDL starts and the window is made, and
// rasterised there too as soon as the display says the scale the window's first frame will have.
class MenuRead {
  public:
    explicit MenuRead(platform::SvgPackageSource& files)
        : done_(std::async(std::launch::async, [&files, scale = scale_.get_future()]() mutable {
              Read read{files.read_now("menu"), scale.get()};
              // Within the budget: read_now counted it.
              if (!read.art.ok()) read.scale = 0;
              if (read.scale > 0) {
                  platform::rasterise_package(*read.art.root, read.scale, read.scale);
              }
              return read;
          })) {}
    // A start that ends before: nothing is rasterised, and the read is waited for.
    ~MenuRead() { rasterise_at(0); }
    MenuRead(const MenuRead&) = delete;
    MenuRead& operator=(const MenuRead&) = delete;

    // The scale to rasterise at once read; 0: none (the window rasterises it when it knows).
    void rasterise_at(double scale) {
        if (told_) return;
        told_ = true;
        scale_.set_value(scale);
    }
    struct Read {
        platform::LoadResult art;
        double scale = 0;  // what it was rasterised at, 0 if it was not
    };
    Read get() {
        rasterise_at(0);
        return done_.get();
    }

  private:
    std::promise<double> scale_;  // before done_, which takes its future
    bool told_ = false;
    std::future<Read> done_;
};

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
    // read first (the menu asks for her as soon as it exists). Both are rasterised at the scale
    // the window will have, so that its first frame is sharp at any scale: known from the
    // display once SDL has started (the window's own pixels may still say otherwise, on HiDPI).
    files.hold_rasters_until_scale();
    files.hold_rest();
    packages.prefetch(app::DollMenu::kLaunchDoll);
    MenuRead menu_read(files);
    desktop.start();
    // The window is sized from the menu file's first lines.
    if (const auto size = files.size_of("menu")) {
        const double scale = desktop.first_scale(size->width, size->height);
        files.set_raster_scale(scale);
        menu_read.rasterise_at(scale);
        desktop.prepare_window(size->width, size->height);
    }
    auto [art, menu_scale] = menu_read.get();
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
    desktop.open_window(stage, renderer,
                        [&files, undrawn = art.root, drawn_at = menu_scale](double scale) mutable {
                            files.set_raster_scale(scale);
                            // Within the budget: read_now counted it.
                            if (undrawn && scale != drawn_at) {
                                platform::rasterise_package(*undrawn, scale, scale);
                            }
                            undrawn.reset();
                        });
    // The only object the game needs at launch; it lives until the window closes.
    auto menu = std::make_unique<app::DollMenu>(services);
    // The window's tests compare it with the script driver's renders, which hold no marks:
    // DOLLHOUSE_WINDOW_MARKS=off leaves the game's marks out (docs/desktop.md).
    platform::GameQueries queries = menu->queries();
    if (const char* marks = std::getenv("DOLLHOUSE_WINDOW_MARKS");
        marks && std::string(marks) == "off") {
        queries.marks = nullptr;
    }
    desktop.ask_game(std::move(queries));
    // The game itself reports nothing; a broken package is worth a line for whoever looks.
    menu->loader().on_failure([](const std::string& package, const std::string& why) {
        std::fprintf(stderr, "dollhouse: cannot show %s: %s\n", package.c_str(), why.c_str());
    });
    // Once the launch doll's first frame is on the screen (or her load failed), the art she
    // left for later goes on. For timing the start (bench/run), one line then, and the game
    // ends there.
    const bool start_line = std::getenv("DOLLHOUSE_START_LINE") != nullptr;
    desktop.after_each_turn([&menu, &files, start_line, held = true]() mutable {
        if (!held || menu->loader().pending()) return;
        held = false;
        files.release_rest();
        if (!start_line || !menu->loader().screen()) return;
        std::printf("drawn %s\n", menu->loader().info().name.c_str());
        std::fflush(stdout);
        std::_Exit(0);
    });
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
