#pragma once
// The controls a tap could reach now, for playing with the keyboard: where they are, the order a
// focus ring visits them in, and a point where a click reaches each.

#include <optional>
#include <vector>

#include "platform/render/renderer.h"

namespace platform {

struct StagePoint {
    double x = 0, y = 0;
};

// A stage point where a click reaches `node`'s tap handler (through the renderer's hit test,
// with the rasters of device scale `scale`; `wait` as Renderer::layers takes it), or nullopt when
// none does: the node is hidden, has no handler, or lies under other art. Points are the stage
// point of a drawn pixel's corner; at scale 1, whole stage points. Opaque pixels near the middle of
// the drawing come first.
std::optional<StagePoint> locate(Renderer& renderer, Node& node, double scale = 1.0,
                                 bool wait = true);

struct Control {
    Node* node = nullptr;
    PixelRect bounds;             // device pixels at the scale asked for
    const Node* group = nullptr;  // controls side by side in one panel share a group
};

// Every node with a tap handler that a click could reach now, in reading order: the menu's, then
// the shown screen's; within a package its own buttons, then its panels front to back (the one
// drawn on top first); within a panel in rows, top to bottom, each row left to right.
std::vector<Control> controls(Renderer& renderer, double scale);

// Where `control` is drawn now, device pixels at `scale`: the box around its layers, empty when
// none are drawn.
PixelRect control_bounds(Renderer& renderer, const Node& control, double scale);

// The control of `from`'s group nearest in the direction (dx, dy) (one of them 0, the other
// +1 or -1), or `from` itself when there is none that way.
size_t neighbour(const std::vector<Control>& all, size_t from, int dx, int dy);

}  // namespace platform
