#include "platform/sdl/window.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace platform::sdl {

namespace {

std::runtime_error sdl_failure(const std::string& what) {
    return std::runtime_error(what + ": " + SDL_GetError());
}

}  // namespace

GameWindow::GameWindow(Stage& stage, Renderer& renderer, const char* title)
    : stage_(stage), renderer_(renderer) {
    SDL_Rect usable{0, 0, int(stage.width()), int(stage.height())};
    SDL_GetDisplayUsableBounds(0, &usable);
    const Size size = initial_window_size(stage.width(), stage.height(), {usable.w, usable.h});
    window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                               size.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) throw sdl_failure("cannot open the game's window");
    sdl_renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!sdl_renderer_) sdl_renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!sdl_renderer_) {
        SDL_DestroyWindow(window_);
        throw sdl_failure("cannot draw in the game's window");
    }
    arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    hand_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
}

GameWindow::~GameWindow() {
    if (texture_) SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(sdl_renderer_);
    SDL_DestroyWindow(window_);
    if (arrow_) SDL_FreeCursor(arrow_);
    if (hand_) SDL_FreeCursor(hand_);
}

Letterbox GameWindow::current_box() const {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(sdl_renderer_, &width, &height);
    return fit_stage(stage_.width(), stage_.height(), width, height);
}

std::optional<Point> GameWindow::stage_point(double window_x, double window_y) const {
    // Events come in window points; the picture lies in device pixels (more of them on HiDPI).
    int points_w = 0, points_h = 0, pixels_w = 0, pixels_h = 0;
    SDL_GetWindowSize(window_, &points_w, &points_h);
    SDL_GetRendererOutputSize(sdl_renderer_, &pixels_w, &pixels_h);
    if (points_w <= 0 || points_h <= 0) return std::nullopt;
    return current_box().to_stage({window_x * pixels_w / points_w, window_y * pixels_h / points_h});
}

void GameWindow::handle(const SDL_Event& event) {
    const Uint32 id = SDL_GetWindowID(window_);
    switch (event.type) {
        case SDL_WINDOWEVENT:
            if (event.window.windowID != id) return;
            if (event.window.event == SDL_WINDOWEVENT_LEAVE) pointer_.reset();
            needs_present_ = true;  // exposed, resized, moved to a screen of another scale, ...
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            needs_compose_ = true;
            break;
        case SDL_MOUSEMOTION:
            if (event.motion.windowID != id || event.motion.which == SDL_TOUCH_MOUSEID) return;
            pointer_ = Point{double(event.motion.x), double(event.motion.y)};
            cursor_stale_ = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.windowID != id || event.button.which == SDL_TOUCH_MOUSEID) return;
            if (event.button.button != SDL_BUTTON_LEFT) return;
            if (event.type == SDL_MOUSEBUTTONDOWN) {
                press(event.button.x, event.button.y);
            } else {
                release(event.button.x, event.button.y);
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP: {
            // Touch positions are fractions of the window.
            int w = 0, h = 0;
            SDL_GetWindowSize(window_, &w, &h);
            const double x = event.tfinger.x * w, y = event.tfinger.y * h;
            if (event.type == SDL_FINGERDOWN) {
                press(x, y);
            } else {
                release(x, y);
            }
            break;
        }
        default:
            break;
    }
}

// A tap is a press and a release on the same control, as buttons behave everywhere else.
void GameWindow::press(double window_x, double window_y) {
    pressed_.reset();
    const auto p = stage_point(window_x, window_y);
    if (!p) return;
    if (Node* leaf = renderer_.node_at(p->x, p->y)) {
        if (Node* target = tap_target(*leaf)) pressed_ = target->weak_from_this();
    }
}

void GameWindow::release(double window_x, double window_y) {
    const auto pressed = pressed_.lock();
    pressed_.reset();
    const auto p = stage_point(window_x, window_y);
    if (!pressed || !p) return;
    Node* leaf = renderer_.node_at(p->x, p->y);
    if (leaf && tap_target(*leaf) == pressed.get()) renderer_.click(p->x, p->y);
}

void GameWindow::update() {
    if (stage_.dirty() || needs_compose_ || needs_present_) redraw();
    if (cursor_stale_) update_cursor();
}

void GameWindow::redraw() {
    const Letterbox box = current_box();
    if (box.width <= 0 || box.height <= 0) return;  // minimised to nothing: draw when shown
    bool upload_all = needs_compose_;
    if (!texture_ || box.width != frame_.width || box.height != frame_.height) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(sdl_renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, box.width, box.height);
        if (!texture_) {
            // Out of video memory, say: the game goes on and tries again at the next event.
            std::fprintf(stderr, "dollhouse: cannot draw the window: %s\n", SDL_GetError());
            frame_ = Bitmap();
            return;
        }
        // Composed over an opaque fill, so the pixels need no blending.
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
        frame_ = Bitmap(box.width, box.height);
        upload_all = true;
    }
    // Only what changed is drawn again, at this device scale, so the art stays sharp; a new
    // scale redraws everything from rasters made for it.
    const PixelRect changed = renderer_.redraw(frame_, box.scale, kOpaqueWhite);
    stage_.mark_drawn();
    needs_compose_ = false;
    const PixelRect upload = upload_all ? PixelRect{0, 0, frame_.width, frame_.height} : changed;
    if (!upload.empty()) {
        const SDL_Rect area{upload.x, upload.y, upload.width, upload.height};
        const uint32_t* first = &frame_.at(upload.x, upload.y);
        SDL_UpdateTexture(texture_, &area, first, frame_.width * int(sizeof(uint32_t)));
        cursor_stale_ = true;  // the scene may have moved under a still pointer
    }
    SDL_SetRenderDrawColor(sdl_renderer_, 0, 0, 0, 255);
    SDL_RenderClear(sdl_renderer_);
    const SDL_Rect where{box.x, box.y, box.width, box.height};
    SDL_RenderCopy(sdl_renderer_, texture_, nullptr, &where);
    SDL_RenderPresent(sdl_renderer_);
    needs_present_ = false;
}

void GameWindow::update_cursor() {
    cursor_stale_ = false;
    bool over_control = false;
    if (pointer_) {
        if (const auto p = stage_point(pointer_->x, pointer_->y)) {
            Node* leaf = renderer_.node_at(p->x, p->y);
            over_control = leaf && tap_target(*leaf);
        }
    }
    if (over_control != hand_shown_) {
        SDL_SetCursor(over_control ? hand_ : arrow_);
        hand_shown_ = over_control;
    }
}

}  // namespace platform::sdl
