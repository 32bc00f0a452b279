#include "platform/web/joinable_run.h"

#include <pugixml.hpp>

#include <cstdio>
#include <vector>

#include "platform/svg/leaf_document.h"
#include "platform/svg/text.h"

namespace platform::web {
namespace {

std::string_view local_name(std::string_view name) {
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// `value` with the prefix put after the '#' of every url(#id), quoted or not.
std::string prefixed_urls(std::string_view value, std::string_view prefix) {
    std::string out;
    size_t from = 0;
    for (size_t at = value.find("url("); at != std::string_view::npos;
         at = value.find("url(", at + 4)) {
        const size_t hash = value.find_first_not_of(" \t\r\n'\"", at + 4);
        if (hash == std::string_view::npos || value[hash] != '#') continue;
        out.append(value.substr(from, hash + 1 - from));
        out.append(prefix);
        from = hash + 1;
    }
    out.append(value.substr(from));
    return out;
}

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// Whether the document holds a style sheet; `elements` gets its elements, until one is found.
bool holds_a_sheet(pugi::xml_node root, std::vector<pugi::xml_node>& elements) {
    std::vector<pugi::xml_node> stack{root};
    while (!stack.empty()) {
        pugi::xml_node el = stack.back();
        stack.pop_back();
        if (local_name(el.name()) == "style") return true;
        elements.push_back(el);
        for (pugi::xml_node c : el.children()) {
            if (c.type() == pugi::node_element) stack.push_back(c);
        }
    }
    return false;
}

}  // namespace

JoinableRun make_joinable(pugi::xml_document& doc, std::string_view prefix, double width,
                          double height) {
    pugi::xml_node root = doc.document_element();
    std::vector<pugi::xml_node> elements;
    // Nothing is changed before the document is known to be joinable: alone, it stays as it is.
    if (local_name(root.name()) != "svg" || holds_a_sheet(root, elements)) {
        return {svg::document_text(doc), false};
    }
    for (pugi::xml_node el : elements) {
        for (pugi::xml_attribute a : el.attributes()) {
            const std::string_view name = a.name(), value = a.value();
            if (name == "id") {
                a.set_value((std::string(prefix) + std::string(value)).c_str());
            } else if (svg::is_href(name) && value.starts_with('#')) {
                std::string reference = "#";
                reference.append(prefix).append(value.substr(1));
                a.set_value(reference.c_str());
            } else if (value.find("url(") != std::string_view::npos) {
                a.set_value(prefixed_urls(value, prefix).c_str());
            }
        }
    }
    root.remove_attribute("x");
    root.remove_attribute("y");
    for (const auto& [name, value] : {std::pair{"width", width}, std::pair{"height", height}}) {
        pugi::xml_attribute a = root.attribute(name);
        if (!a) a = root.append_attribute(name);
        a.set_value(number(value).c_str());
    }

    return {svg::document_text(doc), true};
}

JoinableRun make_joinable(std::string_view document, std::string_view prefix, double width,
                          double height) {
    pugi::xml_document doc;
    if (!doc.load_buffer(document.data(), document.size(),
                         pugi::parse_default | pugi::parse_ws_pcdata) ||
        local_name(doc.document_element().name()) != "svg") {
        return {std::string(document), false};
    }
    JoinableRun run = make_joinable(doc, prefix, width, height);
    if (!run.joinable) run.text = document;  // unchanged, as it came
    return run;
}

}  // namespace platform::web
