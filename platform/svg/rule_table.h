#pragma once
// What a package may hold: the elements the game's art is made of (and the few a hand-made package
// may add), the attributes each may carry, and the style properties any of them may set. Anything
// not listed here is refused with one line naming it. To let the art use another element, add its
// row to kElements; another attribute, add it to the element's list (or to kShared if every
// element may carry it); another property, add it to kProperties. docs/content.md lists the same.

#include <array>
#include <cstddef>
#include <string_view>

namespace platform::svg {

// How an element's references are counted (package_rule.cpp).
enum class Reach {
    none,
    href,  // its href names an element drawn in its place (use) or lent to it (gradients)
};

struct AllowedElement {
    std::string_view name;
    std::string_view attributes;  // its own, separated by spaces; kShared and kProperties besides
    size_t most;                  // in one package; 0: only the limit on elements in all
    Reach reach = Reach::none;
};

inline constexpr std::array kElements{
    AllowedElement{"svg", "width height viewBox preserveAspectRatio x y version", 16},
    AllowedElement{"g", "", 0},
    AllowedElement{"defs", "", 0},
    AllowedElement{"title", "", 64},
    AllowedElement{"desc", "", 64},
    AllowedElement{"path", "d", 0},
    AllowedElement{"rect", "x y width height rx ry", 0},
    AllowedElement{"circle", "cx cy r", 0},
    AllowedElement{"ellipse", "cx cy rx ry", 0},
    AllowedElement{"line", "x1 y1 x2 y2", 0},
    AllowedElement{"polyline", "points", 0},
    AllowedElement{"polygon", "points", 0},
    AllowedElement{"clipPath", "clipPathUnits", 4096},
    AllowedElement{"mask", "x y width height maskUnits maskContentUnits", 64},
    AllowedElement{"linearGradient",
                   "x1 y1 x2 y2 gradientUnits gradientTransform spreadMethod href", 4096,
                   Reach::href},
    AllowedElement{"radialGradient",
                   "cx cy r fx fy fr gradientUnits gradientTransform spreadMethod href", 4096,
                   Reach::href},
    AllowedElement{"stop", "offset", 65536},
    AllowedElement{"use", "x y width height href", 1024, Reach::href},
    AllowedElement{"symbol", "viewBox preserveAspectRatio x y width height", 1024},
    AllowedElement{"a", "href", 1024},
    AllowedElement{"switch", "", 1024},
    AllowedElement{"image", "x y width height href preserveAspectRatio", 64},
    AllowedElement{"style", "type media", 16},
    AllowedElement{"text", "x y dx dy", 64},
    AllowedElement{"tspan", "x y dx dy", 64},
};

// Attributes any element may carry, beside the label, data-* and xmlns declarations.
inline constexpr std::string_view kShared = "id class style transform xml:space xml:base xml:lang";
// Prefixes of the drawing program's own attributes, which the rasteriser never reads.
inline constexpr std::string_view kEditorPrefixes = "inkscape: sodipodi:";

// Presentation properties: as attributes, in a style attribute or in a style sheet's rules.
inline constexpr std::string_view kProperties =
    "fill fill-opacity fill-rule stroke stroke-width stroke-opacity stroke-linecap "
    "stroke-linejoin stroke-miterlimit stroke-dasharray stroke-dashoffset opacity display "
    "visibility color clip-path clip-rule mask filter mix-blend-mode stop-color stop-opacity "
    "font-family "
    "font-size font-style font-weight text-anchor";

// Properties that bring other art into the element; a style sheet, whose rules may match every
// element at once, may not set them.
inline constexpr std::string_view kReferringProperties = "clip-path mask filter";

struct ReferenceLimits {
    static constexpr int kDepth = 8;  // use, clip path, mask or gradient naming one that names...
    // Elements references bring in beyond those written, each counted as often as it is referred
    // to: a use drawing a group again, a clip path's shapes for every element it clips (a doll:
    // about 1,000).
    static constexpr size_t kBroughtIn = 4096;
    // Masks drawn, each counted every time it is used (a mask inside a mask once for every use of
    // the outer one): each is a pass over a scratch surface as large as the raster.
    static constexpr size_t kMaskDraws = 64;
};

struct TextLimits {
    static constexpr size_t kBytes = 1024;  // the characters of every <text> in the package
};

struct SheetLimits {
    static constexpr size_t kSelectors = 64;  // in all the package's style sheets
    static constexpr size_t kCompounds = 3;   // names joined by ' ' or '>' in one selector
};

}  // namespace platform::svg
