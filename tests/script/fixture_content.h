#pragma once
// A small content folder for the driver's own tests: a menu with the holder and twelve doll
// buttons, and one doll package, doll10, with every node its profile needs and a small square for
// each control and item. The other dolls are missing on purpose: loading them fails.
//
// Layout (stage 1000 by 600): doll button N is the 80 by 40 box at (910, 10 + 48 (N - 1)), its
// group translated there. In doll10 (profile 1) `body` is translated to (0, 300); the controls
// and items are 16 by 16 squares on a 20-unit grid from (10, 10), in scene order.

#include <filesystem>

namespace script_test {

constexpr double kStageWidth = 1000, kStageHeight = 600;
constexpr int kDollButtonX = 910, kDollButtonTop = 10, kDollButtonStep = 48;
constexpr int kDollButtonWidth = 80, kDollButtonHeight = 40;
constexpr unsigned kDollButtonColour = 0xff3366cc;  // opaque ARGB

// Writes menu.svg and doll10.svg into `dir`, which must exist.
void write_fixture_content(const std::filesystem::path& dir);

}  // namespace script_test
