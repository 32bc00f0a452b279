#pragma once
// Preparing the copy of a package that librsvg reads: nothing in it may point outside the document.

#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace platform::svg {

// "#id" and "data:" references stay inside the document; everything else (files, URLs) does not.
bool is_local_reference(std::string_view ref);

// Replaces every url(...) that is not local with "none".
std::string drop_external_urls(std::string_view text);

// Removes CSS @import rules.
std::string drop_imports(std::string_view css);

// Takes every external reference out of the document, in place: hrefs that are not local,
// url(...) values in attributes and style sheets, xml:base and @import rules.
void drop_external_references(pugi::xml_document& doc);

// Whether the element is hidden by display="none" or style="display:none"; either is removed.
bool take_display_none(pugi::xml_node element);

}  // namespace platform::svg
