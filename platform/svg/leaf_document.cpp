#include "platform/svg/leaf_document.h"

#include <string_view>
#include <unordered_set>

namespace platform::svg {

namespace {

std::string_view local_name_of(pugi::xml_node el) {
    std::string_view n = el.name();
    const size_t colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

bool is_href(std::string_view attribute) {
    return attribute == "href" || attribute.ends_with(":href");
}

// Every id that `text` refers to with url(#id), quoted or not.
void urls_in(std::string_view text, std::vector<std::string>& ids) {
    for (size_t at = text.find("url("); at != std::string_view::npos;
         at = text.find("url(", at + 4)) {
        size_t start = text.find_first_not_of(" \t\r\n'\"", at + 4);
        if (start == std::string_view::npos || text[start] != '#') continue;
        ++start;
        const size_t end = text.find_first_of(" \t\r\n'\")", start);
        if (end == std::string_view::npos) return;
        if (end > start) ids.emplace_back(text.substr(start, end - start));
    }
}

void references_of_element(pugi::xml_node el, std::vector<std::string>& ids) {
    for (pugi::xml_attribute attr : el.attributes()) {
        const std::string_view value = attr.value();
        if (is_href(attr.name())) {
            if (value.starts_with('#') && value.size() > 1) ids.emplace_back(value.substr(1));
        } else {
            urls_in(value, ids);
        }
    }
}

void references_below(pugi::xml_node top, std::vector<std::string>& ids) {
    std::vector<pugi::xml_node> stack{top};
    while (!stack.empty()) {
        pugi::xml_node n = stack.back();
        stack.pop_back();
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
            if (local_name_of(n.parent()) == "style") urls_in(n.value(), ids);
            continue;
        }
        if (n.type() != pugi::node_element) continue;
        references_of_element(n, ids);
        for (pugi::xml_node c = n.last_child(); c; c = c.previous_sibling()) stack.push_back(c);
    }
}

// Builds one leaf's document: copies of the chosen elements, each below attribute-only copies
// of its ancestors.
class Copier {
  public:
    explicit Copier(pugi::xml_node source_root) : source_root_(source_root) {
        copy_root_ = out_.append_child(source_root.name());
        for (pugi::xml_attribute a : source_root.attributes()) copy_root_.append_copy(a);
        shallow_[source_root.internal_object()] = copy_root_;
    }

    // Copies `el` with everything inside it; returns false when it was copied already.
    bool copy_whole(pugi::xml_node el) {
        for (pugi::xml_node n = el; n; n = n.parent()) {
            if (whole_.contains(n.internal_object())) return false;
        }
        if (shallow_.contains(el.internal_object())) return false;  // it holds the leaf itself
        chain_for(el.parent()).append_copy(el);
        whole_.insert(el.internal_object());
        return true;
    }

    std::string text() const {
        struct Writer : pugi::xml_writer {
            std::string text;
            void write(const void* data, size_t size) override {
                text.append(static_cast<const char*>(data), size);
            }
        } writer;
        out_.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
        return std::move(writer.text);
    }

  private:
    pugi::xml_node chain_for(pugi::xml_node el) {
        if (auto it = shallow_.find(el.internal_object()); it != shallow_.end()) return it->second;
        pugi::xml_node copy = chain_for(el.parent()).append_child(el.name());
        for (pugi::xml_attribute a : el.attributes()) copy.append_copy(a);
        shallow_[el.internal_object()] = copy;
        return copy;
    }

    pugi::xml_node source_root_;
    pugi::xml_document out_;
    pugi::xml_node copy_root_;
    std::unordered_map<const void*, pugi::xml_node> shallow_;
    std::unordered_set<const void*> whole_;
};

}  // namespace

LeafDocuments::LeafDocuments(const pugi::xml_document& doc) : root_(doc.document_element()) {
    std::vector<pugi::xml_node> stack{root_};
    while (!stack.empty()) {
        pugi::xml_node n = stack.back();
        stack.pop_back();
        if (pugi::xml_attribute id = n.attribute("id")) by_id_.try_emplace(id.value(), n);
        if (local_name_of(n) == "style") style_sheets_.push_back(n);
        for (pugi::xml_node c = n.last_child(); c; c = c.previous_sibling()) {
            if (c.type() == pugi::node_element) stack.push_back(c);
        }
    }
}

std::string LeafDocuments::text_for(pugi::xml_node leaf) const {
    Copier copier(root_);
    std::vector<std::string> wanted;
    for (pugi::xml_node a = leaf.parent(); a && a != root_; a = a.parent()) {
        references_of_element(a, wanted);
    }
    references_of_element(root_, wanted);
    copier.copy_whole(leaf);
    references_below(leaf, wanted);
    for (pugi::xml_node sheet : style_sheets_) {
        if (copier.copy_whole(sheet)) references_below(sheet, wanted);
    }
    while (!wanted.empty()) {
        const std::string id = std::move(wanted.back());
        wanted.pop_back();
        const auto it = by_id_.find(id);
        if (it != by_id_.end() && copier.copy_whole(it->second)) {
            references_below(it->second, wanted);
        }
    }
    return copier.text();
}

}  // namespace platform::svg
