#include "platform/sdl/desktop.h"

#include <SDL.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "platform/sdl/sdl_events.h"
#include "platform/sdl/window.h"

namespace platform::sdl {

namespace fs = std::filesystem;

fs::path find_content(const fs::path& build_content) {
    if (char* base = SDL_GetBasePath()) {
        const fs::path installed = fs::path(base) / ".." / "share" / "dollhouse";
        SDL_free(base);
        std::error_code ignored;
        if (fs::exists(installed / "menu.svg", ignored))
            return fs::weakly_canonical(installed, ignored);
    }
    return build_content;
}

Desktop::Desktop(const fs::path& content_dir) {
    // Touches are read as touches; SDL's copies of them as mouse clicks would tap twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // A windowed game for quiet play: leave the screensaver and the desktop's compositor alone.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_APP_NAME, "Dollhouse");  // how the desktop's sound mixer lists the game
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        throw std::runtime_error(std::string("cannot start the display: ") + SDL_GetError());
    }
    wake_event_ = SDL_RegisterEvents(1);
    // Worker threads finishing a load wake the sleeping loop with an event of our own.
    events_.set_wake([type = wake_event_] {
        SDL_Event wake{};
        wake.type = type;
        SDL_PushEvent(&wake);
    });
    sound_ = std::make_unique<SdlSound>(content_dir);
    files_ = std::make_unique<DesktopFiles>(events_);
}

Desktop::~Desktop() {
    events_.set_wake(nullptr);
    files_.reset();
    sound_.reset();
    SDL_Quit();
}

int Desktop::run(Stage& stage, Renderer& renderer) {
    GameWindow window(stage, renderer, "Dollhouse");
    bool running = true;
    while (running) {
        SDL_Event event;
        // Sleep until something happens; a save dialog needs GTK pumped now and then.
        bool got = files_->dialog_open() ? SDL_WaitEventTimeout(&event, 10) : SDL_WaitEvent(&event);
        for (; got; got = SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) running = false;
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) {
                running = false;
            }
            if (const auto active = focus_change(event)) focus_.set_active(*active);
            window.handle(event);
        }
        if (files_->dialog_open()) files_->pump();
        events_.run_pending();
        if (running) window.update();
    }
    sound_->stop_all();
    return 0;
}

}  // namespace platform::sdl
