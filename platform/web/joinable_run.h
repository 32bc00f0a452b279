#pragma once
// A run's own document made ready to share one image with other runs of its package: the browser
// sets up each SVG image it decodes at a cost of its own (a page, a document, a layout), whatever
// its size, so the runs a doll shows first are decoded as one image that holds each run's document
// side by side (site/game.js), and every run is cut from it.
//
// In one document, the runs' ids must not meet: a run's copy of an element another run holds
// under the same id (shallower, or another element with a repeated id) would answer the other's
// references. So every id gets the run's own prefix, and every reference (href="#id", url(#id))
// follows it; the run draws alone exactly as before. Groups that change nothing about what they
// hold (no attributes but the editor's labels and the game's data) go from the copy: the
// browser's cost of a document is mostly per element. Its root gets the viewport's size in numbers
// and loses x and y (which the outermost <svg> ignores and a nested one would not), so nested it
// draws as alone. A document with a style sheet stays alone: a sheet applies to the whole document
// it is in, and its selectors name the ids.

#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace platform::web {

struct JoinableRun {
    std::string text;
    bool joinable = false;  // false: `text` is the document unchanged, to be decoded alone
    // Definitions taken out of `text` to share with the package's other runs: each an element
    // whose id has the shared prefix, the same text in every run that refers to it.
    std::vector<std::string> shared;
};

// The run's document as the reader built it (svg::LeafDocuments::copy_for), changed in place and
// written out once: the ids are prefixed on the copy, with no text read back in between. With a
// `shared_prefix` (the package's own), the gradients, clips, masks and filters that every run
// copies alike take it instead of `prefix` and go to `shared`, so that an image holding many of
// the package's runs holds each once.
JoinableRun make_joinable(pugi::xml_document& document, std::string_view prefix, double width,
                          double height, std::string_view shared_prefix = {});
// The same for a document given as text.
JoinableRun make_joinable(std::string_view document, std::string_view prefix, double width,
                          double height, std::string_view shared_prefix = {});

}  // namespace platform::web
