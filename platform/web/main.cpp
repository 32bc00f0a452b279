// The game in a web browser: the WebAssembly entry point and the calls the page makes into it.
//
// Implemented here (with art.*, compositor.*, package_source.*, services.* and site/game.js;
// joinable_run.* lets many runs share one decoded image):
// - every service of platform/services.h and the Platform bundle:
//   drawing: each run's SVG document decoded by the browser when first wanted and drawn into a
//   canvas at the device scale (devicePixelRatio x letterbox x the node's scale), crisp after a
//   zoom or resize (the nearest raster scaled meanwhile); frames composed on the page with
//   drawImage; colour offsets by the rule of platform/colour.h (render/tint.h's RGBA kernel over
//   the raster read back once), one tinted copy per raster and offset; changed rectangles only;
//   no frame loop while nothing changes; hit testing by drawn pixel;
//   input: pointer events (touch, pen, mouse) through the letterbox, a tap being a press and a
//   release on the same control; a touch or pen forgiving (compose/touch_reach.h); the control
//   held down sinks, the one under the mouse lifts (compose/emphasis.h); a pinch or the wheel
//   taps the zoom buttons (compose/zoom_steps.h);
//   marks: the game's marks of what is open, worn and on show (compose/state_marks.h), drawn by
//   the page on a canvas of their own over the game's, with the save's notice;
//   sound: Web Audio, one global gain; silent until the page's first tap (browsers' rule);
//   app focus: page visibility (visibilitychange, pagehide, pageshow), each change once;
//   is_android from the user agent; adverts recorded as the script driver records them, no
//   advert network contacted; 900x600 JPEG pictures from the browser's encoder; saving through
//   showSaveFilePicker, or a download of "ph.jpg"; crypto.getRandomValues;
//   loading: the menu and doll 10 fetched first, every other doll when tapped; the dolls shown
//   recently kept (platform/kept_packages.h), so that a revisit is a copy of her tree drawn from
//   the rasters she left.
// - the test hooks of window.Dollhouse (calls, queued random numbers), see docs/web.md.
// Not implemented: threads (each package is read on the page's one thread, between events, and
// the browser's SVG decoding has no worker to run in);
// an advert network; a storage permission (a browser has none to ask for).
#include <emscripten.h>
#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/doll_menu.h"
#include "platform/compose/state_marks.h"
#include "platform/compose/touch_reach.h"
#include "platform/compose/zoom_steps.h"
#include "platform/headless/recording_log.h"
#include "platform/headless/services.h"
#include "platform/kept_packages.h"
#include "platform/platform.h"
#include "platform/sdl/letterbox.h"
#include "platform/web/art.h"
#include "platform/web/bridge.h"
#include "platform/web/compositor.h"
#include "platform/web/package_source.h"
#include "platform/web/poster.h"
#include "platform/web/services.h"

namespace {

using platform::sdl::Letterbox;

// The dolls kept in the page, the one on show among them, and what their drawings may hold
// (BrowserDrawing::kept_bytes): docs/web.md, "Dolls kept", says why these.
constexpr platform::KeptPackages::Budget kKeptDolls{2, size_t(96) << 20};
// A save's picture has its rasters made this long a turn, as a zoom's crisp ones are.
constexpr double kPictureSliceMs = 8.0;

// Everything the game stands on in the page; made once the menu's art has arrived.
struct WebGame {
    explicit WebGame(platform::LoadResult menu_art)
        : stage(menu_art.info.width, menu_art.info.height),
          compositor(stage),
          pictures(compositor),
          services{stage, events, kept, sound, adverts, focus, os, random, files, pictures, log} {
        stage.set_root(menu_art.root);
        menu = std::make_unique<app::DollMenu>(services);
        menu->loader().on_failure([](const std::string& package, const std::string& why) {
            dh_report(("dollhouse: cannot show " + package + ": " + why).c_str());
        });
    }

