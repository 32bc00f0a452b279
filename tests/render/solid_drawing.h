#pragma once
// A Drawing for tests and benchmarks that need no SVG: one premultiplied colour filling a
// rectangle (or the ellipse inside it) of local units, rasterised at whatever scale is asked.

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/scene/drawing.h"
#include "platform/scene/node.h"

namespace test_art {

enum class Shape { Rectangle, Ellipse };

// Opaque colours the tests tell apart, premultiplied ARGB32.
constexpr uint32_t kRed = 0xffc80000u;
constexpr uint32_t kBlue = 0xff0000c8u;
constexpr uint32_t kTeal = 0xff008080u;

class SolidDrawing final : public platform::Drawing {
  public:
    SolidDrawing(platform::Rect area, uint32_t colour, Shape shape = Shape::Rectangle)
        : area_(area), colour_(colour), shape_(shape) {}

    platform::Rect bounds() const override { return area_; }

    std::shared_ptr<const platform::Raster> raster(double sx, double sy) const override {
        requests.emplace_back(sx, sy);
        if (last_ && last_->scale_x == sx && last_->scale_y == sy) return last_;
        auto r = std::make_shared<platform::Raster>();
        r->scale_x = sx;
        r->scale_y = sy;
        r->x0 = int(std::floor(area_.x * sx));
        r->y0 = int(std::floor(area_.y * sy));
        r->width = int(std::ceil((area_.x + area_.width) * sx)) - r->x0;
        r->height = int(std::ceil((area_.y + area_.height) * sy)) - r->y0;
        r->pixels.assign(size_t(r->width) * r->height, colour_);
        if (shape_ == Shape::Ellipse) cut_ellipse(*r);
        last_ = r;
        return r;
    }

    // Every (scale_x, scale_y) asked for, in order.
    mutable std::vector<std::pair<double, double>> requests;

  private:
    static void cut_ellipse(platform::Raster& r) {
        const double cx = r.width / 2.0, cy = r.height / 2.0;
        for (int j = 0; j < r.height; ++j) {
            for (int i = 0; i < r.width; ++i) {
                double u = (i + 0.5 - cx) / cx, v = (j + 0.5 - cy) / cy;
                if (u * u + v * v > 1) r.pixels[size_t(j) * r.width + i] = 0;
            }
        }
    }

    platform::Rect area_;
    uint32_t colour_;
    Shape shape_;
    mutable std::shared_ptr<const platform::Raster> last_;
};

// An anonymous drawing leaf under `parent`; its drawing is reachable as leaf.drawing().
inline platform::Node& add_leaf(platform::Node& parent, platform::Rect area, uint32_t colour,
                                Shape shape = Shape::Rectangle) {
    auto leaf = std::make_shared<platform::Node>();
    leaf->set_drawing(std::make_shared<SolidDrawing>(area, colour, shape));
    return parent.add_child(std::move(leaf));
}

inline platform::Node& add_node(platform::Node& parent, std::string name) {
    return parent.add_child(std::make_shared<platform::Node>(std::move(name)));
}

inline const SolidDrawing& drawing_of(const platform::Node& leaf) {
    return static_cast<const SolidDrawing&>(*leaf.drawing());
}

}  // namespace test_art
