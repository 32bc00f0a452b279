#pragma once
// A run's own document made ready to share one image with other runs of its package: the browser
// sets up each SVG image it decodes at a cost of its own (a page, a document, a layout), whatever
// its size, so the runs a doll shows first are decoded as one image that holds each run's document
// side by side (site/game.js), and every run is cut from it.
//
// In one document, the runs' ids must not meet: a run's copy of an element another run holds
// under the same id (shallower, or another element with a repeated id) would answer the other's
// references. So every id gets the run's own prefix, and every reference (href="#id", url(#id))
// follows it; the run draws alone exactly as before. Its root gets the viewport's size in numbers
// and loses x and y (which the outermost <svg> ignores and a nested one would not), so nested it
// draws as alone. A document with a style sheet stays alone: a sheet applies to the whole document
// it is in, and its selectors name the ids.

#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace platform::web {

struct JoinableRun {
    std::string text;
    bool joinable = false;  // false: `text` is the document unchanged, to be decoded alone
};

// The run's document as the reader built it (svg::LeafDocuments::copy_for), changed in place and
// written out once: the ids are prefixed on the copy, with no text read back in between.
JoinableRun make_joinable(pugi::xml_document& document, std::string_view prefix, double width,
                          double height);
// The same for a document given as text.
JoinableRun make_joinable(std::string_view document, std::string_view prefix, double width,
                          double height);

}  // namespace platform::web
