/*
 * Cuts a large SVG document down to what one leaf needs. The constructor walks the source once,
 * indexing elements by id and working out through reach_of which names each style sheet can match.
 * copy_for then gives the leaf to a Copier and follows references through a work list until no new
 * element turns up, adding sheets as the names gathered call for them. The index and the Copier
 * both hold on to source nodes, so a change to the source would leave them stale. Calls share only
 * the index, which copy_for reads and does not alter.
 */
#include "platform/svg/leaf_document.h"

#include <cctype>
#include <string_view>
#include <unordered_set>

#include "platform/svg/text.h"

namespace platform::svg {

namespace {

// Drops a namespace prefix, so that svg:style is recognised as style.
std::string_view local_name_of(pugi::xml_node el) {
    std::string_view n = el.name();
    const size_t colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Every id that `text` refers to with url(#id), quoted or not.
void urls_in(std::string_view text, std::vector<std::string>& ids) {
    for (size_t at = text.find("url("); at != std::string_view::npos;
         at = text.find("url(", at + 4)) {
        // Skipping blanks and quotes should land on the '#': url( '#a' ) yields a. Anything else
        // there is no plain reference into this document and is passed over.
        size_t start = text.find_first_not_of(" \t\r\n'\"", at + 4);
        if (start == std::string_view::npos || text[start] != '#') continue;
        ++start;
        const size_t end = text.find_first_of(" \t\r\n'\")", start);
        // Nothing in the rest of the text can end an id, so no later url( could be complete
        // either.
        if (end == std::string_view::npos) return;
        if (end > start) ids.emplace_back(text.substr(start, end - start));
    }
}

// Looks at every attribute rather than a list of known ones, since fill, clip-path, filter and
// style can all hold url(#id). The '#' is cut off because by_id_ is keyed by the bare id.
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

// Text counts only directly inside a style element, where url(#id) is CSS; in a text element the
// same characters are just words to draw.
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

// The names a style sheet can match on an element: ".class" for each class, "#id".
void names_of(pugi::xml_node el, std::unordered_set<std::string>& names) {
    // The leading '#' or '.' keeps an id and a class of the same spelling apart, and is the form
    // reach_of stores, so the two sets can be compared directly.
    if (pugi::xml_attribute id = el.attribute("id")) names.insert("#" + std::string(id.value()));
    for (std::string_view name : split_list(el.attribute("class").value())) {
        names.insert("." + std::string(name));
    }
}

// Builds one leaf's document: copies of the chosen elements, each below attribute-only copies
// of its ancestors. The names copied are gathered only for a document with style sheets, the
// only ones that ask (a string for every element copied, a tenth of a run's copying).
class Copier {
  public:
    // The root's copy is entered in shallow_ at once, because that is where chain_for stops
    // climbing. Every element passed in must therefore belong to source_root's tree.
    Copier(pugi::xml_node source_root, pugi::xml_document& out, bool gather_names)
        : source_root_(source_root), out_(out), gather_names_(gather_names) {
        copy_root_ = out_.append_child(source_root.name());
        for (pugi::xml_attribute a : source_root.attributes()) copy_root_.append_copy(a);
        shallow_[source_root.internal_object()] = copy_root_;
        add_names(source_root);
    }

    // Copies `el` with everything inside it; returns false when it was copied already.
    bool copy_whole(pugi::xml_node el) {
        // The false returned here is also what ends reference cycles: callers follow the
        // references of an element only when it was newly copied.
        if (holds(el)) return false;
        chain_for(el.parent()).append_copy(el);
        whole_.insert(el.internal_object());
        if (!gather_names_) return true;
        // append_copy brings the descendants along without visiting them here, so their names are
        // gathered in a separate walk over the source.
        std::vector<pugi::xml_node> stack{el};
        while (!stack.empty()) {
            pugi::xml_node n = stack.back();
            stack.pop_back();
            names_of(n, names_);
            for (pugi::xml_node c : n.children()) {
                if (c.type() == pugi::node_element) stack.push_back(c);
            }
        }
        return true;
    }

    // Whether `el` is in the copy already, whole or as the chain holding the leaf.
    bool holds(pugi::xml_node el) const {
        // Only the top of a subtree copied whole is entered in whole_, so an element deeper inside
        // is found by climbing its parents.
        for (pugi::xml_node n = el; n; n = n.parent()) {
            if (whole_.contains(n.internal_object())) return true;
        }
        return shallow_.contains(el.internal_object());
    }

    // Whether an element copied so far carries one of `names`.
    bool names_any(const std::unordered_set<std::string>& names) const {
        // One shared name is enough, so the smaller set is walked and the larger one probed: one
        // name against a thousand costs one lookup.
        const auto& fewer = names.size() < names_.size() ? names : names_;
        const auto& more = names.size() < names_.size() ? names_ : names;
        for (const std::string& n : fewer) {
            if (more.contains(n)) return true;
        }
        return false;
    }

  private:
    pugi::xml_node chain_for(pugi::xml_node el) {
        if (auto it = shallow_.find(el.internal_object()); it != shallow_.end()) return it->second;
        // The recursion creates missing ancestors from the top down, and shallow_ lets later
        // elements reuse them: two gradients from one defs end up under one copied defs, not two.
        pugi::xml_node copy = chain_for(el.parent()).append_child(el.name());
        for (pugi::xml_attribute a : el.attributes()) copy.append_copy(a);
        shallow_[el.internal_object()] = copy;
        add_names(el);
        return copy;
    }
    void add_names(pugi::xml_node el) {
        if (gather_names_) names_of(el, names_);
    }

    pugi::xml_node source_root_;
    pugi::xml_document& out_;
    pugi::xml_node copy_root_;
    bool gather_names_;
    std::unordered_map<const void*, pugi::xml_node> shallow_;
    std::unordered_set<const void*> whole_;
    std::unordered_set<std::string> names_;
};

// A sheet's CSS may be split over several text and CDATA nodes; they are joined so that a rule
// crossing a boundary is read as one.
std::string sheet_text(pugi::xml_node sheet) {
    std::string css;
    for (pugi::xml_node part : sheet.children()) {
        if (part.type() == pugi::node_pcdata || part.type() == pugi::node_cdata)
            css += part.value();
    }
    return css;
}

}  // namespace

// Leans towards `everywhere`: a sheet copied without need costs some parsing, while one wrongly
// left out would change the drawing.
LeafDocuments::SheetReach LeafDocuments::reach_of(std::string_view css) {
    SheetReach reach;
    std::string text;  // without comments
    for (size_t pos = 0; pos < css.size();) {
        const size_t open = css.find("/*", pos);
        text.append(css.substr(pos, open == std::string_view::npos ? open : open - pos));
        if (open == std::string_view::npos) break;
        const size_t close = css.find("*/", open + 2);
        // A comment that is never closed swallows the rest of the sheet, as in CSS.
        pos = close == std::string_view::npos ? css.size() : close + 2;
    }
    auto everywhere = [&] {
        reach.everywhere = true;
        reach.names.clear();
        return reach;
    };
    constexpr std::string_view kSpaces = " \t\r\n";
    for (size_t pos = text.find_first_not_of(kSpaces); pos != std::string::npos;
         pos = text.find_first_not_of(kSpaces, pos)) {
        // At-rules (@media, @font-face) and anything unusual count as matching everything.
        const size_t brace = text.find('{', pos);
        if (text[pos] == '@' || brace == std::string::npos) return everywhere();
        const std::string_view selectors = std::string_view(text).substr(pos, brace - pos);
        for (size_t from = 0; from <= selectors.size();) {
            size_t comma = selectors.find(',', from);
            if (comma == std::string_view::npos) comma = selectors.size();
            const std::string_view one = trim(selectors.substr(from, comma - from));
            // The last part of a selector decides which element it matches, so only that is kept:
            // `g.doll > .hair, #hat` gives .hair and #hat, and .doll is dropped.
            const size_t cut = one.find_last_of(" \t\r\n>+~");
            const std::string_view subject =
                cut == std::string_view::npos ? one : one.substr(cut + 1);
            // A subject like `path` has no class or id to look for, and one with :not(...), an
            // attribute test, an escape or * is not reduced to names. An empty selector, as after
            // a stray comma, ends up here too.
            if (subject.find_first_of(".#") == std::string_view::npos ||
                subject.find_first_of("[(\\*") != std::string_view::npos) {
                return everywhere();
            }
            // A subject such as path.a.b gives both .a and .b. Either one alone later brings the
            // sheet in, which may be more than the rule needs but never less.
            for (size_t at = subject.find_first_of(".#"); at != std::string_view::npos;
                 at = subject.find_first_of(".#", at + 1)) {
                size_t end = at + 1;
                while (end < subject.size() &&
                       (std::isalnum(static_cast<unsigned char>(subject[end])) ||
                        subject[end] == '-' || subject[end] == '_')) {
                    ++end;
                }
                reach.names.emplace(subject.substr(at, end - at));
            }
            from = comma + 1;
        }
        // Past the rule's block.
        const size_t close = text.find('}', brace);
        // The last block is not closed, so no further rule can follow and the names found so far
        // stand.
        if (close == std::string::npos) break;
        pos = close + 1;
    }
    return reach;
}

std::string document_text(const pugi::xml_document& doc) {
    struct Writer : pugi::xml_writer {
        std::string text;
        void write(const void* data, size_t size) override {
            text.append(static_cast<const char*>(data), size);
        }
    } writer;
    // Raw format adds no indentation or line breaks, which could otherwise show up as white space
    // inside text elements.
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    // A member of a local object is not moved on return by itself; without the move the whole text
    // would be copied.
    return std::move(writer.text);
}

LeafDocuments::LeafDocuments(const pugi::xml_document& doc) : root_(doc.document_element()) {
    std::vector<pugi::xml_node> stack{root_};
    while (!stack.empty()) {
        pugi::xml_node n = stack.back();
        stack.pop_back();
        // try_emplace leaves an existing entry alone, so of several elements with the same id the
        // one visited first wins.
        if (pugi::xml_attribute id = n.attribute("id")) by_id_.try_emplace(id.value(), n);
        if (local_name_of(n) == "style") {
            const std::string css = sheet_text(n);
            style_sheets_.push_back({n, reach_of(css), css.size()});
        }
        // Children are pushed last to first and so come off the stack in document order. Both the
        // choice among duplicate ids and the order of style_sheets_ depend on this.
        for (pugi::xml_node c = n.last_child(); c; c = c.previous_sibling()) {
            if (c.type() == pugi::node_element) stack.push_back(c);
        }
    }
}

std::string LeafDocuments::text_for(pugi::xml_node leaf, size_t* sheet_bytes) const {
    pugi::xml_document out;
    copy_for(leaf, out, sheet_bytes);
    return document_text(out);
}

void LeafDocuments::copy_for(pugi::xml_node leaf, pugi::xml_document& out,
                             size_t* sheet_bytes) const {
    Copier copier(root_, out, !style_sheets_.empty());
    std::vector<std::string> wanted;
    auto copy_wanted = [&] {
        while (!wanted.empty()) {
            const std::string id = std::move(wanted.back());
            wanted.pop_back();
            const auto it = by_id_.find(id);
            // Ids that name no element are dropped. The list grows while it is being emptied,
            // which is how a gradient that refers to another gradient brings both in.
            if (it != by_id_.end() && copier.copy_whole(it->second)) {
                references_below(it->second, wanted);
            }
        }
    };
    // A clip path, mask or inherited fill on an ancestor affects the leaf too, so the ancestors'
    // own references are wanted even though their other children are not.
    for (pugi::xml_node a = leaf.parent(); a && a != root_; a = a.parent()) {
        references_of_element(a, wanted);
    }
    references_of_element(root_, wanted);
    copier.copy_whole(leaf);
    references_below(leaf, wanted);
    copy_wanted();
    // The sheets that apply, and what they refer to, until nothing more is needed; the sheets
    // themselves are copied last, in the document's order, which is their cascade's order.
    std::vector<bool> needed(style_sheets_.size(), false);
    // Taking one sheet can make an earlier one apply: if the second sheet refers to #g, and #g has
    // class a, a first sheet for .a is needed only now. Hence the repeated rounds, which end
    // because each sheet is taken at most once.
    for (bool more = true; more;) {
        more = false;
        for (size_t i = 0; i < style_sheets_.size(); ++i) {
            const Sheet& sheet = style_sheets_[i];
            // A sheet inside a subtree copied whole is already present, and its references were
            // followed along with that subtree's.
            if (needed[i] || copier.holds(sheet.element)) continue;
            if (!sheet.reach.everywhere && !copier.names_any(sheet.reach.names)) continue;
            needed[i] = more = true;
            references_below(sheet.element, wanted);
            copy_wanted();
        }
    }
    for (size_t i = 0; i < style_sheets_.size(); ++i) {
        if (!needed[i]) continue;
        copier.copy_whole(style_sheets_[i].element);
        if (sheet_bytes) *sheet_bytes += style_sheets_[i].bytes;
    }
}

}  // namespace platform::svg
