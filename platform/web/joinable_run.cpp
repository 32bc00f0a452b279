#include "platform/web/joinable_run.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/svg/leaf_document.h"
#include "platform/svg/text.h"

namespace platform::web {
namespace {

std::string_view local_name(std::string_view name) {
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// `value` with a prefix put after the '#' of every url(#id), quoted or not: `prefix_of(id)`'s;
// each id it names, prefixed, goes into `named`.
template <typename PrefixOf>
std::string prefixed_urls(std::string_view value, const PrefixOf& prefix_of,
                          std::unordered_set<std::string>& named) {
    std::string out;
    size_t from = 0;
    for (size_t at = value.find("url("); at != std::string_view::npos;
         at = value.find("url(", at + 4)) {
        const size_t hash = value.find_first_not_of(" \t\r\n'\"", at + 4);
        if (hash == std::string_view::npos || value[hash] != '#') continue;
        const size_t end = value.find_first_of(" \t\r\n'\")", hash + 1);
        const std::string_view id =
            value.substr(hash + 1, end == std::string_view::npos ? end : end - hash - 1);
        const std::string_view prefix = prefix_of(id);
        named.insert(std::string(prefix).append(id));
        out.append(value.substr(from, hash + 1 - from));
        out.append(prefix);
        from = hash + 1;
    }
    out.append(value.substr(from));
    return out;
}

// Attributes the browser draws nothing from: the editor's (`inkscape:label`) and the game's own
// (`data-tint`, `data-frame`), which the reader has read already.
bool draws_nothing(std::string_view attribute) {
    return attribute.starts_with("inkscape:") || attribute.starts_with("sodipodi:") ||
           attribute.starts_with("data-");
}

// A group that changes nothing about what it holds: its attributes draw nothing, its id (if any)
// nothing refers to, and it sits in a group or a viewport (inside a <switch> or a <clipPath> a
// group is not a plain container, so those stay).
bool plain_group(pugi::xml_node el, const std::unordered_set<std::string>& named) {
    if (local_name(el.name()) != "g") return false;
    const std::string_view parent = local_name(el.parent().name());
    if (parent != "g" && parent != "svg") return false;
    for (pugi::xml_attribute a : el.attributes()) {
        const std::string_view name = a.name();
        if (!draws_nothing(name) && (name != "id" || named.contains(a.value()))) return false;
    }
    return true;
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

bool refers(pugi::xml_attribute a) {
    const std::string_view value = a.value();
    return svg::is_href(a.name()) || value.find("url(") != std::string_view::npos;
}

// A definition every run of the package can share: a paint server, clip, mask or filter directly
// in a plain <defs> of the root, which refers to nothing and holds no other id, so that its copy
// in each run's document is the same text.
bool shareable(pugi::xml_node el) {
    static constexpr std::string_view kKinds[] = {"linearGradient", "radialGradient", "clipPath",
                                                  "pattern",        "mask",           "filter"};
    const pugi::xml_node defs = el.parent();
    if (std::find(std::begin(kKinds), std::end(kKinds), local_name(el.name())) ==
            std::end(kKinds) ||
        !el.attribute("id") || local_name(defs.name()) != "defs" || defs.first_attribute()) {
        return false;
    }
    std::vector<pugi::xml_node> stack{el};
    while (!stack.empty()) {
        pugi::xml_node n = stack.back();
        stack.pop_back();
        for (pugi::xml_attribute a : n.attributes()) {
            if (refers(a) || (n != el && std::string_view(a.name()) == "id")) return false;
        }
        for (pugi::xml_node c : n.children()) {
            if (c.type() == pugi::node_element) stack.push_back(c);
        }
    }
    return true;
}

// Whether the root gives its content nothing to inherit: a shared definition sits outside the
// run's root, so it must not matter.
bool bequeaths_nothing(pugi::xml_node root) {
    static constexpr std::string_view kPlain[] = {
        "width", "height", "viewBox", "preserveAspectRatio", "version", "id"};
    for (pugi::xml_attribute a : root.attributes()) {
        const std::string_view name = a.name();
        if (name != "xmlns" && !name.starts_with("xmlns:") && !draws_nothing(name) &&
            std::find(std::begin(kPlain), std::end(kPlain), name) == std::end(kPlain) &&
            name != "x" && name != "y") {
            return false;
        }
    }
    return true;
}

std::string node_text(pugi::xml_node node) {
    struct Writer : pugi::xml_writer {
        std::string text;
        void write(const void* data, size_t size) override {
            text.append(static_cast<const char*>(data), size);
        }
    } writer;
    node.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return std::move(writer.text);
}

}  // namespace

JoinableRun make_joinable(pugi::xml_document& doc, std::string_view prefix, double width,
                          double height, std::string_view shared_prefix) {
    pugi::xml_node root = doc.document_element();
    std::vector<pugi::xml_node> elements;
    // Nothing is changed before the document is known to be joinable: alone, it stays as it is.
    if (local_name(root.name()) != "svg" || holds_a_sheet(root, elements)) {
        return {svg::document_text(doc), false, {}};
    }
    // The definitions shared with the package's other runs, by their ids as they came: each id
    // must be met once in the document, so that every reference to it means that definition.
    std::unordered_map<std::string, int> ids;
    for (pugi::xml_node el : elements) {
        if (pugi::xml_attribute id = el.attribute("id")) ++ids[id.value()];
    }
    std::vector<pugi::xml_node> shared;
    std::unordered_set<std::string> shared_ids;
    if (!shared_prefix.empty() && bequeaths_nothing(root)) {
        for (pugi::xml_node el : elements) {
            if (el.parent().parent() == root && shareable(el) &&
                ids[el.attribute("id").value()] == 1) {
                shared.push_back(el);
                shared_ids.insert(el.attribute("id").value());
            }
        }
    }
    const auto prefix_of = [&](std::string_view id) {
        return shared_ids.contains(std::string(id)) ? shared_prefix : prefix;
    };
    std::unordered_set<std::string> named;  // the ids referred to, prefixed
    for (pugi::xml_node el : elements) {
        for (pugi::xml_attribute a : el.attributes()) {
            const std::string_view name = a.name(), value = a.value();
            if (name == "id") {
                a.set_value(std::string(prefix_of(value)).append(value).c_str());
            } else if (svg::is_href(name) && value.starts_with('#')) {
                std::string reference = "#";
                reference.append(prefix_of(value.substr(1))).append(value.substr(1));
                named.insert(reference.substr(1));
                a.set_value(reference.c_str());
            } else if (value.find("url(") != std::string_view::npos) {
                a.set_value(prefixed_urls(value, prefix_of, named).c_str());
            }
        }
    }
    // The browser builds a node and resolves its style for every element: a plain group's
    // children go to its parent instead, parents before their children (as `elements` holds them).
    for (pugi::xml_node el : elements) {
        if (el == root || !plain_group(el, named)) continue;
        pugi::xml_node parent = el.parent();
        while (pugi::xml_node child = el.first_child()) parent.insert_move_before(child, el);
        parent.remove_child(el);
    }
    root.remove_attribute("x");
    root.remove_attribute("y");
    for (const auto& [name, value] : {std::pair{"width", width}, std::pair{"height", height}}) {
        pugi::xml_attribute a = root.attribute(name);
        if (!a) a = root.append_attribute(name);
        a.set_value(number(value).c_str());
    }

    JoinableRun run;
    run.joinable = true;
    for (pugi::xml_node el : shared) {
        run.shared.push_back(node_text(el));
        pugi::xml_node defs = el.parent();
        defs.remove_child(el);
        if (!defs.find_child([](pugi::xml_node c) { return c.type() == pugi::node_element; })) {
            root.remove_child(defs);
        }
    }
    run.text = svg::document_text(doc);
    return run;
}

JoinableRun make_joinable(std::string_view document, std::string_view prefix, double width,
                          double height, std::string_view shared_prefix) {
    pugi::xml_document doc;
    if (!doc.load_buffer(document.data(), document.size(),
                         pugi::parse_default | pugi::parse_ws_pcdata) ||
        local_name(doc.document_element().name()) != "svg") {
        return {std::string(document), false, {}};
    }
    JoinableRun run = make_joinable(doc, prefix, width, height, shared_prefix);
    if (!run.joinable) run.text = document;  // unchanged, as it came
    return run;
}

}  // namespace platform::web
