#include "platform/sdl/window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/compose/touch_reach.h"
#include "platform/render/controls.h"
#include "platform/render/overlays.h"
#include "platform/sdl/renderer_choice.h"
#include "platform/sdl/window_icon.h"

namespace platform::sdl {

namespace {

// Call this straight after the SDL call that failed: a later call may replace the message
// SDL_GetError() returns.
std::runtime_error sdl_failure(const std::string& what) {
    return std::runtime_error(what + ": " + SDL_GetError());
}

}  // namespace

Size first_window_size(double stage_width, double stage_height) {
    // Filled with the stage's size beforehand, because the result of the query is not checked: if
    // it fails, the stage itself stands in for the usable area.
    SDL_Rect usable{0, 0, int(stage_width), int(stage_height)};
    SDL_GetDisplayUsableBounds(0, &usable);
    return initial_window_size(stage_width, stage_height, {usable.w, usable.h});
}

HiddenWindow::HiddenWindow(const char* title, double stage_width, double stage_height) {
    const Size size = first_window_size(stage_width, stage_height);
    window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                               size.height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (!window_) throw sdl_failure("cannot open the game's window");
    set_window_icon(window_);
    prefer_renderer(window_);
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    // A renderer that waits for vertical sync is tried first; software drawing is the fallback
    // where none can be made.
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        // The message is taken before the window is destroyed, which could change SDL's error. The
        // window is destroyed by hand because a constructor that throws never reaches its
        // destructor.
        const auto failure = sdl_failure("cannot draw in the game's window");
        SDL_DestroyWindow(window_);
        throw failure;
    }
}

HiddenWindow::~HiddenWindow() {
    // The renderer belongs to the window, so it goes first.
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
}

// Uses the same fit as current_box(), so the answer holds for the first frame as long as the
// window keeps its size.
double HiddenWindow::first_scale(double stage_width, double stage_height) const {
    int width = 0, height = 0;
    SDL_GetWindowSizeInPixels(window_, &width, &height);
    return fit_stage(stage_width, stage_height, width, height).scale;
}

// The raw handles are copied from made_, not from the parameter, which has been moved from by
// then; made_ must therefore stay declared before them. It keeps owning both handles and outlives
// the destructor's body.
GameWindow::GameWindow(std::unique_ptr<HiddenWindow> window, Stage& stage, Renderer& renderer,
                       std::function<void(double)> on_scale)
    : made_(std::move(window)),
      stage_(stage),
      renderer_(renderer),
      on_scale_(std::move(on_scale)),
      window_(made_->window_),
      sdl_renderer_(made_->renderer_) {
    // Made for a stage of another size (a package whose start did not say): fit this one.
    const Size size = first_window_size(stage.width(), stage.height());
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    if (width != size.width || height != size.height) {
        SDL_SetWindowSize(window_, size.width, size.height);
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    // If the query fails the limits stay 0, which frame_for() takes as no limit.
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(sdl_renderer_, &info) == 0) {
        max_texture_w_ = info.max_texture_width;
        max_texture_h_ = info.max_texture_height;
    }
    arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    hand_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
}

void GameWindow::show() {
    redraw();
    SDL_ShowWindow(window_);
    // Showing may finish later than the call, so events are pumped until the window counts as
    // shown, for at most 100 rounds of 5 ms. Pumping leaves the events queued for handle().
    for (int waited = 0; waited < 500 && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN);
         waited += 5) {
        SDL_PumpEvents();
        SDL_Delay(5);
    }
    // redraw() does not read this flag but clears it on success. If it returns early, the flag is
    // still set and the next update() tries again.
    needs_present_ = true;
    redraw();
}

GameWindow::~GameWindow() {
    // The texture must go before the renderer that made it, which made_ destroys after this body.
    if (texture_) SDL_DestroyTexture(texture_);
    if (arrow_) SDL_FreeCursor(arrow_);
    if (hand_) SDL_FreeCursor(hand_);
}

// Worked out afresh on each call, in device pixels, so a resize needs no cached box to be
// refreshed.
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
    // Guards the divisions below. With 800 points across 1600 pixels, a click at x = 100 becomes
    // pixel 200 before the letterbox maps it to the stage.
    if (points_w <= 0 || points_h <= 0) return std::nullopt;
    return current_box().to_stage({window_x * pixels_w / points_w, window_y * pixels_h / points_h});
}

