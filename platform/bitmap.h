#pragma once
// A plain premultiplied ARGB32 bitmap, the pixel format of cairo's CAIRO_FORMAT_ARGB32:
// one uint32_t per pixel, alpha in the top byte, each colour channel already multiplied by alpha.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // row-major, width * height, no padding

    Bitmap() = default;
    Bitmap(int w, int h, uint32_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill) {}

    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
    uint32_t& at(int x, int y) { return pixels[size_t(y) * width + x]; }
};

constexpr uint32_t argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}
constexpr uint32_t kOpaqueWhite = 0xffffffffu;

}  // namespace platform
