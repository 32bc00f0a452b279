#pragma once
// A doll's poster: her screen's first frame as a picture made when the site was built
// (tools/poster: the desktop renderer's frame of her screen just started, as a JPEG naming her
// package by its hash), shown in place of her art from the moment her package is read until the
// browser has decoded the art that frame draws. The page decodes the picture off its thread while
// the package is read, so a doll switch shows her at once, where decoding her art on the page's
// one thread took most of the switch.
//
// It is the drawing of her screen's root while it stands in: laid first in the root's place, so
// the screen's own layers (none until decoded) lie above it and the menu's around it as ever. A
// kept doll's fresh trees share it, so a revisit while it still stands in shows it too. Dropped,
// it draws nothing.

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/render/layers.h"
#include "platform/scene/drawing.h"
#include "platform/web/art.h"

namespace platform::web {

class PosterDrawing final : public Drawing {
  public:
    // `picture` covers the root's document, `width` by `height` units from its local origin.
    PosterDrawing(std::shared_ptr<PageRaster> picture, double width, double height);
    ~PosterDrawing() override;
    PosterDrawing(const PosterDrawing&) = delete;
    PosterDrawing& operator=(const PosterDrawing&) = delete;

    Rect bounds() const override;
    std::shared_ptr<const Raster> raster(double scale_x, double scale_y) const override;
    // Always the picture, scaled by the frame: its `ready` is kept for drop().
    std::shared_ptr<const Raster> raster_soon(double scale_x, double scale_y,
                                              const std::function<void()>& ready) const override;
    size_t kept_bytes() const override;

    bool standing_in() const { return picture_ != nullptr; }
    // The device scale of the layer a frame last drew it in: her root's.
    std::optional<std::pair<double, double>> drawn_scale() const { return drawn_scale_; }
    // The art is decoded (or the doll left): the picture is let go, and the next frame draws
    // the screen from her own art.
    void drop();

    // Whether a poster standing in among a frame's layers covers device point (dx, dy): a tap
    // there waits until the doll's own art is in. And whether one is among them at all.
    static bool covers(const std::vector<Layer>& layers, double dx, double dy);
    static bool among(const std::vector<Layer>& layers);

  private:
    inline static int standing_ = 0;  // posters standing in now: while none, no frame looks for one

    std::shared_ptr<PageRaster> picture_;
    double width_, height_;
    mutable std::function<void()> ready_;
    mutable std::optional<std::pair<double, double>> drawn_scale_;
};

}  // namespace platform::web
