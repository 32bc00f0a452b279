#pragma once
// Reading and editing an element's presentation properties, from its attributes and its style
// attribute alike (a style declaration wins over the attribute of the same name).

#include <pugixml.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "platform/svg/text.h"

namespace platform::svg {

// The element's own value of a property, trimmed, "!important" dropped; nullopt when unset.
std::optional<std::string_view> declared(pugi::xml_node el, std::string_view property);

// The value the element inherits for an inherited property: its own, or its nearest ancestor's.
// `fallback` when no element sets it.
std::string_view inherited(pugi::xml_node el, std::string_view property, std::string_view fallback);

// Removes the property from the attributes and the style attribute.
void remove_property(pugi::xml_node el, std::string_view property);

// Sets the property in the style attribute, so that it wins over attributes.
void set_style_property(pugi::xml_node el, std::string_view property, const std::string& value);

// A number or a percentage ("0.5", "50%"); nullopt otherwise.
std::optional<double> parse_fraction(std::string_view value);

}  // namespace platform::svg
