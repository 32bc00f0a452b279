#pragma once
// The game's window: shows the stage scaled to fit and letterboxed, rasterised at the device
// scale so the art stays sharp at any size, and turns clicks and touches into taps.

#include <SDL.h>

#include <memory>
#include <optional>

#include "platform/bitmap.h"
#include "platform/render/renderer.h"
#include "platform/scene/stage.h"
#include "platform/sdl/letterbox.h"

namespace platform::sdl {

class GameWindow {
  public:
    // Throws std::runtime_error when the window cannot be made.
    GameWindow(Stage& stage, Renderer& renderer, const char* title);
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // Input and window events for this window; others are ignored.
    void handle(const SDL_Event& event);
    // After a batch of events: redraws if the stage changed or the window needs it, and sets
    // the pointer's shape for what now lies under it.
    void update();

  private:
    Letterbox current_box() const;
    std::optional<Point> stage_point(double window_x, double window_y) const;
    void press(double window_x, double window_y);
    void release(double window_x, double window_y);
    void redraw();
    void update_cursor();

    Stage& stage_;
    Renderer& renderer_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* sdl_renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Cursor* arrow_ = nullptr;
    SDL_Cursor* hand_ = nullptr;
    bool hand_shown_ = false;
    Bitmap frame_;
    bool needs_compose_ = true;
    bool needs_present_ = true;
    bool cursor_stale_ = false;
    std::optional<Point> pointer_;  // the mouse, in window points, while it is over the window
    std::weak_ptr<Node> pressed_;   // what a press would tap, until its release
};

}  // namespace platform::sdl