    // Static members outlive the game: they exist before the menu arrives.
    static platform::EventQueue events;
    static platform::RecordingCallLog log;
    static platform::web::WebPackageSource packages;
    // The dolls from packages, the last two kept; the menu is read from packages alone.
    static platform::KeptPackages kept;
    platform::Stage stage;
    platform::web::Compositor compositor;
    platform::web::BrowserPictures pictures;
    platform::web::WebSound sound{log};
    platform::HeadlessAdverts adverts{log};
    platform::web::PageFocus focus;
    platform::web::BrowserOs os;
    platform::web::BrowserRandom random;
    platform::web::BrowserFiles files{events, log};
    platform::Platform services;
    std::unique_ptr<app::DollMenu> menu;

    // The canvas: the stage's picture in device pixels, and where it lies in the page.
    Letterbox box;
    double device_ratio = 1;
    bool frame_requested = false;
    std::weak_ptr<platform::Node> pressed;
    bool press_inside = false;              // the pointer is still over what was pressed
    std::weak_ptr<platform::Node> hovered;  // the control under the mouse
    // The game's marks drawn now.
    std::vector<platform::MarkPlace> marks;
    platform::ZoomSteps pinch{platform::kPinchStep}, wheel{platform::kWheelStep};
    // Presses and releases on a doll's poster wait, in order with those after them, until her
    // own art is in: a tap is tested against the art it lands on (poster.h).
    struct Pointer {
        int down;
        double page_x, page_y;
        bool touch;
    };
    std::vector<Pointer> held;
    bool replaying = false;
};

platform::EventQueue WebGame::events;
platform::RecordingCallLog WebGame::log;
platform::web::WebPackageSource WebGame::packages{WebGame::events};
std::unique_ptr<WebGame> game;
// A fresh screen's root is drawn at the letterbox's scale: the rasters a kept doll keeps.
platform::KeptPackages WebGame::kept{WebGame::packages, WebGame::events, kKeptDolls,
                                     [] { return game ? game->box.scale : 1.0; }};
int viewport_width = 0, viewport_height = 0;
double viewport_ratio = 1;

void place_canvas() {
    if (!game) return;
    const int w = int(std::lround(viewport_width * viewport_ratio));
    const int h = int(std::lround(viewport_height * viewport_ratio));
    game->box = platform::sdl::fit_stage(game->stage.width(), game->stage.height(), w, h);
    game->device_ratio = viewport_ratio;
    game->compositor.forget_shown();
    game->marks.clear();  // the page lets them go with its canvases
    dh_canvas_place(game->box.x, game->box.y, game->box.width, game->box.height, viewport_ratio);
    game->stage.mark_dirty();
}

void pointer(int down, double page_x, double page_y, bool touch);

// Whether the doll on show is still shown by her poster.
bool poster_shown() {
    const platform::Node* root = game->menu->loader().content();
    const auto* poster =
        root ? dynamic_cast<const platform::web::PosterDrawing*>(root->drawing().get()) : nullptr;
    return poster && poster->standing_in();
}

// Runs what the event queue holds. Taps held on a poster land once the frame drawn from her art
// is on the canvas: a tap is tested against what is on screen.
void run_events() {
    WebGame::events.run_pending();
    if (!game || game->held.empty() || game->replaying || poster_shown() ||
        game->compositor.shown_stand_in()) {
        return;
    }
    game->replaying = true;
    const auto held = std::exchange(game->held, {});
    for (const auto& p : held) pointer(p.down, p.page_x, p.page_y, p.touch);
    game->replaying = false;
    WebGame::events.run_pending();
}

// Runs what the event queue holds, then asks for a frame if anything changed.
void pump() {
    run_events();
    platform::web::shared_art_queue()->start_wanted();
    if (game && game->stage.dirty() && !game->frame_requested) {
        game->frame_requested = true;
        dh_frame_request();
    }
}

std::optional<platform::sdl::Point> stage_point(double page_x, double page_y) {
    const auto p = game->box.to_stage({page_x * game->device_ratio, page_y * game->device_ratio});
    if (!p) return std::nullopt;
    return p;
}

// A touch or pen reaches the nearest control within kTouchReach CSS pixels; the mouse is exact.
platform::Node* control_at(const platform::sdl::Point& p, bool touch) {
    if (touch) {
        const auto reached =
            game->compositor.reach(p.x, p.y, platform::kTouchReach * game->device_ratio);
        return reached ? reached->control : nullptr;
    }
    platform::Node* leaf = game->compositor.node_at(p.x, p.y);
    return leaf ? platform::tap_target(*leaf) : nullptr;
}

// The control held down sinks while the pointer is over it; else the one under the mouse lifts.
void update_emphasis() {
    const auto pressed = game->pressed.lock();
    const auto hovered = game->hovered.lock();
    const platform::Node* node =
        pressed ? (game->press_inside ? pressed.get() : nullptr) : hovered.get();
    game->compositor.set_emphasis(
        node, pressed ? platform::Emphasis::pressed : platform::Emphasis::hover);
}

// The game's marks for the frame just drawn, handed to the page when they moved, came or went.
void update_marks() {
    std::vector<platform::MarkPlace> places =
        platform::mark_places(game->compositor.shown_layers(), game->menu->marks());
    if (places == game->marks) return;
    game->marks = std::move(places);
    std::vector<double> where;
    std::vector<uint8_t> rgba;
    for (const platform::MarkPlace& place : game->marks) {
        const platform::MarkPicture m = platform::mark_picture(place, game->box.scale);
        const auto& pixels = m.picture->pixels;
        where.insert(where.end(), {double(m.x), double(m.y), double(m.picture->width),
                                   double(m.picture->height)});
        const size_t at = rgba.size();
        rgba.resize(at + pixels.size() * 4);
        platform::web::to_rgba(pixels.data(), pixels.size(), rgba.data() + at);
    }
    dh_marks_show(where.data(), int(game->marks.size()), rgba.data());
}

// Each whole step of a pinch or the wheel is one tap on a zoom button, as a finger's would be.
void zoom_by(platform::ZoomSteps& counter, double amount) {
    const int steps = counter.add(amount);
    for (int k = 0; k < std::abs(steps); ++k) {
        platform::Node* zoom = game->menu->zoom_control(steps > 0 ? 1 : -1);
        if (!zoom || !platform::visible_in_tree(*zoom)) break;
        zoom->run_tap();
    }
}

}  // namespace

