/*
 * Moves a shape's element opacity into the opacity of its single paint, where both give the same
 * picture. fold_opacity collects the ids that hrefs name, then walks the drawn containers and
 * hands the shapes it meets to fold. fold checks all its conditions before it changes anything, so
 * a shape that fails one keeps its opacity untouched.
 */
#include "platform/svg/opacity.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/svg/style.h"

namespace platform::svg {

namespace {

bool is_shape(std::string_view name) {
    for (const char* shape : {"path", "rect", "circle", "ellipse", "line", "polyline", "polygon"}) {
        if (name == shape) return true;
    }
    return false;
}

bool is_container(std::string_view name) {
    return name == "g" || name == "a" || name == "svg";
}

// Ids that a reference names ("#id" in an href): their subtrees are drawn again elsewhere, where
// they inherit other values.
std::unordered_set<std::string> referenced_ids(pugi::xml_node root) {
    std::unordered_set<std::string> out;
    std::vector<pugi::xml_node> stack{root};
    while (!stack.empty()) {
        pugi::xml_node el = stack.back();
        stack.pop_back();
        for (pugi::xml_attribute attr : el.attributes()) {
            const std::string_view name = attr.name(), value = trim(attr.value());
            const bool href = name == "href" || name.ends_with(":href");
            if (href && value.starts_with('#')) out.emplace(value.substr(1));
        }
        for (pugi::xml_node c : el.children()) {
            if (c.type() == pugi::node_element) stack.push_back(c);
        }
    }
    out.erase("");
    return out;
}

bool has_style_sheet(pugi::xml_node root) {
    return root.find_node([](pugi::xml_node n) {
        return std::strcmp(n.name(), "style") == 0 || std::strcmp(n.name(), "svg:style") == 0;
    });
}

bool is_none(std::string_view value) {
    return value == "none";
}

void fold(pugi::xml_node shape) {
    const auto opacity = declared(shape, "opacity");
    if (!opacity) return;
    const auto alpha = parse_fraction(*opacity);
    if (!alpha || *alpha >= 1) return;
    for (const char* effect : {"filter", "mask", "mix-blend-mode", "isolation"}) {
        // A filter, mask or blend mode works on the shape's finished picture, so fading the paint
        // beforehand could give a different result.
        if (auto v = declared(shape, effect); v && !is_none(*v) && *v != "normal" && *v != "auto") {
            return;
        }
    }
    // Element opacity fades the markers as well, but the shape's fill-opacity and stroke-opacity
    // do not reach them.
    for (const char* marker : {"marker", "marker-start", "marker-mid", "marker-end"}) {
        if (!is_none(inherited(shape, marker, "none"))) return;
    }
    const bool line = std::strcmp(shape.name(), "line") == 0;  // a line has no inside
    // The fallbacks are SVG's initial values: with neither property set, a shape is filled black
    // and has no stroke.
    const bool fills = !line && !is_none(inherited(shape, "fill", "black"));
    const bool strokes = !is_none(inherited(shape, "stroke", "none"));
    // With both at half opacity, the fill would show through the inner half of the stroke.
    if (fills == strokes) return;  // both paints overlap, or nothing is drawn

    const char* paint_opacity = fills ? "fill-opacity" : "stroke-opacity";
    const auto current = parse_fraction(inherited(shape, paint_opacity, "1"));
    if (!current) return;
    // The old opacity has to go, or the shape would be faded twice. Opacity 0.5 over fill-opacity
    // 0.5 leaves fill-opacity 0.25.
    remove_property(shape, "opacity");
    set_style_property(
        shape, paint_opacity,
        std::to_string(std::clamp(*alpha, 0.0, 1.0) * std::clamp(*current, 0.0, 1.0)));
}

}  // namespace

void fold_opacity(pugi::xml_document& doc) {
    pugi::xml_node root = doc.document_element();
    // A sheet's rules can override a shape's attributes, so the values fold works from might not
    // be the ones drawn.
    if (has_style_sheet(root)) return;
    const auto referenced = referenced_ids(root);
    // Walk only through drawn containers whose subtrees no <use> draws again.
    std::vector<pugi::xml_node> stack{root};
    while (!stack.empty()) {
        pugi::xml_node el = stack.back();
        stack.pop_back();
        for (pugi::xml_node c : el.children()) {
            if (c.type() != pugi::node_element) continue;
            if (referenced.contains(c.attribute("id").value())) continue;
            // A container's own opacity stays: its children may overlap, and fading them one by
            // one would let them show through each other.
            if (is_container(c.name())) {
                stack.push_back(c);
            } else if (is_shape(c.name())) {
                fold(c);
            }
        }
    }
}

}  // namespace platform::svg
