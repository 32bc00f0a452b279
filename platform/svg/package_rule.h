#pragma once
// The rule for what a screen package may hold, checked before anything is drawn. A package may use
// only what the game's art is made of (rule_table.h lists it), each within limits that bound the
// time and memory its drawing takes; anything else is refused with one line naming it. Every
// limit is listed in docs/content.md ("What a package may hold").
//
// Needs only pugixml, so the browser build's structure pass can run the same rule.

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/svg/image_header.h"

namespace platform::svg {

struct RuleLimits {
    static constexpr int kDepth = 256;                     // elements nested
    static constexpr size_t kElements = 500000;            // elements in all
    static constexpr size_t kLabelBytes = 128;             // one inkscape:label
    static constexpr size_t kPathBytes = 1024;             // labels from the root, joined by '/'
    static constexpr size_t kStyleSheetBytes = 4096;       // all <style> text together
    static constexpr size_t kValueBytes = 65536;           // one attribute but an inline image
    static constexpr long kImagePixels = 1L << 22;         // one inline image, as its header says
    static constexpr long kPackageImagePixels = 1L << 24;  // all inline images together
};

// The first breach of the rule in the document, as an error line; empty when it keeps the rule.
// `label_attribute` is the name that labels nodes ("inkscape:label").
std::string rule_breach(const pugi::xml_document& doc, std::string_view label_attribute);

}  // namespace platform::svg