extern "C" {

// The page's size in CSS pixels and its device pixel ratio, at start and after every change.
EMSCRIPTEN_KEEPALIVE void dh_viewport(int css_width, int css_height, double device_ratio) {
    viewport_width = css_width;
    viewport_height = css_height;
    viewport_ratio = device_ratio > 0 ? device_ratio : 1;
    place_canvas();
    pump();
}

EMSCRIPTEN_KEEPALIVE void dh_frame() {
    if (!game) return;
    game->frame_requested = false;
    if (game->box.width <= 0 || game->box.height <= 0) return;
    // A frame drawn ahead may have left the requested one nothing to do.
    if (game->stage.dirty()) {
        update_emphasis();  // a marked control may have gone with its doll
        const auto changed = game->compositor.redraw(game->box.width, game->box.height,
                                                     game->box.scale, platform::kOpaqueWhite);
        game->stage.mark_drawn();
        update_marks();
        if (!changed.empty()) {
            dh_frame_drawn(game->compositor.shown_incomplete() ? 0 : 1,
                           game->compositor.shown_stand_in() ? 1 : 0);
        }
    }
    pump();
}

// A pointer pressed (down 1) or released (down 0) at a page point in CSS pixels; touch 1 for a
// finger or a pen. A tap is a press and a release on the same control.
EMSCRIPTEN_KEEPALIVE void dh_pointer(int down, double page_x, double page_y, int touch) {
    if (!game) return;
    pointer(down, page_x, page_y, touch != 0);
    const platform::Node* shown = game->menu->loader().content();
    pump();
    // A kept doll comes back within the tap: her first frame is drawn at once, as a read doll's
    // is, rather than at the next display frame.
    if (game->menu->loader().content() != shown && game->stage.dirty() && dh_frame_ahead()) {
        dh_frame();
    }
}

// A pointer moved to a page point (touch 0: the mouse, hovering or not): returns 1 when it is
// over a control, for the page's cursor.
EMSCRIPTEN_KEEPALIVE int dh_pointer_move(double page_x, double page_y, int touch) {
    if (!game || !game->held.empty()) return 0;
    const auto p = stage_point(page_x, page_y);
    platform::Node* control = p ? control_at(*p, touch != 0) : nullptr;
    if (touch == 0)
        game->hovered = control ? control->weak_from_this() : std::weak_ptr<platform::Node>();
    if (const auto pressed = game->pressed.lock()) game->press_inside = control == pressed.get();
    update_emphasis();
    pump();
    return control ? 1 : 0;
}

// The mouse left the page.
EMSCRIPTEN_KEEPALIVE void dh_pointer_leave() {
    if (!game) return;
    game->hovered.reset();
    update_emphasis();
    pump();
}

// A pinch's spread grew by `amount` CSS pixels (pinch 1; shrank when negative), or the wheel
// turned by `amount` of its pixel delta (pinch 0; positive zooms in). `amount` 0 with pinch 1:
// the pinch ended.
EMSCRIPTEN_KEEPALIVE void dh_zoom(double amount, int pinch) {
    if (!game) return;
    if (pinch && amount == 0) {
        game->pinch.reset();
        return;
    }
    zoom_by(pinch ? game->pinch : game->wheel, amount);
    pump();
}

}  // extern "C"

