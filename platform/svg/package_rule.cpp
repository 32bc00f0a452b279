/*
 * Walks a parsed document from its root and returns the first breach found as one line of text, or
 * an empty string. Checker visits the elements in document order, refusing what the tables don't
 * list and adding up bytes, pixels and counts, while it gathers style sheet texts and ids. The
 * sheets are checked next, and References last weighs what the ids pull in. That order matters:
 * the later steps work on input whose size the walk has already bounded. Sheets and ids are held
 * as views into the document, so it must stay unchanged during the call.
 */
#include "platform/svg/package_rule.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/svg/rule_table.h"
#include "platform/svg/style_rule.h"
#include "platform/svg/text.h"

namespace platform::svg {

namespace {

using L = RuleLimits;
using R = ReferenceLimits;

// Cuts at the first colon, so `svg:rect` and `rect` meet the same table row. The result is a view
// into the argument and lives no longer than it.
std::string_view local_name(std::string_view name) {
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string element(std::string_view name) {
    return "<" + std::string(local_name(name)) + ">";
}

// Finds the row by exact, case-sensitive name, or returns null. The pointer must lead into
// kElements itself, not to a copy, because check_element subtracts the table's start from it to
// get an index.
const AllowedElement* allowed_row(std::string_view name) {
    for (const AllowedElement& row : kElements) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

// Only `text` is lowered, so `needle` must be given in lower case. An empty needle matches any
// text, which image_breach has to allow for.
bool contains_nocase(std::string_view text, std::string_view needle) {
    for (size_t i = 0; i + needle.size() <= text.size(); ++i) {
        size_t j = 0;
        while (j < needle.size() &&
               std::tolower(static_cast<unsigned char>(text[i + j])) == needle[j]) {
            ++j;
        }
        if (j == needle.size()) return true;
    }
    return false;
}

// Calls `each` with what every url(...) in the text names, quotes and spaces trimmed.
template <typename Each>
void for_each_url(std::string_view text, Each each) {
    for (size_t at = text.find("url("); at != std::string_view::npos;
         at = text.find("url(", at + 4)) {
        // An unclosed url( takes the rest of the text instead of being passed over, so its
        // reference is still seen. As an example, `url( '#a' )` reaches `each` as `#a`.
        const size_t close = text.find(')', at + 4);
        std::string_view inside = text.substr(
            at + 4, close == std::string_view::npos ? std::string_view::npos : close - at - 4);
        inside = trim(inside);
        // The two quotes are removed independently, so a reference with only one of them, or with
        // two different ones, still loses what it has.
        if (!inside.empty() && (inside.front() == '\'' || inside.front() == '"')) {
            inside.remove_prefix(1);
        }
        if (!inside.empty() && (inside.back() == '\'' || inside.back() == '"')) {
            inside.remove_suffix(1);
        }
        each(trim(inside));
    }
}

// True when some url(...) in the text names a data: document (art that would escape the rule).
bool has_data_url(std::string_view text) {
    bool found = false;
    for_each_url(text, [&](std::string_view ref) {
        // With the text cut to five bytes, containing "data:" can only mean starting with it, so
        // `#data:x` doesn't count.
        found = found || contains_nocase(ref.substr(0, 5), "data:");
    });
    return found;
}

bool editor_attribute(std::string_view name) {
    for (std::string_view prefix : split_list(kEditorPrefixes)) {
        if (name.starts_with(prefix)) return true;
    }
    return false;
}

bool attribute_allowed(const AllowedElement& row, std::string_view name,
                       std::string_view label_attribute) {
    // A prefixed name gains nothing from the row's own list except through is_href: `foo:width`
    // isn't let in because `width` is listed. The row lists plain `href`, which covers each
    // spelling is_href accepts.
    return name == label_attribute || editor_attribute(name) || name == "xmlns" ||
           name.starts_with("xmlns:") || name.starts_with("data-") || listed(kShared, name) ||
           listed(kProperties, name) || (is_href(name) && listed(row.attributes, "href")) ||
           (name.find(':') == std::string_view::npos && listed(row.attributes, name));
}

// An <image>'s inline picture: base64 PNG or JPEG, its declared size within the budget.
std::string image_breach(std::string_view href, int64_t& package_pixels) {
    // Trimming comes first, since leading spaces would otherwise push "data:" out of the five
    // bytes tested next.
    href = trim(href);
    if (!contains_nocase(href.substr(0, 5), "data:")) return {};  // dropped before drawing
    const size_t comma = href.find(',');
    const std::string_view head = href.substr(0, comma);
    std::string bytes;
    int64_t w = 0, h = 0;
    // Indexed by ImageKind, so the order must follow that enum. The entry for `none` is empty and
    // would match any head, which is why `none` is tested before the lookup.
    const std::string_view kinds[] = {"", "image/png", "image/jpeg"};
    ImageKind kind = ImageKind::none;
    if (comma != std::string_view::npos && contains_nocase(head, ";base64") &&
        decode_base64(href.substr(comma + 1), bytes)) {
        kind = declared_image_size(bytes, w, h);
    }
    // The decoder is chosen by the type the reference names, so it must be the bytes' own.
    if (kind == ImageKind::none || !contains_nocase(head, kinds[int(kind)])) {
        return "<image>: an inline image must be a base64 PNG or JPEG";
    }
    const std::string size = std::to_string(w) + " x " + std::to_string(h) + " pixels";
    // Each side first: a header can declare 2^32 - 1 by 2^32 - 1, past what 64 bits hold.
    if (w > L::kImagePixels || h > L::kImagePixels || w * h > L::kImagePixels) {
        return "<image> of " + size + ": the limit is " + std::to_string(L::kImagePixels) +
               " pixels";
    }
    // The total runs over the whole document through the caller's counter. Four images of 2^22
    // pixels reach 2^24 exactly and pass; one more of any size is refused.
    package_pixels += w * h;
    if (package_pixels > L::kPackageImagePixels) {
        return "<image> of " + size + ": inline images over " +
               std::to_string(L::kPackageImagePixels) + " pixels in all";
    }
    return {};
}

// How much drawing an element's references bring in: every element a use, clip path, mask or
// gradient draws or lends, as often as it is referred to, and how deep such references nest.
class References {
  public:
    // `written` is the number of elements in the document, the base from which check() measures
    // what references add.
    References(std::unordered_map<std::string_view, pugi::xml_node> ids, size_t written)
        : ids_(std::move(ids)), written_(written) {}

    std::string check(pugi::xml_node root) {
        Weight w;
        if (std::string why = weigh(root, 0, w); !why.empty()) return why;
        // The root's weight holds each written element once plus each referred subtree again per
        // reference. In a document of 10 elements where a group of 3 is used twice, drawn is 10 +
        // 3 + 3 = 16, so 6 were brought in.
        if (w.drawn > written_ + R::kBroughtIn) {
            return "references bring in more than " + std::to_string(R::kBroughtIn) +
                   " elements beyond those written, counting each every time it is used";
        }
        if (w.masks > R::kMaskDraws) {
            return "more than " + std::to_string(R::kMaskDraws) +
                   " masks drawn, counting each every time it is used";
        }
        return {};
    }

  private:
    struct Weight {
        // Elements drawn, this one included; a target counts again for each reference to it.
        size_t drawn = 0;
        int depth = 0;     // references followed from here, at most
        size_t masks = 0;  // masks drawn, each a pass over a scratch surface
    };

    // The elements `el` itself refers to.
    std::vector<pugi::xml_node> targets(pugi::xml_node el) {
        std::vector<pugi::xml_node> out;
        auto add = [&](std::string_view ref) {
            if (!ref.starts_with('#')) return;  // not local: dropped before drawing
            // An id that no element has is passed over without an error. The same target may be
            // listed twice, as when fill and stroke both name one gradient, and is then counted
            // twice.
            const auto it = ids_.find(ref.substr(1));
            if (it != ids_.end()) out.push_back(it->second);
        };
        const AllowedElement* row = allowed_row(local_name(el.name()));
        for (pugi::xml_attribute attr : el.attributes()) {
            const std::string_view name = attr.name(), value = attr.value();
            if (is_href(name)) {
                // An href counts only for elements whose row says it is followed; on others it
                // adds no weight.
                if (row && row->reach == Reach::href) add(trim(value));
                continue;
            }
            for_each_url(value, add);
        }
        return out;
    }

    // Post-order over the subtree of `top`, each element once; a reference not weighed yet is
    // weighed first, `level` references down.
    std::string weigh(pugi::xml_node top, int level, Weight& result) {
        struct Open {
            pugi::xml_node el;
            pugi::xml_node next_child;
            Weight w;
        };
        // Nested elements use this explicit stack and only references recurse, so the call depth
        // is bounded by R::kDepth and not by how deep the elements nest.
        std::vector<Open> stack;
        auto open = [&](pugi::xml_node el) {
            open_.insert(el.internal_object());
            stack.push_back({el, el.first_child(), {1, 0, 0}});
        };
        open(top);
        while (!stack.empty()) {
            Open& at = stack.back();
            if (at.next_child) {
                pugi::xml_node c = at.next_child;
                // Must move on before open(c): the push may reallocate the stack and leave `at`
                // dangling. For the same reason the loop starts again from stack.back().
                at.next_child = c.next_sibling();
                if (c.type() != pugi::node_element) continue;
                // An earlier reference may already have led to this child. Its stored weight is
                // added as a plain child's, without walking it again.
                if (auto it = done_.find(c.internal_object()); it != done_.end()) {
                    add(at.w, it->second, false);
                } else {
                    open(c);
                }
                continue;
            }
            for (pugi::xml_node target : targets(at.el)) {
                Weight t;
                if (auto it = done_.find(target.internal_object()); it != done_.end()) {
                    // Reusing the stored weight keeps the work in step with the elements written,
                    // even when nested uses multiply the elements drawn.
                    t = it->second;
                } else if (open_.count(target.internal_object())) {
                    // Still open means its weight depends on this one. open_ is shared with the
                    // nested calls, so a loop through several references is caught too: a uses b,
                    // and b uses a.
                    return element(at.el.name()) + ": a reference that leads back to itself";
                } else if (level + 1 > R::kDepth) {
                    return depth_breach(at.el);
                } else if (std::string why = weigh(target, level + 1, t); !why.empty()) {
                    return why;
                }
                // The test on `level` stops the recursion, but a target taken from done_ never
                // recursed. Its own stored depth has to be tested here.
                if (t.depth + 1 > R::kDepth) return depth_breach(at.el);
                // A mask is drawn for every element that names it, with the masks inside it.
                if (local_name(target.name()) == "mask") ++t.masks;
                add(at.w, t, true);
            }
            // Copied because `at` refers into the stack and is gone after the pop.
            const Open finished = at;
            stack.pop_back();
            open_.erase(finished.el.internal_object());
            done_[finished.el.internal_object()] = finished.w;
            if (stack.empty()) {
                result = finished.w;
            } else {
                add(stack.back().w, finished.w, false);
            }
        }
        return {};
    }

    static void add(Weight& to, const Weight& part, bool referred) {
        // Sums stop just past their limit, so weights multiplied through nested references can't
        // wrap round. The cap on drawn stays above the limit in check(), because written_ is at
        // most L::kElements by then.
        to.drawn = std::min(to.drawn + part.drawn, L::kElements + R::kBroughtIn + 1);
        to.masks = std::min(to.masks + part.masks, R::kMaskDraws + 1);
        // A reference adds a level, while a child passes its depth up unchanged: a group holding a
        // use of a plain shape has depth 1, like the use itself.
        to.depth = std::max(to.depth, part.depth + (referred ? 1 : 0));
    }

    static std::string depth_breach(pugi::xml_node el) {
        return element(el.name()) + ": references nested deeper than " + std::to_string(R::kDepth) +
               " levels (a use, clip path, mask or gradient naming " + "one that names another...)";
    }

    std::unordered_map<std::string_view, pugi::xml_node> ids_;
    size_t written_;
    // Final weights by pugixml's node pointer, kept across the nested calls of weigh().
    std::unordered_map<const void*, Weight> done_;
    std::unordered_set<const void*> open_;
};

// Holds the running totals for one document. check() moves the ids out at its end, so each
// document needs a new Checker.
class Checker {
  public:
    explicit Checker(std::string_view label_attribute) : label_attribute_(label_attribute) {}

    std::string check(pugi::xml_node root) {
        std::vector<Place> stack{{root, 0, 0}};
        size_t elements = 0;
        while (!stack.empty()) {
            const Place at = stack.back();
            stack.pop_back();
            // The root is at depth 0, so 256 levels pass (0 to 255) and the next is refused.
            if (at.depth >= L::kDepth) {
                return "elements nested deeper than " + std::to_string(L::kDepth) + " levels";
            }
            if (++elements > L::kElements) {
                return "more than " + std::to_string(L::kElements) + " elements";
            }
            size_t path = at.path_bytes;
            if (std::string why = check_element(at.el, path); !why.empty()) return why;
            // Pushed last to first, so the first child is popped first and elements are visited in
            // document order. The first breach reported and the element kept for a repeated id
            // both depend on this.
            for (pugi::xml_node c = at.el.last_child(); c; c = c.previous_sibling()) {
                // Each child gets its own copy of `path`, so one sibling's label never lengthens
                // another's path.
                if (c.type() == pugi::node_element) stack.push_back({c, at.depth + 1, path});
            }
        }
        size_t selectors = 0;
        for (std::string_view sheet : sheets_) {
            if (std::string why = sheet_breach(sheet, selectors); !why.empty()) return why;
        }
        return References(std::move(ids_), elements).check(root);
    }

  private:
    struct Place {
        pugi::xml_node el;
        int depth;
        size_t path_bytes;  // of the labels above, joined
    };

    // `path` comes in as the bytes of the labels above and leaves with this element's own.
    std::string check_element(pugi::xml_node el, size_t& path) {
        const std::string_view name = local_name(el.name());
        const AllowedElement* row = allowed_row(name);
        if (!row)
            return element(el.name()) + " is not allowed: the game's art uses no such element";
        // The row's position in the table is also its counter's. A row whose `most` is 0 has no
        // limit of its own and isn't counted.
        size_t& count = counts_[size_t(row - kElements.data())];
        if (row->most > 0 && ++count > row->most) {
            return "more than " + std::to_string(row->most) + " " + element(name) + " elements";
        }
        if (name == "style") {
            for (pugi::xml_node part : el.children()) {
                // The total covers all style elements so far, and it is tested before the texts
                // are searched or parsed.
                style_bytes_ += std::string_view(part.value()).size();
                sheets_.push_back(part.value());
            }
            if (style_bytes_ > L::kStyleSheetBytes) {
                return "<style>: style sheets of " + std::to_string(style_bytes_) +
                       " bytes or more: the limit is " + std::to_string(L::kStyleSheetBytes);
            }
            for (pugi::xml_node part : el.children()) {
                if (has_data_url(part.value())) return "<style>: url(data:...) is not allowed";
            }
        }
        if (name == "text" || name == "tspan") {
            // Only direct text is added here. A tspan inside a text is visited as an element of
            // its own, so its text is counted once.
            for (pugi::xml_node part : el.children()) {
                if (part.type() == pugi::node_pcdata || part.type() == pugi::node_cdata) {
                    text_bytes_ += std::string_view(part.value()).size();
                }
            }
            if (text_bytes_ > TextLimits::kBytes) {
                return element(el.name()) + ": text of " + std::to_string(text_bytes_) +
                       " bytes or more: the limit is " + std::to_string(TextLimits::kBytes);
            }
        }
        for (pugi::xml_attribute attr : el.attributes()) {
            if (std::string why = attribute_breach(el, *row, attr); !why.empty()) return why;
        }
        if (pugi::xml_attribute label = el.attribute(label_attribute_.c_str())) {
            const std::string_view text = label.value();
            if (text.size() > L::kLabelBytes) {
                return element(el.name()) + ": a label of " + std::to_string(text.size()) +
                       " bytes " + quoted(text) + ": the limit is " +
                       std::to_string(L::kLabelBytes);
            }
            // The extra byte is the joining slash: `room` gives 4, and `door` below it 4 + 1 + 4 =
            // 9. An element with an empty label or none passes on the path it was given.
            if (!text.empty()) path += (path ? 1 : 0) + text.size();
            if (path > L::kPathBytes) {
                return element(el.name()) + " " + quoted(text) + ": a node path of " +
                       std::to_string(path) + " bytes: the limit is " +
                       std::to_string(L::kPathBytes);
            }
        }
        return {};
    }

    std::string attribute_breach(pugi::xml_node el, const AllowedElement& row,
                                 pugi::xml_attribute attr) {
        const std::string_view name = attr.name(), value = attr.value();
        if (is_href(name)) {
            if (row.name == "image") {
                // The pixels are added to the package's total here, once for each href attribute
                // the image carries.
                if (std::string why = image_breach(value, image_pixels_); !why.empty()) return why;
            } else if (contains_nocase(trim(value).substr(0, 5), "data:")) {
                return element(el.name()) + ": a data: reference is not allowed here";
            }
        } else if (has_data_url(value)) {
            return element(el.name()) + " " + std::string(name) + ": url(data:...) is not allowed";
        }
        if (!attribute_allowed(row, name, label_attribute_)) {
            return element(el.name()) + ": the attribute " + quoted(name) + " is not allowed";
        }
        // A path of a million segments takes librsvg many seconds, however small it is drawn.
        if (value.size() > L::kValueBytes && !(row.name == "image" && is_href(name))) {
            return element(el.name()) + " " + std::string(name) + " of " +
                   std::to_string(value.size()) + " bytes: the limit is " +
                   std::to_string(L::kValueBytes);
        }
        if (name == "style") {
            return declarations_breach(value, element(el.name()) + " style", false);
        }
        // emplace keeps the first element when an id is repeated. Empty ids are left out, so a
        // bare `#` leads nowhere.
        if (name == "id" && !value.empty()) ids_.emplace(value, el);
        return {};
    }

    // An owned string, because pugixml's attribute lookup needs a terminated name and a
    // string_view doesn't promise one.
    std::string label_attribute_;
    std::array<size_t, kElements.size()> counts_{};
    std::vector<std::string_view> sheets_;
    std::unordered_map<std::string_view, pugi::xml_node> ids_;
    size_t style_bytes_ = 0, text_bytes_ = 0;
    int64_t image_pixels_ = 0;
};

}  // namespace

std::string rule_breach(const pugi::xml_document& doc, std::string_view label_attribute) {
    return Checker(label_attribute).check(doc.document_element());
}

}  // namespace platform::svg
