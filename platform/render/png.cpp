#include "platform/render/png.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform {
namespace {

void set_error(std::string* error, std::string what) {
    if (error) *error = std::move(what);
}

std::string system_error(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Straight RGBA bytes from premultiplied ARGB32, rounding to the nearest value, so that reading
// the file back premultiplies to exactly the pixels written.
std::vector<uint8_t> unpremultiplied_rgba(const Bitmap& bitmap) {
    std::vector<uint8_t> out(bitmap.pixels.size() * 4);
    uint8_t* o = out.data();
    for (uint32_t p : bitmap.pixels) {
        uint32_t a = p >> 24;
        for (int shift : {16, 8, 0}) {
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
        set_error(error, "cannot write an empty bitmap to " + path);
        return false;
    }
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        set_error(error, system_error("cannot create a file beside", path));
        return false;
    }
    fchmod(fd, 0644);  // mkstemp makes the file private; a render is an ordinary file
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        set_error(error, system_error("cannot write", temp));
        close(fd);
        unlink(temp.c_str());
        return false;
    }

    std::vector<uint8_t> rgba = unpremultiplied_rgba(bitmap);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(bitmap.width);
    image.height = png_uint_32(bitmap.height);
    image.format = PNG_FORMAT_RGBA;
    bool ok = png_image_write_to_stdio(&image, file, 0, rgba.data(), 0, nullptr) != 0;
    if (!ok) set_error(error, "cannot write " + path + ": " + image.message);
    if (std::fflush(file) != 0 || fsync(fileno(file)) != 0) {
        if (ok) set_error(error, system_error("cannot write", path));
        ok = false;
    }
    if (std::fclose(file) != 0 && ok) {
        set_error(error, system_error("cannot write", path));
        ok = false;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        set_error(error, system_error("cannot move the new file into", path));
        ok = false;
    }
    if (!ok) unlink(temp.c_str());
    return ok;
}

bool read_png(const std::string& path, Bitmap& out, std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        set_error(error, "cannot read " + path + ": " + image.message);
        return false;
    }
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
    out = std::move(decoded);
    return true;
}

}  // namespace platform