namespace {

void pointer(int down, double page_x, double page_y, bool touch) {
    const auto p = stage_point(page_x, page_y);
    if (!game->replaying &&
        (!game->held.empty() || (p && game->compositor.poster_at(p->x, p->y)))) {
        game->held.push_back({down, page_x, page_y, touch});
        return;
    }
    if (down) {
        game->pressed.reset();
        if (platform::Node* target = p ? control_at(*p, touch) : nullptr) {
            game->pressed = target->weak_from_this();
            game->press_inside = true;
        }
    } else {
        const auto pressed = game->pressed.lock();
        game->pressed.reset();
        if (pressed && p && control_at(*p, touch) == pressed.get()) pressed->run_tap();
    }
    update_emphasis();
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void dh_focus(int active) {
    if (game) game->focus.set_active(active != 0);
    pump();
}

// A read-back and the art's next image, which the browser parses in the task that asks for it,
// take turns: a tap landing meanwhile waits for one of them, not both.
EMSCRIPTEN_KEEPALIVE void dh_idle() {
    static bool art_first = false;
    art_first = !art_first;
    auto& art = *platform::web::shared_art_queue();
    // A doll shown by her poster has her art decoded and drawn first, once that frame is on
    // screen.
    const bool poster = game && poster_shown();
    // A save's picture first, a slice a turn (Compositor::start_picture): its player waits.
    bool worked = game && game->compositor.picture_work(kPictureSliceMs);
    if (!worked) {
        worked = WebGame::packages.work_when_idle(game ? game->menu->loader().content() : nullptr);
    }
    if (!worked) worked = art_first && art.work();
    if (!worked && game) worked = game->compositor.work_when_idle();
    if (!worked && !art_first) worked = art.work();
    if (worked) dh_idle_request();  // what waits for the next turn
    platform::web::shared_refresher()->work(8.0);
    pump();
    // The frame her poster gave way to is drawn at once, as a read doll's first is.
    if (poster && !poster_shown() && game->stage.dirty() && dh_frame_ahead()) dh_frame();
}

EMSCRIPTEN_KEEPALIVE void dh_image_decoded(int image, int ok) {
    platform::web::shared_art_queue()->decoded(image, ok != 0);
    pump();
}

EMSCRIPTEN_KEEPALIVE void dh_package_arrived(int request, const char* bytes, int length,
                                             const char* ink, int ink_length, const char* why) {
    WebGame::packages.arrived(
        request, std::string_view(bytes ? bytes : "", size_t(length)),
        ink ? std::optional(std::string_view(ink, size_t(ink_length))) : std::nullopt,
        why ? why : "");
    pump();
}

// Her poster is decoded: with it her load may complete at once, and her first frame is drawn then,
// as below.
EMSCRIPTEN_KEEPALIVE void dh_poster_arrived(int request, int handle, int width, int height,
                                            double units_w, double units_h) {
    WebGame::packages.poster_arrived(request, handle, width, height, units_w, units_h);
    run_events();
    if (game && game->stage.dirty() && dh_frame_ahead()) dh_frame();
    pump();
}

// A load's art is ready: its completion shows the doll (or the menu), and that first frame is
// drawn at once rather than at the next display frame, which would add up to a frame's wait to
// the tap that asked for her.
EMSCRIPTEN_KEEPALIVE void dh_images_ready(int request, int ok) {
    WebGame::packages.decoded(request, ok != 0);
    run_events();
    if (game && game->stage.dirty() && dh_frame_ahead()) dh_frame();
    pump();
}

// --- test hooks ---

// The call log as the script driver's `show calls` prints it.
EMSCRIPTEN_KEEPALIVE const char* dh_calls() {
    static std::string text;
    text = WebGame::log.text();
    return text.c_str();
}

EMSCRIPTEN_KEEPALIVE void dh_forget() {
    WebGame::log.clear();
}

EMSCRIPTEN_KEEPALIVE void dh_queue_uniform(double u) {
    if (game) game->random.queue(u);
}

// Pending loads, as the script driver's `show pending-loads`.
EMSCRIPTEN_KEEPALIVE int dh_pending_loads() {
    return int(WebGame::kept.in_flight());
}

// Runs of art not yet decoded and measured (of doll N only, those still to decode, when `doll`
// is N > 0); whether work on them is on its way; and holding the decoding done when the page is
// idle (held 1), so that a test sees what a frame does with art that is still waiting.
EMSCRIPTEN_KEEPALIVE int dh_art_waiting(int doll) {
    const auto& art = *platform::web::shared_art_queue();
    return int(doll > 0 ? art.waiting_for("doll" + std::to_string(doll)) : art.waiting());
}

// Holding (held 1) the decoding of the art that dolls' posters stand in for, so that a test sees
// what a poster's frame does with taps.
EMSCRIPTEN_KEEPALIVE void dh_poster_hold(int held) {
    WebGame::packages.hold_posters(held != 0);
    pump();
}

EMSCRIPTEN_KEEPALIVE int dh_art_busy() {
    return platform::web::shared_art_queue()->busy() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void dh_art_hold(int held) {
    platform::web::shared_art_queue()->hold(held != 0);
    pump();
}

// The dolls kept and what their drawings hold (BrowserDrawing::kept_bytes), then the budget's
// two bounds: `what` 0 to 3.
EMSCRIPTEN_KEEPALIVE double dh_kept(int what) {
    switch (what) {
        case 0:
            return double(WebGame::kept.kept());
        case 1:
            return double(WebGame::kept.kept_bytes());
        case 2:
            return double(kKeptDolls.packages);
        default:
            return double(kKeptDolls.bytes);
    }
}

// Bytes of the game's heap in use, for the benchmark's memory figure.
EMSCRIPTEN_KEEPALIVE int dh_heap_in_use() {
    return int(mallinfo().uordblks);
}

}  // extern "C"

int main() {
    // The menu first; the game starts once it has arrived (doll 10 is on its way meanwhile).
    WebGame::packages.start(
        "menu",
        [](platform::LoadResult art) {
            if (!art.ok()) {
                dh_fail(("dollhouse: cannot read the menu: " + art.error).c_str());
                return;
            }
            game = std::make_unique<WebGame>(std::move(art));
            place_canvas();
        },
        {});
    pump();
    return 0;
}
