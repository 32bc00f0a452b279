#pragma once
// Composes the stage for the browser build, as platform/render/renderer.h does on the desktop, on
// the page's own canvas: the visible drawing leaves' rasters are canvases on the page (art.h),
// drawn in order with the canvas's drawImage into the rectangles that changed since the last
// frame, over the fill, from the topmost layer that is wholly opaque over a rectangle (its
// opacity read back once, when the page is idle, for the large rasters: backgrounds, panels). A
// tinted layer draws a tinted copy, made once per raster and summed offset from the raster's pixels
// read back once (ahead of need, when the page is idle, for an item just worn) by the colour rule's
// kernel (render/tint.h). The layers, what changed and which layer lies under a point are the
// renderer's own (render/layers.h); hit testing reads the rasters' alpha on the page.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/bitmap.h"
#include "platform/compose/touch_reach.h"
#include "platform/render/layers.h"
#include "platform/scene/stage.h"

namespace platform::web {

class Compositor {
  public:
    explicit Compositor(Stage& stage);
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // A picture of the whole stage as it is now (a save's), width x height pixels at `scale`
    // over `fill`, made over the page's idle turns so that none holds the page long: its exact
    // rasters a few milliseconds a turn, then composed on the page's picture canvas, which the
    // page encodes as JPEG at the quality encode_picture gives (dh_picture_encode). Returns its
    // number.
    int start_picture(int width, int height, double scale, uint32_t fill);
    void encode_picture(int picture, double quality);
    // Works on the pictures under way for about `budget_ms`; true when it did.
    bool picture_work(double budget_ms);
    // Brings the game's canvas (width x height device pixels), holding the frame this call drew
    // last, up to date and returns the rectangle redrawn. Never waits for rasters at a new scale:
    // it shows the nearest ones, scaled, and the stage is marked dirty when the crisp ones are
    // ready. Changes far apart are drawn as rectangles of their own (changed_areas), and the
    // one returned holds them all. A new size or scale, or a canvas made anew (forget_shown),
    // draws everything.
    PixelRect redraw(int width, int height, double scale, uint32_t fill);
    // The game's canvas was made anew: it holds no frame.
    void forget_shown() { shown_valid_ = false; }
    // Whether the frame drawn last lacks art that is still on its way (its runs not yet decoded).
    bool shown_incomplete() const { return shown_incomplete_; }
    // Whether a doll's poster stands in for her art in it (poster.h).
    bool shown_stand_in() const { return shown_stand_in_; }
    // Whether a poster standing in covers stage point (x, y) in the frame drawn last.
    bool poster_at(double x, double y) const;
    // The drawing leaf owning the topmost drawn pixel at stage point (x, y), or nullptr.
    Node* node_at(double x, double y);
    // The control a touch at stage point (x, y) goes to (compose/touch_reach.h), reaching
    // `reach` device pixels.
    std::optional<Reached> reach(double x, double y, double reach);
    // How the next frames mark a control held down or under the mouse (compose/emphasis.h);
    // the stage is marked dirty when that changes. Pictures never show it.
    void set_emphasis(const Node* control, Emphasis how);
    // The layers of the frame drawn last, unmarked, and its scale.
    const std::vector<Layer>& shown_layers() const { return shown_; }
    // What waits for the page to be idle, one read-back a turn: the rasters a wear showed, then
    // the opacity of the large ones shown, a band of rows at a time. True when it read one.
    bool work_when_idle();

  private:
    struct Tinted;
    struct Opaque;
    struct Picture;
    void draw(int target, int width, int height, const std::vector<PixelRect>& areas, uint32_t fill,
              const std::vector<Layer>& all);
    int canvas_for(const Layer& layer);
    void read_ahead_later(const std::vector<Layer>& before, const std::vector<Layer>& after,
                          const SharedEnds& same);
    void read_opacity_later(const std::vector<Layer>& all, int width, int height);
    bool show_areas(const std::vector<Layer>& layers, int width, int height);
    void stand_in_tints(std::vector<Layer>& layers);
    bool tint_band();
    // At most this many rasters new in a frame are read ahead, and this many kept read.
    static constexpr size_t kReadAheadFrame = 6;
    static constexpr size_t kReadAheadKept = 12;

    Stage& stage_;
    double last_scale_ = 1.0;
    std::vector<Layer> shown_;  // as collected: what the collector copies and taps are tested on
    // The mark in the frame drawn last: its control (compared, never followed) and its box.
    const Node* shown_emphasised_ = nullptr;
    Emphasis shown_emphasis_ = Emphasis::none;
    PixelRect shown_mark_box_;
    const Node* emphasised_ = nullptr;
    Emphasis emphasis_ = Emphasis::none;
    uint64_t shown_revision_ = 0;  // the stage's revision the shown layers were collected at
    bool shown_valid_ = false;
    bool shown_incomplete_ = false;
    bool shown_stand_in_ = false;
    int shown_width_ = 0, shown_height_ = 0;
    double shown_scale_ = 0;
    std::unique_ptr<Tinted> tinted_;
    std::unique_ptr<Opaque> opaque_;
    std::deque<Picture> pictures_;
    int next_picture_ = 1;
    LayerCollector collector_;
    // A frame's layers as the page draws them: the device pixels each may touch, and its record
    // for dh_compose (its canvas, the device rectangle the raster fills, whether on whole pixels);
    // its raster when on whole pixels, to ask whether it hides what lies under a rectangle.
    struct Placed {
        PixelRect bounds;
        double record[6];
        const Raster* raster;
    };
    std::vector<Placed> placed_;
    std::vector<double> frame_;  // the frame's draw list for dh_compose
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::function<void()> ready_;
};

}  // namespace platform::web
