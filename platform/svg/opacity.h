#pragma once
// Folding element opacity into paint opacity where the two draw the same pixels.
//
// librsvg 2.54 composites every element with opacity below 1 through a scratch surface as large
// as the whole document at the device scale, even when it draws one drawing leaf of a few
// pixels; a package with a few hundred translucent shading shapes then spends most of its
// rasterising time clearing memory (20 times longer at scale 4). A shape that paints only its fill
// (or only its stroke) looks exactly the same with that opacity moved into fill-opacity (or
// stroke-opacity), which librsvg draws directly.

#include <pugixml.hpp>

namespace platform::svg {

// Rewrites the shapes of the document where the rewrite is exact: a plain shape (path, rect,
// circle, ellipse, line, polyline, polygon) outside <defs> and the like, that no <use> refers to
// (neither it nor an ancestor), with one paint, no markers, filter, mask or blend mode, in a
// document with no style sheet. Everything else is left as it is.
void fold_opacity(pugi::xml_document& doc);

}  // namespace platform::svg
