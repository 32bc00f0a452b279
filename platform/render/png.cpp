/*
 * Converts between premultiplied ARGB32 bitmaps and PNG files through libpng's simplified API.
 * Writing undoes the premultiplication, encodes in memory and passes the bytes to the file writer;
 * reading has libpng decode to straight RGBA and premultiplies each pixel again. Both report
 * failure by returning false and filling the optional error text.
 */
#include "platform/render/png.h"

#include <png.h>

#include <algorithm>
#include <vector>

#include "platform/file_write.h"

namespace platform {
namespace {

void set_error(std::string* error, std::string what) {
    if (error) *error = std::move(what);
}

// Straight RGBA bytes from premultiplied ARGB32, rounding to the nearest value, so that reading
// the file back premultiplies to exactly the pixels written.
std::vector<uint8_t> unpremultiplied_rgba(const Bitmap& bitmap) {
    std::vector<uint8_t> out(bitmap.pixels.size() * 4);
    uint8_t* o = out.data();
    for (uint32_t p : bitmap.pixels) {
        uint32_t a = p >> 24;
        for (int shift : {16, 8, 0}) {
            // With alpha 128, a stored 64 becomes (16320 + 64) / 128 = 128, which premultiplied()
            // turns back into 64. Alpha 0 would divide by zero, so its colour is written as 0.
            uint32_t c = (p >> shift) & 0xff;
            *o++ = uint8_t(a == 0 ? 0 : std::min<uint32_t>(255, (c * 255 + a / 2) / a));
        }
        *o++ = uint8_t(a);
    }
    return out;
}

uint32_t premultiplied(const uint8_t* rgba) {
    uint32_t a = rgba[3];
    auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
    return a << 24 | mul(rgba[0]) << 16 | mul(rgba[1]) << 8 | mul(rgba[2]);
}

}  // namespace

bool write_png(const Bitmap& bitmap, const std::string& path, std::string* error) {
    if (bitmap.width <= 0 || bitmap.height <= 0) {
        set_error(error, "cannot write " + path + ": the bitmap is empty");
        return false;
    }
    std::vector<uint8_t> rgba = unpremultiplied_rgba(bitmap);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(bitmap.width);
    image.height = png_uint_32(bitmap.height);
    image.format = PNG_FORMAT_RGBA;
    // Encoded in memory first: the file itself is written by the one writer, which refuses a
    // target that is not a regular file and leaves nothing half-written.
    png_alloc_size_t size = 0;
    std::vector<uint8_t> encoded;
    // Asking for the size runs the encoder without a buffer; the second call then fills one of
    // that size.
    if (png_image_write_get_memory_size(image, size, 0, rgba.data(), 0, nullptr)) {
        encoded.resize(size);
        if (!png_image_write_to_memory(&image, encoded.data(), &size, 0, rgba.data(), 0, nullptr))
            encoded.clear();
    }
    if (encoded.empty()) {
        set_error(error, "cannot write " + path + ": " + image.message);
        return false;
    }
    // The write call sets `size` to the bytes it really produced.
    encoded.resize(size);
    const FileWrite written = write_file(path, encoded);
    if (!written.ok()) set_error(error, written.error);
    return written.ok();
}

bool read_png(const std::string& path, Bitmap& out, std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        set_error(error, "cannot read " + path + ": " + image.message);
        return false;
    }
    // Set between the two read calls: it makes libpng convert whatever the file holds, and
    // PNG_IMAGE_SIZE below depends on it.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        set_error(error, "cannot read " + path + ": " + image.message);
        png_image_free(&image);
        return false;
    }
    Bitmap decoded(int(image.width), int(image.height));
    for (size_t i = 0; i < decoded.pixels.size(); ++i) {
        decoded.pixels[i] = premultiplied(&rgba[i * 4]);
    }
    // Replaced only once everything has succeeded, so a failed read leaves the caller's bitmap
    // alone.
    out = std::move(decoded);
    return true;
}

}  // namespace platform
