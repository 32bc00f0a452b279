/*
 * Style text is handled as plain strings: parts() cuts it at each ';' and as_declaration() reads
 * one part as a name and value. declared() is the lookup that inherited() repeats up the tree,
 * while the two editing functions rebuild the whole style string. Values found are views into
 * pugixml's attribute text, so use them before that attribute is changed or removed.
 */
#include "platform/svg/style.h"

#include <vector>

namespace platform::svg {

namespace {

struct Declaration {
    std::string_view property, value;
};

// The style attribute's declarations, split at ';'. A ';' inside a data: URL splits a value, but
// only whole declarations are ever dropped, so joining the parts gives back the same text.
std::vector<std::string_view> parts(std::string_view style) {
    std::vector<std::string_view> out;
    size_t pos = 0;
    // With <=, text ending in ';' yields a last empty part: "a:1;" gives "a:1" and "", so joining
    // restores the ';'.
    while (pos <= style.size()) {
        size_t semi = style.find(';', pos);
        if (semi == std::string_view::npos) semi = style.size();
        out.push_back(style.substr(pos, semi - pos));
        pos = semi + 1;
    }
    return out;
}

std::optional<Declaration> as_declaration(std::string_view part) {
    // Only the first colon divides, so "fill:url(data:x)" keeps "url(data:x)" whole.
    const size_t colon = part.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return Declaration{trim(part.substr(0, colon)), trim(part.substr(colon + 1))};
}

std::string_view without_important(std::string_view value) {
    const size_t bang = value.find('!');
    return trim(bang == std::string_view::npos ? value : value.substr(0, bang));
}

}  // namespace

std::optional<std::string_view> declared(pugi::xml_node el, std::string_view property) {
    std::optional<std::string_view> found;
    // No early exit: the last of several declarations wins, "!important" or not.
    for (std::string_view part : parts(el.attribute("style").value())) {
        if (auto d = as_declaration(part); d && d->property == property) found = d->value;
    }
    if (!found) {
        const std::string name(property);
        if (pugi::xml_attribute attr = el.attribute(name.c_str())) found = trim(attr.value());
    }
    if (found) found = without_important(*found);
    return found;
}

std::string_view inherited(pugi::xml_node el, std::string_view property,
                           std::string_view fallback) {
    // The root's parent is the document node, not an element, which ends the walk.
    for (pugi::xml_node n = el; n.type() == pugi::node_element; n = n.parent()) {
        if (auto v = declared(n, property); v && *v != "inherit") return *v;
    }
    return fallback;
}

void remove_property(pugi::xml_node el, std::string_view property) {
    const std::string name(property);
    el.remove_attribute(name.c_str());
    pugi::xml_attribute style = el.attribute("style");
    if (!style) return;
    std::string kept;
    // A flag, because kept may still be empty after a first empty part: ";a:1" must keep its
    // leading ';'.
    bool first = true;
    for (std::string_view part : parts(style.value())) {
        if (auto d = as_declaration(part); d && d->property == property) continue;
        if (!first) kept += ';';
        kept.append(part);
        first = false;
    }
    style.set_value(kept.c_str());
}

void set_style_property(pugi::xml_node el, std::string_view property, const std::string& value) {
    pugi::xml_attribute style = el.attribute("style");
    if (!style) style = el.append_attribute("style");
    std::string text = style.value();
    // Appended last, the new value beats earlier declarations of the same property.
    if (!trim(text).empty()) text += ';';
    text.append(property).append(":").append(value);
    style.set_value(text.c_str());
}

std::optional<double> parse_fraction(std::string_view value) {
    value = trim(value);
    const bool percent = !value.empty() && value.back() == '%';
    // "50%" becomes 50, then 0.5; a lone "%" leaves nothing and gives nullopt. The range is not
    // limited: "150%" gives 1.5.
    if (percent) value.remove_suffix(1);
    auto v = number_in<double>(value);
    if (v && percent) *v /= 100;
    return v;
}

}  // namespace platform::svg
