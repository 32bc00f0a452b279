#pragma once
// PNG files of bitmaps: renders of the stage, test pictures.

#include <string>

#include "platform/bitmap.h"

namespace platform {

// Writes `bitmap` as an 8-bit RGBA PNG with straight (not premultiplied) alpha. The file is
// written beside `path` under a temporary name and renamed into place, so a failed write leaves
// whatever was at `path` before. False on failure, with the reason in *error when given.
bool write_png(const Bitmap& bitmap, const std::string& path, std::string* error);

// Reads any PNG into a premultiplied bitmap. False (and `out` untouched) on failure, with the
// reason in *error when given.
bool read_png(const std::string& path, Bitmap& out, std::string* error = nullptr);

}  // namespace platform
