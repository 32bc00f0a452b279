#pragma once
// How a window marks the control under the pointer (hover) or held down: it lifts a little over
// a soft shadow and brightens; held down, it sinks and darkens, like a pressed key. Applied to a
// frame's layers by the window's redraw only, never to a picture's.

#include <vector>

#include "platform/render/layers.h"

namespace platform {

// How a window brightens or darkens a marked control: by colour offsets on its layers (the
// desktop's tinted copies), or left to the window, which draws them through a filter of its own
// (the browser, where a tinted copy would read the control's pixels back first).
enum class MarkTint { offsets, window };

// Marks every layer whose tap target is `control` (nothing for none or Emphasis::none).
void emphasise(std::vector<Layer>& layers, const Node* control, Emphasis how, double scale,
               MarkTint tint = MarkTint::offsets);

// The box around a control's layers in a frame's list, their shadows included; empty when none.
PixelRect emphasis_bounds(const std::vector<Layer>& layers, const Node* control);

// Brightness a window's filter gives a control under the pointer, and one held down: about what
// the desktop's offsets give mid-tone art.
constexpr double kHoverBrightness = 1.07, kPressedBrightness = 0.84;

// The shadow under a lifted control: violet, in the art's own palette, at this opacity.
constexpr double kShadowRed = 0.29, kShadowGreen = 0.08, kShadowBlue = 0.37, kShadowAlpha = 0.22;

}  // namespace platform
