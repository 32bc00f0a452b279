/*
 * Keeps bytes 0x20 to 0x7e and expands each other byte to a four-character escape.
 */
#include "platform/printable.h"

namespace platform {

std::string printable(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Unsigned, so 0xe9 gives indices 14 and 9 rather than a negative one.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            out += c;
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        }
    }
    return out;
}

}  // namespace platform
