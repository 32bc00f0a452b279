#include "platform/svg/sanitise.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/svg/style.h"

namespace platform::svg {

namespace {

char lower(char c) {
    return char(std::tolower(static_cast<unsigned char>(c)));
}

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

bool is_href(std::string_view name) {
    return name == "href" || (name.size() > 5 && name.substr(name.size() - 5) == ":href");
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

bool is_local_reference(std::string_view ref) {
    ref = trim(ref);
    // Quotes come with url("...") forms.
    if (!ref.empty() && (ref.front() == '"' || ref.front() == '\'')) ref = trim(ref.substr(1));
    return (!ref.empty() && ref.front() == '#') || starts_with_nocase(ref, "data:");
}

std::string drop_external_urls(std::string_view text) {
    std::string out;
    size_t pos = 0;
    for (;;) {
        const size_t start = find_nocase(text, "url(", pos);
        if (start == std::string_view::npos) break;
        // The closing parenthesis, skipping any inside a quoted reference.
        size_t i = start + 4;
        char quote = 0;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == ')') {
                break;
            }
        }
        const size_t end = std::min(i + 1, text.size());
        out.append(text.substr(pos, start - pos));
        const std::string_view inner = text.substr(start + 4, i - (start + 4));
        if (is_local_reference(inner)) {
            out.append(text.substr(start, end - start));
        } else {
            out.append("none");
        }
        pos = end;
    }
    out.append(text.substr(pos));
    return out;
}

std::string drop_imports(std::string_view css) {
    std::string out;
    size_t pos = 0;
    for (;;) {
        const size_t start = find_nocase(css, "@import", pos);
        if (start == std::string_view::npos) break;
        out.append(css.substr(pos, start - pos));
        const size_t semicolon = css.find(';', start);
        pos = semicolon == std::string_view::npos ? css.size() : semicolon + 1;
    }
    out.append(css.substr(pos));
    return out;
}

void drop_external_references(pugi::xml_document& doc) {
    std::vector<pugi::xml_node> stack{doc.document_element()};
    while (!stack.empty()) {
        pugi::xml_node el = stack.back();
        stack.pop_back();
        for (pugi::xml_attribute attr = el.first_attribute(); attr;) {
            pugi::xml_attribute next = attr.next_attribute();
            const std::string_view name = attr.name();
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
    if (!display || !starts_with_nocase(*display, "none") || display->size() != 4) return false;
    remove_property(element, "display");
    return true;
}

}  // namespace platform::svg
