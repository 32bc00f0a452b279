#pragma once
// The vector art of one run of unlabelled drawing, owned by an anonymous leaf node. The renderer
// asks it for rasters at the device scale it needs; the game logic never sees this type.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
};

// Premultiplied ARGB32 pixels of a drawing at one device scale. Pixel (i, j) covers the local
// point ((x0 + i) / scale_x, (y0 + j) / scale_y): x0 and y0 are the raster's offset in device
// pixels from the local origin of the node that owns the drawing.
struct Raster {
    int x0 = 0, y0 = 0;
    int width = 0, height = 0;
    double scale_x = 1, scale_y = 1;
    std::vector<uint32_t> pixels;  // row-major, width * height

    uint32_t at(int i, int j) const { return pixels[size_t(j) * width + i]; }
};

// Of `rasters`, the one nearest to a device scale (the least sum of the scales' log ratios; the
// first of equals), or null: what a drawing keeps once its screen is gone.
inline std::shared_ptr<const Raster> nearest_raster(
    const std::vector<std::shared_ptr<const Raster>>& rasters, double scale_x, double scale_y) {
    auto distance = [&](const Raster& r) {
        return std::abs(std::log(r.scale_x / scale_x)) + std::abs(std::log(r.scale_y / scale_y));
    };
    std::shared_ptr<const Raster> nearest;
    for (const auto& r : rasters) {
        if (!nearest || distance(*r) < distance(*nearest)) nearest = r;
    }
    return nearest;
}

class Drawing {
  public:
    virtual ~Drawing() = default;
    // Bounds of the art in the owning node's local units (may be empty: nothing to draw).
    virtual Rect bounds() const = 0;
    // The art at a device scale; implementations cache the last rasters they made.
    virtual std::shared_ptr<const Raster> raster(double scale_x, double scale_y) const = 0;
    // For a frame that must not wait: the raster at this scale if it is ready; otherwise one made
    // for another scale (the renderer scales it) while the exact one is made off the event thread,
    // after which `ready` runs on the event thread. By default the raster is made at once.
    virtual std::shared_ptr<const Raster> raster_soon(double scale_x, double scale_y,
                                                      const std::function<void()>& ready) const {
        (void)ready;
        return raster(scale_x, scale_y);
    }
    // Memory held for this drawing: its rasters and its parsed art, in bytes (an estimate).
    virtual size_t kept_bytes() const { return 0; }
    // Drops the rasters of every other scale; lacking one at this scale, keeps the nearest.
    virtual void keep_only_raster(double scale_x, double scale_y) const {
        (void)scale_x;
        (void)scale_y;
    }
    // A job drawing this art was given up past its deadline: what has no raster yet stays empty,
    // so a package holding it is no longer whole.
    virtual bool given_up() const { return false; }
};

}  // namespace platform
