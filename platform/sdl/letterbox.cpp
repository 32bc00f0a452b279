#include "platform/sdl/letterbox.h"

#include <algorithm>
#include <cmath>

namespace platform::sdl {

Letterbox fit_stage(double stage_width, double stage_height, int out_width, int out_height) {
    Letterbox box;
    if (stage_width <= 0 || stage_height <= 0 || out_width <= 0 || out_height <= 0) return box;
    box.scale = std::min(out_width / stage_width, out_height / stage_height);
    box.width = std::clamp(int(std::lround(stage_width * box.scale)), 1, out_width);
    box.height = std::clamp(int(std::lround(stage_height * box.scale)), 1, out_height);
    box.x = (out_width - box.width) / 2;
    box.y = (out_height - box.height) / 2;
    return box;
}

std::optional<Point> Letterbox::to_stage(Point device) const {
    const double dx = device.x - x, dy = device.y - y;
    if (dx < 0 || dy < 0 || dx >= width || dy >= height) return std::nullopt;
    return Point{dx / scale, dy / scale};
}

Size initial_window_size(double stage_width, double stage_height, Size usable) {
    const double shrink = std::min({1.0, usable.width / stage_width, usable.height / stage_height});
    return {std::max(1, int(std::floor(stage_width * shrink))),
            std::max(1, int(std::floor(stage_height * shrink)))};
}

}  // namespace platform::sdl
