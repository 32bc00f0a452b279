/*
 * Computes where the stage's picture sits in a window, how large a frame to draw for it, and how a
 * device point maps back to the stage. The box from fit_stage feeds both frame_for and to_stage,
 * so they must be given the box currently shown.
 */
#include "platform/sdl/letterbox.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace platform::sdl {

Letterbox fit_stage(double stage_width, double stage_height, int out_width, int out_height) {
    Letterbox box;
    // The default box has zero width and height, so to_stage finds no point inside it.
    if (stage_width <= 0 || stage_height <= 0 || out_width <= 0 || out_height <= 0) return box;
    box.scale = std::min(out_width / stage_width, out_height / stage_height);
    box.width = std::clamp(int(std::lround(stage_width * box.scale)), 1, out_width);
    box.height = std::clamp(int(std::lround(stage_height * box.scale)), 1, out_height);
    box.x = (out_width - box.width) / 2;
    box.y = (out_height - box.height) / 2;
    return box;
}

FrameSize frame_for(const Letterbox& box, int max_width, int max_height) {
    const double fit_w = max_width > 0 ? double(max_width) / box.width : 1.0;
    const double fit_h = max_height > 0 ? double(max_height) / box.height : 1.0;
    const double shrink = std::min(fit_w, fit_h);
    if (shrink >= 1) return {box.width, box.height, box.scale, false};
    // Rounding down keeps the frame within the limits, and the clamp keeps a very thin side at one
    // pixel. A 4000 by 2000 box with a 2000 width limit becomes 2000 by 1000 at half the scale.
    return {
        std::clamp(int(std::floor(box.width * shrink)), 1, max_width > 0 ? max_width : INT_MAX),
        std::clamp(int(std::floor(box.height * shrink)), 1, max_height > 0 ? max_height : INT_MAX),
        box.scale * shrink, true};
}

std::optional<Point> Letterbox::to_stage(Point device) const {
    const double dx = device.x - x, dy = device.y - y;
    // The right and bottom edges are exclusive: with x 100 and width 800, 899 is inside and 900 is
    // on the bar.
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
        // A fit of 2.5 gives 2, as 2 reaches 1.875; a fit of 1.9 gives 1.52, as 1 misses 1.425.
        scale = whole >= 0.75 * fit ? whole : 0.8 * fit;
    }
    return {std::max(1, int(std::floor(stage_width * scale))),
            std::max(1, int(std::floor(stage_height * scale)))};
}

}  // namespace platform::sdl
