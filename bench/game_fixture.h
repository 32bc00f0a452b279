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

    GameFixture() : game(script::Options{DOLLHOUSE_BUILT_CONTENT}, {}) {
        game.saver = &saver;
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
        const int w = int(std::ceil(stage.width())), h = int(std::ceil(stage.height()));
        if (game.frame.width != w || game.frame.height != h) game.frame = platform::Bitmap(w, h);
        const platform::PixelRect drawn =
            game.renderer->redraw(game.frame, 1.0, platform::kOpaqueWhite);
        stage.mark_drawn();
        return drawn;
    }

    // Taps a doll button and waits until its screen is attached and drawn.
    void switch_to(const std::string& doll) {
        tap("/" + doll);
        game.settle();
        draw();
    }
};

}  // namespace bench
