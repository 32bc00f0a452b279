#pragma once
// The desktop platform: SDL2 for the window, input, app focus and the event loop, SDL2_mixer for
// music, GTK 3 for the save dialog. The entry point builds one Desktop, hands its services to the
// game and calls run(). Nothing here exposes SDL or GTK types.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/event_queue.h"
#include "platform/game_queries.h"
#include "platform/render/renderer.h"
#include "platform/scene/stage.h"
#include "platform/sdl/app_focus.h"
#include "platform/sdl/files.h"
#include "platform/sdl/services.h"
#include "platform/sdl/sound.h"

namespace platform::sdl {

// The packed content: under the install prefix (`../share/dollhouse` from the executable) when
// the game is installed, otherwise the build's own content folder. Never the current directory.
std::filesystem::path find_content(const std::filesystem::path& build_content);

class GameWindow;
class HiddenWindow;

class Desktop {
  public:
    // Throws std::runtime_error when no display is named (DISPLAY, WAYLAND_DISPLAY or
    // SDL_VIDEODRIVER): the game would run unseen. Made before the game starts any thread (it
    // sets a variable of the environment for SDL's start).
    explicit Desktop(const std::filesystem::path& content_dir);
    // Starts SDL's video and events, and sound (silent where there is no audio device); the
    // event queue's events may be posted before, and run() runs them. Throws
    // std::runtime_error when there is no display to open a window on (SDL's offscreen and
    // dummy drivers count as none, unless SDL_VIDEODRIVER asks for them).
    void start();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    EventQueue& events() { return events_; }
    SdlSound& sound() { return *sound_; }
    NoAdverts& adverts() { return adverts_; }
    AppFocus& lifecycle() { return focus_; }
    const SdlOsQuery& os() const { return os_; }
    DesktopRandom& random() { return random_; }
    DesktopFiles& files() { return *files_; }

    // Makes the window, hidden, for a stage of this size, while the art is still being read:
    // its renderer is the slow part of opening it. Throws as open_window does.
    void prepare_window(double stage_width, double stage_height);
    // Gives the window (the one prepared, or a new one; sized for the screen, docs/desktop.md)
    // the stage. `on_scale` hears each device scale the stage is drawn at, the first as run()
    // shows the window. The window closes when run() returns, or with the Desktop.
    void open_window(Stage& stage, Renderer& renderer, std::function<void(double)> on_scale);
    // What the window asks the game (marks, zoom buttons); after open_window.
    void ask_game(GameQueries queries);
    // The device scale the window will first draw a stage of this size at: the prepared
    // window's pixels, or before there is one the display's usable area (a HiDPI display may
    // then still make it another: on_scale says so).
    double first_scale(double stage_width, double stage_height) const;
    // Runs the game until the window closes or Ctrl+Q: first runs what is queued (the launch
    // doll, if she is read by now) and shows the window with its first frame. Sleeps while
    // nothing happens; redraws only when the stage changed. Returns the exit status.
    int run();
    // Runs after each turn of the loop, once the window is up to date: a frame the turn drew is
    // on the screen.
    void after_each_turn(std::function<void()> then) { after_turn_ = std::move(then); }

  private:
    // Whether worker threads may still wake the event loop: off before the window goes.
    struct Waking {
        std::mutex mutex;
        bool on = true;
    };
    void stop_waking();

    std::shared_ptr<Waking> waking_ = std::make_shared<Waking>();
    EventQueue events_;
    AppFocus focus_;
    NoAdverts adverts_;
    SdlOsQuery os_;
    DesktopRandom random_;
    std::unique_ptr<SdlSound> sound_;
    std::unique_ptr<DesktopFiles> files_;
    std::filesystem::path content_dir_;
    bool started_ = false;
    bool emptied_compose_ = false;  // XCOMPOSEFILE set empty until SDL has started
    uint32_t wake_event_ = 0;
    std::unique_ptr<HiddenWindow> prepared_;
    std::unique_ptr<GameWindow> window_;
    std::function<void()> after_turn_;
};

}  // namespace platform::sdl
