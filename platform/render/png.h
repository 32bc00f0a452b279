#pragma once
// PNG files of bitmaps: renders of the stage, test pictures. Used by the script driver and the
// tests only, so it is a library of its own (dollhouse_png), not part of the game.

#include <string>

#include "platform/bitmap.h"

namespace platform {

// Writes `bitmap` as an 8-bit RGBA PNG with straight (not premultiplied) alpha, through the one
// file writer (platform/file_write.h): a failed write leaves whatever was at `path` before, and
// a `path` that is not a regular file or a missing name is refused. False on failure, with the
// whole line ("cannot write FILE: why") in *error when given.
bool write_png(const Bitmap& bitmap, const std::string& path, std::string* error);

// Reads any PNG into a premultiplied bitmap. False (and `out` untouched) on failure, with the
// reason in *error when given.
bool read_png(const std::string& path, Bitmap& out, std::string* error = nullptr);

}  // namespace platform
