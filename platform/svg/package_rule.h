#pragma once
// The rule for what a screen package may hold, checked before anything is drawn. The packer uses a
// small part of SVG; what the art never needs, or what could make one load take unbounded time or
// memory in the rasteriser, is refused with one line naming the element and the limit. Every
// limit is listed in docs/content.md ("What a package may hold").
//
// Needs only pugixml, so the browser build's structure pass can run the same rule.

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::svg {

struct RuleLimits {
    static constexpr int kDepth = 256;                // elements nested
    static constexpr size_t kElements = 500000;       // elements in all
    static constexpr size_t kLabelBytes = 128;        // one inkscape:label
    static constexpr size_t kPathBytes = 1024;        // labels from the root, joined by '/'
    static constexpr size_t kStyleSheetBytes = 4096;  // all <style> text together
    static constexpr size_t kFilters = 64;            // <filter> elements
    static constexpr size_t kPrimitivesPerFilter = 16;
    static constexpr long kImagePixels = 1L << 22;         // one inline image, as its header says
    static constexpr long kPackageImagePixels = 1L << 24;  // all inline images together
};

// The first breach of the rule in the document, as an error line; empty when it keeps the rule.
// `label_attribute` is the name that labels nodes ("inkscape:label"); `stage_side` the longer
// side of the package's stage in its own units, which bounds blur radii.
std::string rule_breach(const pugi::xml_document& doc, std::string_view label_attribute,
                        double stage_side);

// The width and height an inline PNG or JPEG declares in its header, read without decoding it
// (up to 2^32 - 1 each, in 64 bits on every target); false when the bytes are neither.
bool declared_image_size(std::string_view bytes, int64_t& width, int64_t& height);

// The bytes of a base64 text (spaces skipped); false when it is not base64.
bool decode_base64(std::string_view text, std::string& bytes);

}  // namespace platform::svg
