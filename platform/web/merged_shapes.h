#pragma once
// The browser's copy of a run drawn with fewer elements: its cost of decoding an SVG image is
// mostly per element (parsing, building the node, resolving its style), whatever it holds, and
// the art draws many small shapes of one paint side by side (a doll's freckles, buttons, stars).
//
// Sibling shapes (path, rect, circle, ellipse, line, polyline, polygon) with the same paint and
// every other attribute alike become one <path> whose data holds each shape's outline in turn,
// written as the shape's own path (arcs for circles and ellipses, a rounded rectangle's corners).
// Only where that draws the same pixels:
// - each shape's box, widened by what its stroke may reach (half the width times the miter limit
//   or a square cap's corner), lies at least kApart viewport units from every other of the set
//   and from every shape the merge moves it past, so no device pixel is touched by two of them at
//   the scales the game draws a run at (kApart is a device pixel at half a pixel a unit, a window
//   600 pixels wide, and more at any larger scale):
//   overlapping outlines of one path would cancel under its fill rule or be covered once where a
//   translucent paint covered twice, and a pixel two shapes' edges share would be smoothed once;
// - no id on them and nothing referred to through them (url(), also inherited: a gradient or
//   pattern in the shape's bounding-box units would stretch over the whole set), no attribute
//   this does not know (markers, vector-effect, paint-order, style, ...), and only plain groups
//   with known attributes (and no id anything refers to) between them and the run's root;
// - a dash pattern only on shapes whose path starts where the shape's own outline does (path,
//   line, polyline, polygon): the pattern restarts at every subpath.
// Anything else between them (a group, a use, text) keeps its place and the shapes on either
// side of it apart.

#include <pugixml.hpp>

#include <string>
#include <unordered_set>

namespace platform::web {

// The gap, in the run's viewport units, that every pair of merged shapes keeps.
inline constexpr double kApart = 2.0;

// Merges the shapes of every plain container under the document's root <svg>, in place; `named`
// holds the ids something in the document refers to. Returns how many elements went.
int merge_shapes(pugi::xml_node root, const std::unordered_set<std::string>& named);

}  // namespace platform::web
