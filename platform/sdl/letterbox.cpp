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
    const double fit = std::min(usable.width / stage_width, usable.height / stage_height);
    double scale = fit;
    if (fit >= 1) {
        // Whole multiples keep every stage unit on whole pixels; a 1.9 fit is better used at
        // 1.5 than at 1.
        const double whole = std::floor(fit);
        scale = whole >= 0.75 * fit ? whole : 0.8 * fit;
    }
    return {std::max(1, int(std::floor(stage_width * scale))),
            std::max(1, int(std::floor(stage_height * scale)))};
}

}  // namespace platform::sdl
