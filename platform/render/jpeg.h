#pragma once
// JPEG files from bitmaps and back, through TurboJPEG.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bitmap.h"

namespace platform {

// How finely a JPEG keeps colour: full resolution (4:4:4, the pictures players save), or halved
// each way (4:2:0: a third fewer bytes, for the browser build's posters, shown a moment).
enum class JpegColour { full, halved };

// The bytes of a complete JPEG file of `bitmap` at `quality` (1 to 100, clamped). JPEG has no
// alpha: the premultiplied colour is encoded as it stands, which is the picture over black;
// pictures of the stage are opaque anyway. Empty on failure, with the reason in *error when given.
std::vector<uint8_t> encode_jpeg(const Bitmap& bitmap, int quality, std::string* error = nullptr,
                                 JpegColour colour = JpegColour::full);

// Decodes a JPEG file's bytes into an opaque bitmap. False (and `out` untouched) on bad data,
// with the reason in *error when given.
bool decode_jpeg(const std::vector<uint8_t>& bytes, Bitmap& out, std::string* error = nullptr);

}  // namespace platform