// A touch forgives: it reaches the nearest control within kTouchReach window points.
Node* GameWindow::control_at(double window_x, double window_y, bool touch) const {
    const auto p = stage_point(window_x, window_y);
    if (!p) return nullptr;
    if (touch && frame_scale_ > 0) {
        int points_w = 0, points_h = 0, pixels_w = 0, pixels_h = 0;
        SDL_GetWindowSize(window_, &points_w, &points_h);
        SDL_GetRendererOutputSize(sdl_renderer_, &pixels_w, &pixels_h);
        // Device pixels of the frame per window point: the letterbox's and the frame's scales.
        const double per_point =
            points_w > 0 ? frame_scale_ / current_box().scale * pixels_w / points_w : 1;
        const auto reached = reach_control(
            renderer_.layers(frame_scale_, false), p->x * frame_scale_, p->y * frame_scale_,
            kTouchReach * per_point,
            [](const Layer& layer, int i, int j) { return int(layer.raster->at(i, j) >> 24); });
        return reached ? reached->control : nullptr;
    }
    Node* leaf = renderer_.node_at(p->x, p->y);
    return leaf ? tap_target(*leaf) : nullptr;
}

void GameWindow::ask_game(GameQueries queries) {
    queries_ = std::move(queries);
    state_stale_ = true;
}

void GameWindow::handle(const SDL_Event& event) {
    const Uint32 id = SDL_GetWindowID(window_);
    switch (event.type) {
        case SDL_WINDOWEVENT:
            if (event.window.windowID != id) return;
            if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
                pointer_.reset();
                cursor_stale_ = true;
            }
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
                press(event.button.x, event.button.y, false);
            } else {
                release(event.button.x, event.button.y, false);
            }
            break;
        case SDL_MOUSEWHEEL:
            if (event.wheel.windowID != id || event.wheel.which == SDL_TOUCH_MOUSEID) return;
            wheel(event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.preciseY
                                                                  : event.wheel.preciseY);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            if (event.tfinger.windowID != 0 && event.tfinger.windowID != id) return;
            // Touch positions are fractions of the window.
            int w = 0, h = 0;
            SDL_GetWindowSize(window_, &w, &h);
            finger(event.type, event.tfinger.fingerId, {event.tfinger.x * w, event.tfinger.y * h});
            break;
        }
        case SDL_KEYDOWN:
            if (event.key.windowID == id) key(event.key);
            break;
        default:
            break;
    }
}

// A tap is a press and a release on the same control, as buttons behave everywhere else.
void GameWindow::press(double window_x, double window_y, bool touch) {
    pressed_.reset();
    focused_.reset();  // the pointer took over: the ring goes until the next Tab
    notice_until_ = 0;
    if (Node* target = control_at(window_x, window_y, touch)) pressed_ = target->weak_from_this();
    press_inside_ = true;
}

void GameWindow::release(double window_x, double window_y, bool touch) {
    const auto pressed = pressed_.lock();
    pressed_.reset();
    cursor_stale_ = true;
    if (pressed && control_at(window_x, window_y, touch) == pressed.get()) pressed->run_tap();
}

// One finger taps; two whose middle lies on the stage pinch, and the first one's press is let go
// without a tap. Each whole step of the pinch's spread is one tap on a zoom button.
void GameWindow::finger(uint32_t type, int64_t id, Point at) {
    auto spread = [&] {
        const Point a = fingers_.begin()->second, b = std::next(fingers_.begin())->second;
        return std::hypot(a.x - b.x, a.y - b.y);
    };
    if (type == SDL_FINGERDOWN) {
        fingers_[id] = at;
        if (fingers_.size() == 2 && !spread_) {
            const Point a = fingers_.begin()->second, b = std::next(fingers_.begin())->second;
            if (stage_point((a.x + b.x) / 2, (a.y + b.y) / 2)) {
                spread_ = spread();
                pressed_.reset();
                return;
            }
        }
        if (fingers_.size() == 1) press(at.x, at.y, true);
        return;
    }
    if (type == SDL_FINGERMOTION) {
        if (const auto it = fingers_.find(id); it != fingers_.end()) it->second = at;
        if (spread_ && fingers_.size() >= 2) {
            const double now = spread();
            zoom_by(pinch_, now - *spread_);
            spread_ = now;
        }
        return;
    }
    fingers_.erase(id);
    if (spread_) {
        if (fingers_.size() < 2) spread_.reset(), pinch_.reset();
        return;
    }
    if (fingers_.empty()) release(at.x, at.y, true);
}

// Over the stage, each whole notch is one tap on a zoom button.
void GameWindow::wheel(double notches) {
    if (!pointer_ || !stage_point(pointer_->x, pointer_->y)) return;
    zoom_by(wheel_, notches);
}

void GameWindow::zoom_by(ZoomSteps& counter, double amount) {
    if (!queries_.zoom_control) return;
    const int steps = counter.add(amount);
    for (int k = 0; k < std::abs(steps); ++k) {
        Node* zoom = queries_.zoom_control(steps > 0 ? 1 : -1);
        if (!zoom || !visible_in_tree(*zoom)) break;
        zoom->run_tap();
    }
}

