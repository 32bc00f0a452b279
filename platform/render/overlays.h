#pragma once
// The pictures the window lays over the stage (Renderer::set_overlays): the keyboard's focus
// ring and short notices. Sizes are in stage units, drawn at the frame's device scale.

#include <string>

#include "platform/render/renderer.h"

namespace platform {

// A rounded ring just outside `around` (device pixels): violet, edged in white, so that it shows
// on light and dark art alike.
Overlay focus_ring(const PixelRect& around, double scale);

// One line of text on a dark pill, centred near the bottom of a frame of that size.
Overlay notice(const std::string& text, int frame_width, int frame_height, double scale);

}  // namespace platform
