#pragma once
// The last step of reading a package: giving each run of drawing that the structure pass found its
// Drawing. librsvg draws them on the desktop (rsvg_drawings.cpp); the browser build draws them with
// the browser's own SVG renderer (platform/web/). Both get the same prepared document.

#include <pugixml.hpp>

#include <memory>
#include <string>
#include <vector>

#include "platform/scene/node.h"
#include "platform/svg/background.h"
#include "platform/svg/transform.h"

namespace platform::svg {

// One run of drawing: the anonymous leaf node that shows it, the group wrapping the run in the
// prepared document, that group's id, and the map from document units to the leaf's local units.
struct Leaf {
    Node* node;
    pugi::xml_node wrapper;
    std::string id;
    Affine local_from_document;
};

// The runs' documents are what a renderer keeps for the package's life: bounded in all, in bytes
// of text (a doll: 0.4 MiB), and the copies of style sheets in them (a doll: none) more tightly.
inline constexpr size_t kMaxDrawingBytes = size_t(16) << 20;
inline constexpr size_t kMaxSheetCopyBytes = size_t(1) << 20;
inline std::string over_drawing_budget() {
    return "too costly to draw: the runs' documents pass " +
           std::to_string(kMaxDrawingBytes >> 20) + " MiB, or the style sheets in them " +
           std::to_string(kMaxSheetCopyBytes >> 20) + " MiB";
}

// Whether the renderer wants element opacity folded into paint opacity first (opacity.h): librsvg
// does, the browser's renderer draws it as it is. Defined beside attach_drawings.
bool folds_opacity();

// Sets the Drawing of every leaf's node, each drawn from a document of its own
// (leaf_document.h). `doc` is the prepared copy of the package (external references gone) and
// `width` by `height` its viewport. Returns an empty string, or one line saying why the art cannot
// be drawn (the package is then refused).
std::string attach_drawings(const pugi::xml_document& doc, double width, double height,
                            std::vector<Leaf>& leaves, const std::weak_ptr<Background>& background);

}  // namespace platform::svg
