/*
 * Strips references that lead outside the document from a parsed SVG tree, and takes an element's
 * own display of none off it for a caller that wants to know of it. One walk over the elements
 * filters attributes and style sheets; both kinds of text go through the same search-and-replace
 * helper, which copies what lies between matches and lets a callback decide each match. Fragment
 * references (#id) and data: URIs stay. The tree is edited in place and nothing is shared between
 * calls.
 */
#include "platform/svg/sanitise.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/svg/style.h"
#include "platform/svg/text.h"

namespace platform::svg {

namespace {

char lower(char c) {
    // tolower is undefined for negative values, which the bytes of UTF-8 text are where char is
    // signed.
    return char(std::tolower(static_cast<unsigned char>(c)));
}

// Only `s` is lowered, so `prefix` must be given in lower case.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (lower(s[i]) != prefix[i]) return false;
    }
    return true;
}

size_t find_nocase(std::string_view s, std::string_view needle, size_t from) {
    for (size_t i = from; i + needle.size() <= s.size(); ++i) {
        if (starts_with_nocase(s.substr(i), needle)) return i;
    }
    return std::string_view::npos;
}

// `length` counts from the start of the match, must be above zero for the scan to advance, and may
// not pass the end of the text. `replacement` is only a view: it has to point into the text or at
// a literal.
struct Rewrite {
    size_t length;                 // how much of the text from the match on it replaces
    std::string_view replacement;  // what goes there instead
};

// Rewrites each match of `needle` (any case): `edit` sees the text from the match on.
template <typename Edit>
std::string rewrite_each(std::string_view text, std::string_view needle, Edit edit) {
    std::string out;
    size_t pos = 0;
    for (size_t start; (start = find_nocase(text, needle, pos)) != std::string_view::npos;) {
        out.append(text.substr(pos, start - pos));
        const Rewrite r = edit(text.substr(start));
        out.append(r.replacement);
        // The scan resumes after the replaced text, so a replacement is never searched again.
        pos = start + r.length;
    }
    out.append(text.substr(pos));
    return out;
}

// Applies `edit` to the text of a <style> element (plain and CDATA parts alike).
template <typename Edit>
void edit_style_sheet(pugi::xml_node style, Edit edit) {
    for (pugi::xml_node part : style.children()) {
        if (part.type() == pugi::node_pcdata || part.type() == pugi::node_cdata) {
            part.set_value(edit(part.value()).c_str());
        }
    }
}

}  // namespace

// Only the start decides, so a closing quote can stay on. An empty reference counts as not local.
bool is_local_reference(std::string_view ref) {
    ref = trim(ref);
    // Quotes come with url("...") forms.
    if (!ref.empty() && (ref.front() == '"' || ref.front() == '\'')) ref = trim(ref.substr(1));
    return (!ref.empty() && ref.front() == '#') || starts_with_nocase(ref, "data:");
}

std::string drop_external_urls(std::string_view text) {
    return rewrite_each(text, "url(", [](std::string_view rest) {
        // The closing parenthesis, skipping any inside a quoted reference.
        const size_t i = std::min(find_unquoted(rest, 4, ')'), rest.size());
        // In "url(a.png) red", i is 9 and length 10, which gives "none red"; "url(#g)" is kept as
        // it stands. Without a closing parenthesis the match runs to the end of the text.
        const size_t length = std::min(i + 1, rest.size());
        const bool local = is_local_reference(rest.substr(4, i - 4));
        return Rewrite{length, local ? rest.substr(0, length) : "none"};
    });
}

std::string drop_imports(std::string_view css) {
    return rewrite_each(css, "@import", [](std::string_view rest) {
        const size_t semicolon = rest.find(';');
        // An import with no semicolon takes the rest of the text with it.
        return Rewrite{semicolon == std::string_view::npos ? rest.size() : semicolon + 1, ""};
    });
}

void drop_external_references(pugi::xml_document& doc) {
    std::vector<pugi::xml_node> stack{doc.document_element()};
    while (!stack.empty()) {
        pugi::xml_node el = stack.back();
        stack.pop_back();
        for (pugi::xml_attribute attr = el.first_attribute(); attr;) {
            // Fetched first, since removing `attr` leaves nothing to step on from.
            pugi::xml_attribute next = attr.next_attribute();
            const std::string_view name = attr.name();
            // xml:base goes whatever its value, because it changes what the other references
            // resolve against.
            if (name == "xml:base" || (is_href(name) && !is_local_reference(attr.value()))) {
                el.remove_attribute(attr);
            } else if (find_nocase(attr.value(), "url(", 0) != std::string_view::npos) {
                attr.set_value(drop_external_urls(attr.value()).c_str());
            }
            attr = next;
        }
        if (std::strcmp(el.name(), "style") == 0 || std::strcmp(el.name(), "svg:style") == 0) {
            edit_style_sheet(
                el, [](std::string_view css) { return drop_external_urls(drop_imports(css)); });
        }
        for (pugi::xml_node child = el.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_element) stack.push_back(child);
        }
    }
}

bool take_display_none(pugi::xml_node element) {
    auto display = declared(element, "display");
    // Prefix and length together make this a whole-value match in any case: "None" passes, "none
    // !important" does not and stays on the element.
    if (!display || !starts_with_nocase(*display, "none") || display->size() != 4) return false;
    remove_property(element, "display");
    return true;
}

}  // namespace platform::svg
