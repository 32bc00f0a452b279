#include "platform/sdl/desktop.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/sdl/safe_write.h"
#include "platform/sdl/sdl_events.h"
#include "platform/sdl/window.h"
#include "platform/sdl/x11_errors.h"

namespace platform::sdl {

namespace fs = std::filesystem;

namespace {

// How long a notice about a save stays: long enough to read, short enough not to be in the way.
constexpr uint32_t kSavedNoticeMs = 2500, kFailedNoticeMs = 6000;

constexpr const char* kTitle = "Dollhouse";
constexpr const char* kNoDisplay = "no display (set DISPLAY or WAYLAND_DISPLAY)";

// SDL opens an X input method for text entry, which the game has none of, and Xlib then reads the
// locale's whole Compose table: about 15 ms of CPU at every start. An empty XCOMPOSEFILE leaves it
// nothing to read; keys still arrive as keys. It is set only where the user set none, only until
// SDL has started, and before any of the game's threads start: setenv then appends it last, so
// taking it away again moves no other variable under a thread reading the environment.
constexpr const char* kComposeFile = "XCOMPOSEFILE";

// The failure's own words, without the path it names: "permission denied".
std::string reason(const std::string& error) {
    const auto colon = error.rfind(": ");
    std::string why = colon == std::string::npos ? error : error.substr(colon + 2);
    if (why.size() > 1 && std::isupper(static_cast<unsigned char>(why[0])) &&
        std::islower(static_cast<unsigned char>(why[1]))) {
        why[0] = char(std::tolower(static_cast<unsigned char>(why[0])));
    }
    return why;
}

// SDL falls back to drivers that show nothing when there is no display: a game nobody can see
// would run on, playing music, until killed.
bool invisible_video_driver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return true;
    const std::string name = driver;
    if (name != "offscreen" && name != "dummy") return false;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return !asked || name != asked;
}

// The window's X11 id, for the save dialog to belong to; 0 where it is not an X11 window.
uint64_t x11_window_of(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

}  // namespace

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

Desktop::Desktop(const fs::path& content_dir)
    : files_(std::make_unique<DesktopFiles>(events_)), content_dir_(content_dir) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("SDL_VIDEODRIVER")) {
        throw std::runtime_error(kNoDisplay);
    }
    if (!std::getenv(kComposeFile)) emptied_compose_ = setenv(kComposeFile, "", 0) == 0;
}

void Desktop::start() {
    // Touches are read as touches; SDL's copies of them as mouse clicks would tap twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // A windowed game for quiet play: leave the screensaver and the desktop's compositor alone.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_APP_NAME, "Dollhouse");  // how the desktop's sound mixer lists the game
    ignore_wakeups_of_closed_windows();
    const int init = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    if (emptied_compose_) unsetenv(kComposeFile);
    emptied_compose_ = false;
    if (init != 0) {
        throw std::runtime_error(std::string("cannot start the display: ") + SDL_GetError());
    }
    if (invisible_video_driver()) {
        SDL_Quit();
        throw std::runtime_error(kNoDisplay);
    }
    started_ = true;
    wake_event_ = SDL_RegisterEvents(1);
    // Worker threads finishing a load wake the sleeping loop with an event of our own. On X11,
    // SDL delivers that wake-up to the window; one sent after the window is gone is an X error,
    // which ends the process. So the wake-ups stop, under a lock, before the window goes. What
    // was posted before this is run by run() before it first waits.
    events_.set_wake([type = wake_event_, waking = waking_] {
        std::lock_guard lock(waking->mutex);
        if (!waking->on) return;
        SDL_Event wake{};
        wake.type = type;
        SDL_PushEvent(&wake);
    });
    sound_ = std::make_unique<SdlSound>(content_dir_);
}

Desktop::~Desktop() {
    if (emptied_compose_) unsetenv(kComposeFile);
    stop_waking();
    window_.reset();
    prepared_.reset();
    events_.set_wake(nullptr);
    files_.reset();
    sound_.reset();
    if (started_) SDL_Quit();
}

void Desktop::prepare_window(double stage_width, double stage_height) {
    prepared_ = std::make_unique<HiddenWindow>(kTitle, stage_width, stage_height);
}

void Desktop::open_window(Stage& stage, Renderer& renderer, std::function<void(double)> on_scale) {
    auto made = prepared_ ? std::move(prepared_)
                          : std::make_unique<HiddenWindow>(kTitle, stage.width(), stage.height());
    window_ = std::make_unique<GameWindow>(std::move(made), stage, renderer, std::move(on_scale));
    files_->set_parent_window(x11_window_of(window_->sdl_window()));
    // What became of a save: a picture that silently failed to save would be lost.
    files_->on_saved([window = window_.get()](const WriteResult& result) {
        if (result.ok()) {
            window->show_notice("Saved " + result.path.filename().string(), kSavedNoticeMs);
        } else {
            window->show_notice("Picture not saved: " + reason(result.error), kFailedNoticeMs);
        }
    });
}

void Desktop::ask_game(GameQueries queries) {
    if (window_) window_->ask_game(std::move(queries));
}

double Desktop::first_scale(double stage_width, double stage_height) const {
    if (prepared_) return prepared_->first_scale(stage_width, stage_height);
    const Size size = first_window_size(stage_width, stage_height);
    return fit_stage(stage_width, stage_height, size.width, size.height).scale;
}

int Desktop::run() {
    GameWindow& window = *window_;
    // The first frame holds whatever arrived while the window was being made.
    events_.run_pending();
    window.show();
    if (after_turn_) after_turn_();
    bool running = true;
    while (running) {
        SDL_Event event;
        // Sleep until something happens; a save dialog needs GTK pumped now and then, and a
        // notice goes when its time is up.
        int timeout = window.wait_milliseconds();
        if (files_->dialog_open()) timeout = timeout < 0 ? 10 : std::min(timeout, 10);
        bool got = timeout < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeout);
        for (; got; got = SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) running = false;
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) {
                running = false;
            }
            if (const auto active = focus_change(event)) focus_.set_active(*active);
            // A modal dialog is up: the game takes no taps, and a press shows where the dialog is.
            if (files_->holds_window()) {
                const UnderDialog held = under_dialog(event);
                if (held == UnderDialog::raise) files_->raise_dialog();
                if (held != UnderDialog::pass) continue;
            }
            window.handle(event);
        }
        if (window.wants_quit()) running = false;
        if (files_->dialog_open()) files_->pump();
        events_.run_pending();
        if (!running) break;
        window.update();
        if (after_turn_) after_turn_();
    }
    files_->on_saved(nullptr);
    stop_waking();
    window_.reset();
    sound_->stop_all();
    return 0;
}

void Desktop::stop_waking() {
    std::lock_guard lock(waking_->mutex);
    waking_->on = false;
}

}  // namespace platform::sdl
