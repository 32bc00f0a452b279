#include "platform/compose/state_marks.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/rects.h"

namespace platform {

std::vector<MarkPlace> mark_places(const std::vector<Layer>& layers, const MarkedControls& marked) {
    std::unordered_map<const Node*, PixelRect> drawn;
    for (const MarkedControl& m : marked) drawn.emplace(m.control, PixelRect{});
    for (const Layer& layer : layers) {
        const auto it = drawn.find(tap_target(*layer.leaf));
        if (it == drawn.end()) continue;
        if (layer.raster) it->second = united(it->second, raster_bounds(layer));
    }
    std::vector<MarkPlace> out;
    for (const MarkedControl& m : marked) {
        const PixelRect& around = drawn[m.control];
        if (!around.empty()) out.push_back({around, m.kind});
    }
    return out;
}

namespace {

// A shape's look, in stage units: a band `width` wide at `gap` outside the control's box (an
// underline: a bar that long, under it), edged in white, with a faint glow outside.
struct Look {
    uint8_t red, green, blue;
    double gap, width, radius;
    bool bar;
};
constexpr Look kChosen{236, 64, 142, 1.5, 2.5, 6, false};
constexpr Look kOnShow{245, 176, 40, 2.5, 3.5, 10, false};
constexpr Look kOpen{236, 64, 142, 2, 3, 1.5, true};
constexpr double kEdge = 1.1, kGlow = 3.5, kGlowAlpha = 0.35;

const Look& look_of(StateMark kind) {
    switch (kind) {
        case StateMark::open:
            return kOpen;
        case StateMark::on_show:
            return kOnShow;
        case StateMark::chosen:
            break;
    }
    return kChosen;
}

// The signed distance from (px, py) to a rounded box centred at the origin with half sizes
// (hx, hy) and corner radius r: negative inside.
double box_distance(double px, double py, double hx, double hy, double r) {
    const double qx = std::abs(px) - hx + r, qy = std::abs(py) - hy + r;
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - r;
}

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// Source-over of a straight colour at coverage a onto a premultiplied pixel.
uint32_t over(uint32_t under, double r, double g, double b, double a) {
    const double keep = 1 - a;
    const double ua = (under >> 24) / 255.0, ur = ((under >> 16) & 255) / 255.0,
                 ug = ((under >> 8) & 255) / 255.0, ub = (under & 255) / 255.0;
    auto byte = [](double v) { return uint32_t(std::lround(clamp01(v) * 255)); };
    return byte(a + ua * keep) << 24 | byte(r * a + ur * keep) << 16 |
           byte(g * a + ug * keep) << 8 | byte(b * a + ub * keep);
}

}  // namespace

MarkPicture mark_picture(const MarkPlace& place, double scale) {
    const Look& look = look_of(place.kind);
    const double s = scale > 0 ? scale : 1;
    const double gap = look.gap * s, width = look.width * s, edge = kEdge * s, glow = kGlow * s;
    const PixelRect& c = place.around;
    // The band's middle line, as a rounded box: around the control, or a bar under it.
    double cx = c.x + c.width / 2.0, cy = c.y + c.height / 2.0;
    double hx = c.width / 2.0 + gap + width / 2, hy = c.height / 2.0 + gap + width / 2;
    double radius = look.radius * s + gap;
    if (look.bar) {
        hx = c.width * 0.32;
        hy = 0;
        cy = c.y + c.height + gap + width / 2;
        radius = 0;
    }
    const double reach = width / 2 + edge + glow;
    const int x0 = int(std::floor(cx - hx - reach)), y0 = int(std::floor(cy - hy - reach));
    const int x1 = int(std::ceil(cx + hx + reach)), y1 = int(std::ceil(cy + hy + reach));
    auto picture = std::make_shared<Bitmap>(std::max(1, x1 - x0), std::max(1, y1 - y0));
    const double r = look.red / 255.0, g = look.green / 255.0, b = look.blue / 255.0;
    for (int j = 0; j < picture->height; ++j) {
        for (int i = 0; i < picture->width; ++i) {
            const double px = x0 + i + 0.5 - cx, py = y0 + j + 0.5 - cy;
            // Distance from the band's middle line: a bar is a box of no height, its ends round.
            const double d = look.bar ? std::hypot(std::max(std::abs(px) - hx, 0.0), py)
                                      : std::abs(box_distance(px, py, hx, hy, radius));
            const double band = clamp01(width / 2 - d + 0.5);
            const double rim = clamp01(width / 2 + edge - d + 0.5);
            const double halo =
                d > width / 2 + edge
                    ? kGlowAlpha * std::exp(-std::pow((d - width / 2 - edge) / (glow / 2), 2))
                    : 0;
            // Nothing falls on the control itself.
            const double outside = clamp01(box_distance(x0 + i + 0.5 - (c.x + c.width / 2.0),
                                                        y0 + j + 0.5 - (c.y + c.height / 2.0),
                                                        c.width / 2.0, c.height / 2.0, 0) +
                                           0.5);
            uint32_t p = 0;
            if (halo * outside > 0.004) p = over(p, r, g, b, halo * outside);
            if (rim > 0) p = over(p, 1, 1, 1, 0.92 * rim * outside);
            if (band > 0) p = over(p, r, g, b, band * outside);
            picture->at(i, j) = p;
        }
    }
    return {x0, y0, std::move(picture)};
}

}  // namespace platform
