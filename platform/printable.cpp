/*
 * Escapes text in one pass, stopping before the first byte whose output would overrun the limit.
 */
#include "platform/printable.h"

#include <algorithm>

namespace platform {

std::string printable(std::string_view text, size_t limit) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(std::min(text.size(), limit));
    for (size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would otherwise index kHex negatively.
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool plain = byte >= 0x20 && byte < 0x7f;
        // An escape is never split, and the note comes on top of the limit: "abc\n" at limit 4
        // gives "abc... (1 more bytes)".
        if (out.size() + (plain ? 1 : 4) > limit) {
            out += "... (" + std::to_string(text.size() - i) + " more bytes)";
            break;
        }
        if (plain) {
            out += text[i];
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        }
    }
    return out;
}

}  // namespace platform
