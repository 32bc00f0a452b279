/*
 * Walks an SVG tree once and returns an error line for the first limit it breaks, or an empty
 * string. rule_breach starts a fresh Checker at the root element; each element passes through
 * check_element, which tries the refused names, filter counts, number tables, style text,
 * attributes and label in turn. The checker's members keep running totals of filters, style bytes
 * and inline pixels, while nesting depth and label path length travel with each stack entry. An
 * inline picture is decoded from base64 and measured by its header alone, so its pixels are never
 * unpacked here.
 */
#include "platform/svg/package_rule.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <vector>

#include "platform/svg/text.h"

namespace platform::svg {

namespace {

using L = RuleLimits;

// Elements the art never needs whose cost grows with what they repeat.
struct Refusal {
    // `element` is compared with the name without its prefix; `why` ends the error line after "is
    // not allowed: ".
    std::string_view element, why;
};
constexpr std::array kRefused{
    Refusal{"marker", "it draws its content again at every vertex of a line"},
    Refusal{"pattern", "it draws its content again in every tile"},
    Refusal{"feImage", "it draws other art inside a filter"},
};

// Numbers of filter primitives that set how much work each pixel costs. A limit of 0 stands for
// the stage's longer side over kBlurPerStage.
struct NumberLimit {
    std::string_view element, attribute;
    double most;
};
// A stage whose longer side is 1600 allows a deviation up to 1600 / 16 = 100.
constexpr double kBlurPerStage = 16;
constexpr std::array kNumberLimits{
    NumberLimit{"feConvolveMatrix", "order", 7},
    NumberLimit{"feTurbulence", "numOctaves", 8},
    NumberLimit{"feGaussianBlur", "stdDeviation", 0},
    NumberLimit{"feDropShadow", "stdDeviation", 0},
    NumberLimit{"feMorphology", "radius", 16},
};

// Lists whose length is bounded: a kernel fits the largest order allowed (7 by 7). librsvg 2.54
// aborts the whole process on a kernel of 400 numbers or more, whatever the order says.
struct CountLimit {
    std::string_view element, attribute;
    size_t most;
};
constexpr std::array kCountLimits{
    CountLimit{"feConvolveMatrix", "kernelMatrix", 49},
};

// Cuts the prefix up to the first colon, so that svg:filter meets the same limits as filter
// whatever prefix the document binds.
std::string_view local_name(std::string_view name) {
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string element(std::string_view name) {
    return "<" + std::string(local_name(name)) + ">";
}

// Only `text` is lowered, so `needle` must be given in lower case. An empty needle is found at
// once.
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

// True when some url(...) in the text names a data: document (art that would escape the rule).
bool has_data_url(std::string_view text) {
    for (size_t at = text.find("url("); at != std::string_view::npos;
         at = text.find("url(", at + 4)) {
        // Steps over blanks and an opening quote, so url( 'data:x') is judged from its d. Taking
        // five characters from there makes the search a test of the prefix, and a later "data:" in
        // the address does not count.
        const size_t start = text.find_first_not_of(" \t\r\n'\"", at + 4);
        if (start != std::string_view::npos && contains_nocase(text.substr(start, 5), "data:")) {
            return true;
        }
    }
    return false;
}

// The caller must have checked that at + bytes lies within `b`; more than 4 bytes would push the
// first ones out of the result. Bytes 01 02 read as 258.
uint32_t big_endian(std::string_view b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

// One element's numbers against the table: every number listed must be at most the limit.
std::string number_breach(pugi::xml_node el, double stage_side) {
    const std::string_view name = local_name(el.name());
    for (const NumberLimit& limit : kNumberLimits) {
        if (limit.element != name) continue;
        const std::string attribute(limit.attribute);
        const std::string_view value = el.attribute(attribute.c_str()).value();
        const double most = limit.most > 0 ? limit.most : stage_side / kBlurPerStage;
        // Attributes such as stdDeviation may list one number per axis, so each is held to the
        // limit by itself. A word that does not parse is a breach too.
        for (std::string_view word : split_list(value)) {
            const auto n = number_in<double>(word);
            if (!n || *n < 0 || *n > most) {
                return element(el.name()) + " " + attribute + "=" + quoted(value) +
                       ": the limit is " + std::to_string(long(most));
            }
        }
    }
    for (const CountLimit& limit : kCountLimits) {
        if (limit.element != name) continue;
        const std::string attribute(limit.attribute);
        // Counts the entries without parsing them, as only the length matters here: 49 pass and 50
        // are refused.
        const size_t count = split_list(el.attribute(attribute.c_str()).value()).size();
        if (count > limit.most) {
            return element(el.name()) + " " + attribute + " of " + std::to_string(count) +
                   " numbers: the limit is " + std::to_string(limit.most);
        }
    }
    return {};
}

// An <image>'s inline picture: base64 PNG or JPEG, its declared size within the budget.
std::string image_breach(std::string_view href, int64_t& package_pixels) {
    href = trim(href);
    // Five characters searched for a five-character needle is a prefix test that ignores case.
    if (!contains_nocase(href.substr(0, 5), "data:")) return {};  // dropped before drawing
    const size_t comma = href.find(',');
    const std::string_view head = href.substr(0, comma);
    std::string bytes;
    int64_t w = 0, h = 0;
    // The order matters: without the comma test first, npos + 1 would wrap to 0 and the whole
    // reference would be decoded. The size is read only from bytes that decoded.
    if (comma == std::string_view::npos || !contains_nocase(head, ";base64") ||
        !decode_base64(href.substr(comma + 1), bytes) || !declared_image_size(bytes, w, h)) {
        return "<image>: an inline image must be a base64 PNG or JPEG";
    }
    const std::string size = std::to_string(w) + " x " + std::to_string(h) + " pixels";
    // Each side first: a header can declare 2^32 - 1 by 2^32 - 1, past what 64 bits hold.
    if (w > L::kImagePixels || h > L::kImagePixels || w * h > L::kImagePixels) {
        return "<image> of " + size + ": the limit is " + std::to_string(L::kImagePixels) +
               " pixels";
    }
    // Shared by the whole walk, so a picture repeated inline in two elements counts twice. Four
    // pictures of 2048 x 2048 reach 2^24 exactly and pass; one more pixel is refused. The sum
    // cannot overflow, since each addend is at most 2^22 and the walk ends once the total is
    // passed.
    package_pixels += w * h;
    if (package_pixels > L::kPackageImagePixels) {
        return "<image> of " + size + ": inline images over " +
               std::to_string(L::kPackageImagePixels) + " pixels in all";
    }
    return {};
}

// Good for one document: the totals are not reset between calls of check.
class Checker {
  public:
    Checker(std::string_view label_attribute, double stage_side)
        : label_attribute_(label_attribute), stage_side_(stage_side) {}

    std::string check(pugi::xml_node root) {
        // An explicit stack in place of recursion, so deep nesting in the input cannot exhaust the
        // call stack before the depth limit is reached.
        std::vector<Place> stack{{root, 0, 0}};
        size_t elements = 0;
        while (!stack.empty()) {
            const Place at = stack.back();
            stack.pop_back();
            // The root has depth 0, so 256 levels pass and an element on the 257th is refused.
            if (at.depth >= L::kDepth) {
                return "elements nested deeper than " + std::to_string(L::kDepth) + " levels";
            }
            if (++elements > L::kElements) {
                return "more than " + std::to_string(L::kElements) + " elements";
            }
            // A copy that check_element lengthens by this element's label. The children start from
            // it, and siblings keep the length stored in their own entries.
            size_t path = at.path_bytes;
            if (std::string why = check_element(at.el, path); !why.empty()) return why;
            // Pushed last to first, so they are popped in document order and the breach reported
            // is the first one a reader of the file would meet.
            for (pugi::xml_node c = at.el.last_child(); c; c = c.previous_sibling()) {
                if (c.type() == pugi::node_element) stack.push_back({c, at.depth + 1, path});
            }
        }
        return {};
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
        for (const Refusal& r : kRefused) {
            if (r.element == name)
                return element(el.name()) + " is not allowed: " + std::string(r.why);
        }
        if (name == "filter") {
            if (++filters_ > L::kFilters) {
                return "more than " + std::to_string(L::kFilters) + " <filter> elements";
            }
            size_t primitives = 0;
            for (pugi::xml_node c : el.children()) {
                // Adds 1 for each direct child whose name starts with "fe"; elements nested inside
                // a primitive, such as feMergeNode in feMerge, are not counted.
                primitives +=
                    c.type() == pugi::node_element && local_name(c.name()).starts_with("fe");
            }
            if (primitives > L::kPrimitivesPerFilter) {
                return "<filter> of " + std::to_string(primitives) + " primitives: the limit is " +
                       std::to_string(L::kPrimitivesPerFilter);
            }
        }
        if (std::string why = number_breach(el, stage_side_); !why.empty()) return why;
        if (name == "style") {
            // Adds to the total of all sheets met so far, so many small sheets meet the same limit
            // as one large one. The walk stops at the breach with later sheets uncounted, hence
            // "or more" in the message.
            for (pugi::xml_node part : el.children())
                style_bytes_ += std::string_view(part.value()).size();
            if (style_bytes_ > L::kStyleSheetBytes) {
                return "<style>: style sheets of " + std::to_string(style_bytes_) +
                       " bytes or more: the limit is " + std::to_string(L::kStyleSheetBytes);
            }
            // Comes after the size check, which keeps the text searched here within the limit.
            for (pugi::xml_node part : el.children()) {
                if (has_data_url(part.value())) return "<style>: url(data:...) is not allowed";
            }
        }
        for (pugi::xml_attribute attr : el.attributes()) {
            const std::string_view value = attr.value();
            if (is_href(attr.name())) {
                // An image may carry its picture inline, within the pixel budget; on other
                // elements an inline reference is refused outright.
                if (name == "image") {
                    if (std::string why = image_breach(value, image_pixels_); !why.empty())
                        return why;
                } else if (contains_nocase(trim(value).substr(0, 5), "data:")) {
                    return element(el.name()) + ": a data: reference is not allowed here";
                }
            } else if (has_data_url(value)) {
                return element(el.name()) + " " + attr.name() + ": url(data:...) is not allowed";
            }
        }
        if (pugi::xml_attribute label = el.attribute(label_attribute_.c_str())) {
            const std::string_view text = label.value();
            if (text.size() > L::kLabelBytes) {
                return element(el.name()) + ": a label of " + std::to_string(text.size()) +
                       " bytes " + quoted(text) + ": the limit is " +
                       std::to_string(L::kLabelBytes);
            }
            // The extra byte is the '/' between labels, left out for the first: "doll" gives 4,
            // then "arm" below it 4 + 1 + 3 = 8, the length of "doll/arm". An empty label adds
            // nothing.
            if (!text.empty()) path += (path ? 1 : 0) + text.size();
            if (path > L::kPathBytes) {
                return element(el.name()) + " " + quoted(text) + ": a node path of " +
                       std::to_string(path) + " bytes: the limit is " +
                       std::to_string(L::kPathBytes);
            }
        }
        return {};
    }

    std::string label_attribute_;
    double stage_side_;
    // Totals over the whole document, not per element.
    size_t filters_ = 0, style_bytes_ = 0;
    int64_t image_pixels_ = 0;
};

}  // namespace

// Clears `bytes` first; on false it may hold the part decoded before the bad character.
bool decode_base64(std::string_view text, std::string& bytes) {
    bytes.clear();
    bytes.reserve(text.size() / 4 * 3);
    // Only the low `have` bits are still waiting to be written; older ones shift out of the top
    // harmlessly.
    uint32_t bits = 0;
    int have = 0;
    bool padding = false;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=') {
            padding = true;
            continue;
        } else if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        else
            return false;
        if (padding) return false;  // data after the padding
        bits = bits << 6 | uint32_t(v);
        // Each character brings 6 bits, and a byte leaves as soon as 8 are there. For "TW" (19,
        // 22) the 12 bits give 0x4D, 'M', and 4 bits wait for the next character.
        if ((have += 6) >= 8) {
            have -= 8;
            bytes += char((bits >> have) & 0xff);
        }
    }
    // Fewer than 8 bits left over are dropped: "TQ==" gives the one byte 'M' and leaves 4. An
    // empty text succeeds with no bytes.
    return true;
}

bool declared_image_size(std::string_view b, int64_t& width, int64_t& height) {
    constexpr std::string_view kPng = "\x89PNG\r\n\x1a\n";
    if (b.starts_with(kPng)) {
        // The first chunk is IHDR: length, type, then width and height.
        if (b.size() < 24 || b.substr(12, 4) != "IHDR") return false;
        width = big_endian(b, 16, 4);
        height = big_endian(b, 20, 4);
        return true;
    }
    if (!b.starts_with("\xff\xd8")) return false;
    // JPEG: walk the segments to the first start of frame, which holds the size.
    size_t at = 2;
    // Four bytes cover a segment's marker and its length, the most that is read before the frame
    // check below.
    while (at + 4 <= b.size()) {
        if (static_cast<unsigned char>(b[at]) != 0xff) return false;
        const unsigned marker = static_cast<unsigned char>(b[at + 1]);
        if (marker == 0xff) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {  // no length
            at += 2;
            continue;
        }
        // The length counts its own two bytes but not the marker's two, so a segment at 2 with
        // length 16 is followed by one at 2 + 2 + 16 = 20.
        const size_t length = big_endian(b, at + 2, 2);
        // Markers C0 to CF start a frame, except C4 (Huffman tables), C8 (reserved) and CC
        // (arithmetic coding conditioning).
        const bool frame =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            // Marker 2, length 2, sample precision 1, height 2 and width 2 make 9 bytes; the
            // height comes before the width, unlike in PNG.
            if (at + 9 > b.size()) return false;
            height = big_endian(b, at + 5, 2);
            width = big_endian(b, at + 7, 2);
            return true;
        }
        if (length < 2) return false;
        at += 2 + length;
    }
    // The data ended before any frame header, so no size is known.
    return false;
}

std::string rule_breach(const pugi::xml_document& doc, std::string_view label_attribute,
                        double stage_side) {
    return Checker(label_attribute, stage_side).check(doc.document_element());
}

}  // namespace platform::svg
