#pragma once
// The real game on the headless platform, as the script driver runs it, with a save that keeps
// nothing (so a picture export costs drawing and encoding only) and the frame the desktop keeps.

#include <cmath>
#include <memory>
#include <string>

#include "platform/scene/node.h"
#include "tools/script/game.h"

namespace bench {

// Saves with the permission granted, and drops the bytes.
class DiscardingSaver final : public platform::FileSaver {
    struct Handle final : platform::FileSaveHandle {
        void on_permission_result(std::function<void(platform::Permission)>) override {}
        void request_permission() override {}
        void save(std::vector<uint8_t>, const std::string&) override {}
    };

  public:
    std::shared_ptr<platform::FileSaveHandle> create_handle() override {
        return std::make_shared<Handle>();
    }
    platform::Permission permission_status() override { return platform::Permission::Granted; }
};

struct GameFixture {
    DiscardingSaver saver;
    script::Game game;
    double scale;  // the window's

    // `kept`: how many packages the game keeps once read ({} reads every doll on each tap).
    explicit GameFixture(platform::KeptPackages::Budget kept = platform::kKeptPackagesBudget,
                         double window_scale = 1.0)
        : game(script::Options{DOLLHOUSE_BUILT_CONTENT}, {}), scale(window_scale) {
        game.saver = &saver;
        game.kept_budget = kept;
        if (!game.start().empty()) std::abort();
        game.settle();
        draw();
    }

    // A tap on a node by its script path, as the phone delivers it.
    void tap(const std::string& path) { platform::deliver_tap(game.node(path)); }

    // The next frame, as the window draws it: only what changed, into the kept bitmap. Returns the
    // rectangle drawn again.
    platform::PixelRect draw() {
        platform::Stage& stage = *game.stage;
        const int w = int(std::ceil(stage.width() * scale));
        const int h = int(std::ceil(stage.height() * scale));
        if (game.frame.width != w || game.frame.height != h) game.frame = platform::Bitmap(w, h);
        const platform::PixelRect drawn =
            game.renderer->redraw(game.frame, scale, platform::kOpaqueWhite);
        stage.mark_drawn();
        return drawn;
    }

    // Taps a doll button and draws the first frame as soon as its screen is attached, as the
    // window does; work that goes on in the background after that (the art not on show) is not
    // waited for.
    void first_frame_of(const std::string& doll) {
        tap("/" + doll);
        while (game.menu->loader().pending()) {
            game.events.wait_for_event();
            game.events.run_pending();
        }
        draw();
    }

    // Taps a doll button and waits until its screen is attached and drawn, and the background
    // work is done.
    void switch_to(const std::string& doll) {
        tap("/" + doll);
        game.settle();
        draw();
    }
};

}  // namespace bench
