#pragma once
// The art of one run of drawing, drawn by the browser's own SVG renderer: the run's own document
// (svg/leaf_document.h) is decoded once as an image, then drawn at whatever device scale a frame
// needs, crisp at any zoom. Its ink is found once, from a drawing at half scale, so that later
// rasters cover only the ink.

#include <memory>
#include <optional>
#include <vector>

#include "platform/scene/drawing.h"
#include "platform/svg/transform.h"

namespace platform::web {

class Refresher;

class BrowserDrawing final : public Drawing, public std::enable_shared_from_this<BrowserDrawing> {
  public:
    // Starts decoding `svg`, whose viewport is `width` by `height` document units.
    BrowserDrawing(const std::string& svg, double width, double height,
                   svg::Affine local_from_document, std::shared_ptr<Refresher> refresher);
    ~BrowserDrawing() override;
    BrowserDrawing(const BrowserDrawing&) = delete;
    BrowserDrawing& operator=(const BrowserDrawing&) = delete;

    int image() const { return image_; }
    // Once the image is decoded: finds the ink. False when the browser cannot draw the art.
    bool prepare();

    Rect bounds() const override;
    std::shared_ptr<const Raster> raster(double scale_x, double scale_y) const override;
    // The exact raster if it was made; otherwise the nearest one made (scaled by the frame) while
    // the exact one is made when the page is idle, then `ready` runs.
    std::shared_ptr<const Raster> raster_soon(double scale_x, double scale_y,
                                              const std::function<void()>& ready) const override;
    // The refresher's side of raster_soon.
    void make(double scale_x, double scale_y) const;

  private:
    std::shared_ptr<const Raster> cached(double scale_x, double scale_y) const;
    // Draws `area` (local units) at the scale; null when nothing is drawn.
    std::shared_ptr<Raster> draw(const Rect& area, double scale_x, double scale_y) const;

    int image_;
    double width_, height_;
    svg::Affine local_;
    std::optional<Rect> ink_;  // local units; empty rect when the run draws nothing
    mutable std::vector<std::shared_ptr<const Raster>> cache_;  // newest last
    std::shared_ptr<Refresher> refresher_;
};

// Makes the crisp rasters that frames asked for, a few milliseconds at a time when the page is
// idle, then lets each asker know. One for the whole game.
class Refresher {
  public:
    void request(std::weak_ptr<const BrowserDrawing> drawing, double scale_x, double scale_y,
                 std::function<void()> ready);
    // Works for about `budget_ms`; true when work is left.
    bool work(double budget_ms);

  private:
    struct Request {
        std::weak_ptr<const BrowserDrawing> drawing;
        double scale_x, scale_y;
        std::function<void()> ready;
    };
    std::vector<Request> pending_;
};

// The one refresher that every package's drawings share.
const std::shared_ptr<Refresher>& shared_refresher();

}  // namespace platform::web