void GameWindow::key(const SDL_KeyboardEvent& key) {
    const auto action = key_action(key.keysym.sym, key.keysym.mod, key.repeat != 0);
    if (!action) return;
    switch (*action) {
        case KeyAction::tap:
            tap_focused();
            break;
        case KeyAction::full_screen:
        case KeyAction::leave_full_screen:
            toggle_full_screen(*action == KeyAction::leave_full_screen);
            break;
        case KeyAction::quit:
            quit_ = true;
            break;
        // What remains is movement: next, previous and the four directions.
        default:
            move_focus(*action);
            break;
    }
}

void GameWindow::move_focus(KeyAction action) {
    // Listed again for each key, since the scene may have changed since the last one.
    const std::vector<Control> all = controls(renderer_, frame_scale_);
    if (all.empty()) return;
    const auto focused = focused_.lock();
    const auto at = std::find_if(all.begin(), all.end(),
                                 [&](const Control& c) { return c.node == focused.get(); });
    size_t next = 0;
    if (at == all.end()) {
        // With no focus yet, or a focused control that has left the list, previous starts at the
        // last control and any other move at the first.
        next = action == KeyAction::previous ? all.size() - 1 : 0;
    } else {
        const size_t here = size_t(at - all.begin());
        switch (action) {
            case KeyAction::next:
                next = (here + 1) % all.size();
                break;
            case KeyAction::previous:
                // The size is added before 1 is taken away, because size_t cannot go below zero:
                // of three controls, from 0 this gives (0 + 3 - 1) % 3 = 2.
                next = (here + all.size() - 1) % all.size();
                break;
            case KeyAction::left:
                next = neighbour(all, here, -1, 0);
                break;
            case KeyAction::right:
                next = neighbour(all, here, 1, 0);
                break;
            case KeyAction::up:
                // Directions are steps in x and y with y growing downwards, so up is -1 and the
                // default case, down, is 1.
                next = neighbour(all, here, 0, -1);
                break;
            default:
                next = neighbour(all, here, 0, 1);
                break;
        }
    }
    focused_ = all[next].node->weak_from_this();
}

// Through the same hit test as a click, at a point where a click would reach the control.
void GameWindow::tap_focused() {
    const auto focused = focused_.lock();
    if (!focused) return;
    const auto point = locate(renderer_, *focused, frame_scale_, false);
    // No point where a click would reach the control means no tap, and the notice stays up. After
    // a tap the focus is kept, unlike after a press.
    if (!point) return;
    notice_until_ = 0;
    renderer_.click(point->x, point->y);
}

void GameWindow::toggle_full_screen(bool leave_only) {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    if (leave_only && !full) return;
    // Desktop full screen keeps the display's own mode, and the stage is fitted to the new size by
    // the next redraw.
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    needs_present_ = true;
}

void GameWindow::show_notice(std::string text, uint32_t milliseconds) {
    notice_text_ = std::move(text);
    notice_until_ = SDL_GetTicks64() + milliseconds;
    // update_marks() makes a picture only when a notice is due and none exists, so the old one
    // must be dropped for the new text to appear.
    notice_ = {};
}

int GameWindow::wait_milliseconds() const {
    if (notice_until_ == 0) return -1;
    const uint64_t now = SDL_GetTicks64();
    // The extra millisecond makes the loop wake once the deadline has passed: with 10 ms left it
    // returns 11.
    return now >= notice_until_ ? 0 : int(notice_until_ - now) + 1;
}

PixelRect GameWindow::focused_bounds() {
    const auto focused = focused_.lock();
    if (!focused || !visible_in_tree(*focused)) return {};
    return control_bounds(renderer_, *focused, frame_scale_);
}

// The marks over the stage as they should be now; true when any changed.
bool GameWindow::update_marks() {
    bool changed = false;
    const auto pressed = pressed_.lock();
    const auto hovered = hovered_.lock();
    const Node* node = pressed ? (press_inside_ ? pressed.get() : nullptr) : hovered.get();
    const Emphasis how = !node ? Emphasis::none : pressed ? Emphasis::pressed : Emphasis::hover;
    if (node != marked_ || how != mark_) {
        marked_ = node;
        mark_ = how;
        renderer_.set_emphasis(node, how);
        changed = true;
    }
    if (frame_scale_ <= 0) return changed;
    const bool state_changed = update_state_marks();
    changed = changed || state_changed;
    const PixelRect ring_at = focused_bounds();
    if (ring_at.empty()) focused_.reset();
    if (!(ring_at == ring_at_) || (ring_.picture && ring_at.empty())) {
        ring_at_ = ring_at;
        ring_ = ring_at.empty() ? Overlay{} : focus_ring(ring_at, frame_scale_);
        changed = true;
    }
    const bool notice_due = notice_until_ != 0 && SDL_GetTicks64() < notice_until_;
    if (!notice_due) notice_until_ = 0;
    if (notice_due != bool(notice_.picture)) {
        notice_ = notice_due ? notice(notice_text_, frame_.width, frame_.height, frame_scale_)
                             : Overlay{};
        changed = true;
    }
    if (changed) {
        std::vector<Overlay> overlays = state_marks_;
        for (const Overlay* o : {&ring_, &notice_}) {
            if (o->picture) overlays.push_back(*o);
        }
        renderer_.set_overlays(std::move(overlays));
    }
    return changed;
}

