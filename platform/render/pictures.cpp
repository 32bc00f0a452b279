/*
 * Draws the stage at scale 1, one pixel per stage unit, and passes JPEG encoding on, printing any
 * failure.
 */
#include "platform/render/pictures.h"

#include <algorithm>
#include <cstdio>

#include "platform/render/jpeg.h"

namespace platform {

Bitmap CairoPictureService::draw_stage(int width, int height, uint32_t fill) {
    Bitmap picture(std::max(width, 0), std::max(height, 0));
    renderer_.compose(picture, 1.0, fill);
    return picture;
}

std::vector<uint8_t> CairoPictureService::encode_jpeg(const Bitmap& bitmap, int quality) {
    std::string error;
    // Qualified, because the plain name would find this member instead of the free function.
    std::vector<uint8_t> bytes = platform::encode_jpeg(bitmap, quality, &error);
    if (bytes.empty()) std::fprintf(stderr, "dollhouse: %s\n", error.c_str());
    return bytes;
}

}  // namespace platform
