#pragma once
// Composes the stage for the browser build, as platform/render/renderer.h does on the desktop,
// without cairo: the visible drawing leaves' rasters (made by the browser, art.h), a tinted copy
// per raster and summed offset made once by the desktop's own tint kernel (render/tint.h),
// source-over in premultiplied ARGB32, and only the rectangle that changed since the last frame.
// The layers, what changed and hit testing are the renderer's own (render/layers.h).

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/bitmap.h"
#include "platform/render/layers.h"
#include "platform/scene/stage.h"

namespace platform::web {

class Compositor {
  public:
    explicit Compositor(Stage& stage);
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // Fills `target` and draws the whole stage at `scale`, waiting for exact rasters (pictures).
    void compose(Bitmap& target, double scale, uint32_t fill);
    // Brings `target`, holding the frame this call drew last, up to date and returns the rectangle
    // redrawn. Never waits for rasters at a new scale: it shows the nearest ones, scaled, and the
    // stage is marked dirty when the crisp ones are ready. A new size or scale draws everything.
    PixelRect redraw(Bitmap& target, double scale, uint32_t fill);
    // The drawing leaf owning the topmost drawn pixel at stage point (x, y), or nullptr.
    Node* node_at(double x, double y);

  private:
    struct Tinted;
    void draw(Bitmap& target, const PixelRect& area, uint32_t fill, const std::vector<Layer>& all);
    const uint32_t* pixels_of(const Layer& layer);

    Stage& stage_;
    double last_scale_ = 1.0;
    std::vector<Layer> shown_;
    const uint32_t* shown_pixels_ = nullptr;
    int shown_width_ = 0, shown_height_ = 0;
    double shown_scale_ = 0;
    std::unique_ptr<Tinted> tinted_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::function<void()> ready_;
};

}  // namespace platform::web
