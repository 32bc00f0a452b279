#pragma once
// The game's window: shows the stage scaled to fit and letterboxed, rasterised at the device
// scale so the art stays sharp at any size, and turns clicks, touches, keys and the wheel into
// taps. Over the stage it draws what only the window has: the mark on the control under the
// pointer or held down, the game's marks of what is open, worn and on show, the keyboard's focus
// ring, and short notices. None of it is part of the scene.

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/bitmap.h"
#include "platform/compose/state_marks.h"
#include "platform/compose/zoom_steps.h"
#include "platform/game_queries.h"
#include "platform/render/renderer.h"
#include "platform/scene/stage.h"
#include "platform/sdl/keys.h"
#include "platform/sdl/letterbox.h"

namespace platform::sdl {

// The window's first size for the stage on this display (initial_window_size of its usable area).
Size first_window_size(double stage_width, double stage_height);

// The game's window and its SDL renderer before there is a stage to show: hidden, sized for a
// stage of the size given. Making a renderer is the slow part of opening a window (a GL
// context; under Mesa's software GL about 100 ms of CPU), so it is made while the art is read.
class HiddenWindow {
  public:
    // Throws std::runtime_error when the window or its renderer cannot be made.
    HiddenWindow(const char* title, double stage_width, double stage_height);
    ~HiddenWindow();
    HiddenWindow(const HiddenWindow&) = delete;
    HiddenWindow& operator=(const HiddenWindow&) = delete;

    // The device scale a stage of this size will first be drawn at: the window's pixels, HiDPI
    // included, fitted to the stage.
    double first_scale(double stage_width, double stage_height) const;

  private:
    friend class GameWindow;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

class GameWindow {
  public:
    // Takes over the window for the stage, resized if the stage's size is not the one it was
    // made for; nothing is shown before show(). `on_scale` hears each new device scale the
    // stage is drawn at (first with show()), so that loads can rasterise at it.
    GameWindow(std::unique_ptr<HiddenWindow> window, Stage& stage, Renderer& renderer,
               std::function<void(double)> on_scale);
    ~GameWindow();
    // Shows the window with the stage's first frame: drawn, then shown, then presented again
    // once the window is on the screen (what a window shows before that is lost), so it never
    // opens black.
    void show();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // Input and window events for this window; others are ignored.
    void handle(const SDL_Event& event);
    // After a batch of events: redraws if the stage changed or the window needs it, and sets
    // the pointer's shape for what now lies under it.
    void update();
    // Ctrl+Q was pressed.
    bool wants_quit() const { return quit_; }
    // The SDL window, for what belongs to it elsewhere on the desktop (the save dialog).
    SDL_Window* sdl_window() const { return window_; }

    // What the window asks the game: the controls to mark, the zoom buttons the wheel taps.
    void ask_game(GameQueries queries);

    // A notice over the stage for `milliseconds`, or until the next tap.
    void show_notice(std::string text, uint32_t milliseconds);
    // How long the loop may sleep before the window has something to do; -1: until an event.
    int wait_milliseconds() const;

  private:
    Letterbox current_box() const;
    std::optional<Point> stage_point(double window_x, double window_y) const;
    Node* control_at(double window_x, double window_y, bool touch = false) const;
    void press(double window_x, double window_y, bool touch);
    void release(double window_x, double window_y, bool touch);
    void finger(uint32_t type, int64_t id, Point at);
    void wheel(double notches);
    void zoom_by(ZoomSteps& counter, double amount);
    void key(const SDL_KeyboardEvent& key);
    void move_focus(KeyAction action);
    void tap_focused();
    void toggle_full_screen(bool leave_only);
    void redraw();
    void update_pointer();
    bool update_marks();
    bool update_state_marks();
    PixelRect focused_bounds();

    std::unique_ptr<HiddenWindow> made_;
    Stage& stage_;
    Renderer& renderer_;
    std::function<void(double)> on_scale_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* sdl_renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Cursor* arrow_ = nullptr;
    SDL_Cursor* hand_ = nullptr;
    bool hand_shown_ = false;
    Bitmap frame_;
    double frame_scale_ = 0;                     // device pixels of the frame per stage unit
    int max_texture_w_ = 0, max_texture_h_ = 0;  // 0: no limit
    bool said_scaled_ = false, said_no_texture_ = false;
    bool needs_compose_ = true;
    bool needs_present_ = true;
    bool cursor_stale_ = false;
    bool quit_ = false;
    std::optional<Point> pointer_;  // the mouse, in window points, while it is over the window
    std::weak_ptr<Node> hovered_;   // the control under the mouse
    std::weak_ptr<Node> pressed_;   // what a press would tap, until its release
    bool press_inside_ = false;     // the pointer is still over what was pressed
    std::weak_ptr<Node> focused_;   // the keyboard's control, while its ring shows
    // What is drawn over the stage now.
    const Node* marked_ = nullptr;
    Emphasis mark_ = Emphasis::none;
    PixelRect ring_at_;
    Overlay ring_;
    GameQueries queries_;
    std::vector<MarkPlace> state_at_;  // the game's marks drawn now, and their pictures
    std::vector<Overlay> state_marks_;
    bool state_stale_ = true;
    ZoomSteps wheel_{kWheelNotchStep}, pinch_{kPinchStep};
    std::map<int64_t, Point> fingers_;  // the fingers on the window, window points
    std::optional<double> spread_;      // a pinch's last spread, while two fingers pinch
    std::string notice_text_;
    uint64_t notice_until_ = 0;  // SDL ticks
    Overlay notice_;
    bool overlays_stale_ = false;
};

}  // namespace platform::sdl
