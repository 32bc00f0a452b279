#pragma once
// Composes the stage into a bitmap and finds what lies under a stage point.
//
// A frame is built from the rasters that each visible drawing leaf's Drawing caches for its device
// scale. Leaves under a non-zero colour offset are drawn from a tinted copy of their raster, made
// once when the raster or the leaf's summed offset changes and reused while neither does; every
// layer is then laid on with plain source-over.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/bitmap.h"
#include "platform/render/layers.h"
#include "platform/scene/stage.h"

namespace platform {

// A picture the window lays over the frame (the keyboard's focus ring, a notice): premultiplied
// ARGB placed at device pixel (x, y).
struct Overlay {
    int x = 0, y = 0;
    std::shared_ptr<const Bitmap> picture;
    friend bool operator==(const Overlay&, const Overlay&) = default;
};

class Renderer {
  public:
    explicit Renderer(Stage& stage);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    Stage& stage() { return stage_; }

    // Fills `target` with `fill`, then draws the stage's visible tree over it: stage point p lands
    // on pixel p * scale (scale > 0); whatever falls beyond the bitmap's edges is cut off.
    void compose(Bitmap& target, double scale = 1.0, uint32_t fill = 0);

    // Brings `target`, holding the frame this call drew last, up to date: only the rectangle
    // covering the layers that appeared, vanished, moved or changed since then is filled and drawn
    // again. The first call, or one with another bitmap, size, scale or fill, draws everything.
    // Returns the rectangle redrawn, empty when nothing changed. It never waits for art to be
    // rasterised at a new scale: drawings that can (Drawing::raster_soon) show the rasters they
    // have, scaled, and mark the stage dirty once the crisp ones are ready. compose() waits.
    PixelRect redraw(Bitmap& target, double scale = 1.0, uint32_t fill = 0);
    // The scale redraw() last drew at (1 before it ever did): the window's.
    double window_scale() const { return shown_.scale > 0 ? shown_.scale : 1.0; }

    // What the window draws over the stage: redraw() shows them, costing only the rectangles
    // that change; compose() never does, so no saved picture holds them. `control` is a node
    // with a tap handler; every layer it would take taps for is marked.
    void set_emphasis(const Node* control, Emphasis how);
    void set_overlays(std::vector<Overlay> overlays);

    // The drawing leaf owning the topmost visible drawn pixel (alpha above zero) at stage point
    // (x, y), or nullptr. Uses the rasters of the most recent compose's scale (1 before any), or
    // while those are being made, the ones redraw() shows.
    Node* node_at(double x, double y);
    // A tap at stage point (x, y): runs the handler of node_at's leaf or of its nearest ancestor
    // with one. Returns whether a handler ran.
    bool click(double x, double y);

    // One drawn layer (render/layers.h). Exposed for the hit test and benchmarks.
    using Layer = platform::Layer;
    // The visible drawing leaves at a device scale, bottom first (drawing order). `wait` false
    // takes the rasters as redraw() does.
    std::vector<Layer> layers(double scale, bool wait = true);

  private:
    struct Cache;
    // What redraw() last left in its bitmap.
    struct Shown {
        const uint32_t* pixels = nullptr;
        int width = 0, height = 0;
        double scale = 0;
        uint32_t fill = 0;
        std::vector<Layer> layers;
        std::vector<Overlay> overlays;
    };

    void draw(Bitmap& target, const PixelRect& area, uint32_t fill, const std::vector<Layer>& all,
              const std::vector<Overlay>& overlays = {});

    Stage& stage_;
    double last_scale_ = 1.0;
    std::unique_ptr<Cache> cache_;
    Shown shown_;
    const Node* emphasised_ = nullptr;
    Emphasis emphasis_ = Emphasis::none;
    std::vector<Overlay> overlays_;
    std::shared_ptr<bool> alive_;  // lets the ready callback outlive the renderer safely
    std::function<void()> ready_;
};

}  // namespace platform
