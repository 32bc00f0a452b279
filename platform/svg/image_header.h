#pragma once
// Reading the size an inline PNG or JPEG declares, the way its decoder will, without decoding it.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::svg {

enum class ImageKind { none, png, jpeg };

// The width and height an inline PNG or JPEG declares (up to 2^32 - 1 each, in 64 bits on every
// target), and which it is; none when the bytes are neither. A PNG's size is its first chunk,
// which must be a whole IHDR. A JPEG's is its first start of frame, found by walking the markers
// from the start of image with their lengths, as the decoder does: anything else where a marker
// must be (a stuffed FF 00, stray bytes, the end of image), or a frame of no pixels, is no JPEG.
ImageKind declared_image_size(std::string_view bytes, int64_t& width, int64_t& height);

// The bytes of a base64 text (spaces skipped); false when it is not base64.
bool decode_base64(std::string_view text, std::string& bytes);

}  // namespace platform::svg
