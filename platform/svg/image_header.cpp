#include "platform/svg/image_header.h"

#include <cctype>

namespace platform::svg {

namespace {

uint32_t big_endian(std::string_view b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

unsigned byte_at(std::string_view b, size_t at) {
    return static_cast<unsigned char>(b[at]);
}

// Start of frame markers: C0 to CF but DHT (C4), JPG (C8) and DAC (CC).
bool is_frame(unsigned marker) {
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

ImageKind jpeg_size(std::string_view b, int64_t& width, int64_t& height) {
    size_t at = 2;  // past the start of image
    for (;;) {
        if (at >= b.size() || byte_at(b, at) != 0xff) return ImageKind::none;
        while (at < b.size() && byte_at(b, at) == 0xff) ++at;  // fill bytes
        if (at >= b.size()) return ImageKind::none;
        const unsigned marker = byte_at(b, at++);
        // FF 00 is stuffing inside scan data, never a marker; the decoder would skip it and read
        // on from the next FF, so a walk that took it as a length would see another image.
        // A second start of image, the end of image or a scan before any frame: no size.
        if (marker == 0x00 || marker == 0xd8 || marker == 0xd9 || marker == 0xda) {
            return ImageKind::none;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;  // no length
        if (at + 2 > b.size()) return ImageKind::none;
        const size_t length = big_endian(b, at, 2);
        if (length < 2 || at + length > b.size()) return ImageKind::none;
        if (is_frame(marker)) {
            // Length, precision, height, width, components: a frame has at least one component.
            if (length < 11) return ImageKind::none;
            height = big_endian(b, at + 3, 2);
            width = big_endian(b, at + 5, 2);
            return width > 0 && height > 0 ? ImageKind::jpeg : ImageKind::none;
        }
        at += length;
    }
}

}  // namespace

ImageKind declared_image_size(std::string_view b, int64_t& width, int64_t& height) {
    constexpr std::string_view kPng = "\x89PNG\r\n\x1a\n";
    if (b.starts_with(kPng)) {
        // The first chunk must be IHDR of 13 bytes: width and height come first.
        if (b.size() < 29 || big_endian(b, 8, 4) != 13 || b.substr(12, 4) != "IHDR") {
            return ImageKind::none;
        }
        width = big_endian(b, 16, 4);
        height = big_endian(b, 20, 4);
        return width > 0 && height > 0 ? ImageKind::png : ImageKind::none;
    }
    if (b.starts_with("\xff\xd8")) return jpeg_size(b, width, height);
    return ImageKind::none;
}

bool decode_base64(std::string_view text, std::string& bytes) {
    bytes.clear();
    bytes.reserve(text.size() / 4 * 3);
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
        if ((have += 6) >= 8) {
            have -= 8;
            bytes += char((bits >> have) & 0xff);
        }
    }
    return true;
}

}  // namespace platform::svg