// The game's marks, asked again whenever the scene changed; true when their places did.
bool GameWindow::update_state_marks() {
    if (!stage_.dirty() && !state_stale_) return false;
    state_stale_ = false;
    std::vector<MarkPlace> places;
    if (queries_.marks)
        places = mark_places(renderer_.layers(frame_scale_, false), queries_.marks());
    if (places == state_at_) return false;
    state_at_ = std::move(places);
    state_marks_.clear();
    for (const MarkPlace& place : state_at_) {
        const MarkPicture m = mark_picture(place, frame_scale_);
        state_marks_.push_back({m.x, m.y, m.picture});
    }
    return true;
}

void GameWindow::update() {
    if (cursor_stale_) update_pointer();
    // update_marks() comes first because || stops at the first true: placed later, it would be
    // skipped whenever another reason to redraw held.
    if (update_marks() || stage_.dirty() || needs_compose_ || needs_present_) redraw();
    // The scene may have moved under a still pointer.
    if (cursor_stale_) {
        // A second look, since the redraw above may have put another control under the pointer. If
        // this redraw sets the flag again, it waits for the next update(), so one call draws at
        // most twice.
        update_pointer();
        if (update_marks()) redraw();
    }
}

void GameWindow::redraw() {
    const Letterbox box = current_box();
    if (box.width <= 0 || box.height <= 0) return;  // minimised to nothing: draw when shown
    // A window larger than the largest texture is drawn at the largest size that fits one, and
    // stretched to the window.
    const FrameSize size = frame_for(box, max_texture_w_, max_texture_h_);
    const int width = size.width, height = size.height;
    const double scale = size.scale;
    if (size.shrunk && !said_scaled_) {
        std::fprintf(stderr,
                     "dollhouse: the window is larger than the display can draw at once (%d by "
                     "%d); drawing it scaled\n",
                     max_texture_w_, max_texture_h_);
        said_scaled_ = true;
    }
    bool upload_all = needs_compose_;
    if (!texture_ || width != frame_.width || height != frame_.height) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(sdl_renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!texture_) {
            // Out of video memory, say: the game goes on and tries again at the next event.
            if (!said_no_texture_) {
                std::fprintf(stderr, "dollhouse: cannot draw the window: %s\n", SDL_GetError());
                said_no_texture_ = true;
            }
            frame_ = Bitmap();
            return;
        }
        said_no_texture_ = false;
        // Composed over an opaque fill, so the pixels need no blending.
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
        frame_ = Bitmap(width, height);
        upload_all = true;
    }
    if (scale != frame_scale_) {
        frame_scale_ = scale;
        notice_ = {};  // remade at the new size
        ring_at_ = {};
        state_at_.clear();  // remade at the new scale
        state_marks_.clear();
        state_stale_ = true;
        update_marks();
        if (on_scale_) on_scale_(scale);
    }
    // Only what changed is drawn again, at this device scale, so the art stays sharp; a new
    // scale redraws everything from rasters made for it.
    const PixelRect changed = renderer_.redraw(frame_, scale, kOpaqueWhite);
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

void GameWindow::update_pointer() {
    cursor_stale_ = false;
    Node* control = pointer_ ? control_at(pointer_->x, pointer_->y) : nullptr;
    hovered_ = control ? control->weak_from_this() : std::weak_ptr<Node>();
    // With no mouse over the window, as may happen with touch, press_inside_ keeps the value
    // press() gave it and the control stays marked.
    if (const auto pressed = pressed_.lock(); pressed && pointer_) {
        press_inside_ = control == pressed.get();
    }
    const bool over_control = control != nullptr;
    // The cursor is set only when its shape changes, not at each motion.
    if (over_control != hand_shown_) {
        SDL_SetCursor(over_control ? hand_ : arrow_);
        hand_shown_ = over_control;
    }
}

}  // namespace platform::sdl
