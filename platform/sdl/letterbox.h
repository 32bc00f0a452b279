#pragma once
// Fitting the stage into a window: scaled uniformly to the largest size that fits, centred, with
// bars where the shapes differ. All sizes here are in device pixels.

#include <optional>

namespace platform::sdl {

struct Point {
    double x = 0, y = 0;
};

struct Letterbox {
    double scale = 1;           // device pixels per stage unit
    int x = 0, y = 0;           // top-left of the stage's picture in the window
    int width = 0, height = 0;  // size of the stage's picture

    // A point in device pixels as a stage point; nullopt on the bars.
    std::optional<Point> to_stage(Point device) const;
};

Letterbox fit_stage(double stage_width, double stage_height, int out_width, int out_height);

// The frame to compose for a letterbox when the display takes textures of at most max_width by
// max_height (0: no limit): the box itself when it fits, otherwise the largest frame of its shape
// that does, at the scale that gives it (the frame is then stretched to the box).
struct FrameSize {
    int width = 0, height = 0;
    double scale = 1;
    bool shrunk = false;
};
FrameSize frame_for(const Letterbox& box, int max_width, int max_height);

// The first window size, keeping the stage's shape: the largest whole multiple of the stage that
// fits the screen's usable area, where that fills most of it (a 4K screen gets three times the
// stage); otherwise four fifths of the largest fit; on a screen smaller than the stage, shrunk to
// fit.
struct Size {
    int width = 0, height = 0;
};
Size initial_window_size(double stage_width, double stage_height, Size usable);

}  // namespace platform::sdl
