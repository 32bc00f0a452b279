#pragma once
// Pictures of the stage: drawing it into a fresh bitmap and encoding that as JPEG.

#include <cstdint>
#include <vector>

#include "platform/bitmap.h"

namespace platform {

class PictureService {
  public:
    virtual ~PictureService() = default;
    // A new width x height bitmap filled with `fill`, the whole stage drawn over it with no
    // transform: stage point (0, 0) on the top-left pixel, one stage unit per pixel, whatever lies
    // beyond the edges cut off, hidden nodes not drawn.
    virtual Bitmap draw_stage(int width, int height, uint32_t fill) = 0;
    // The bytes of a complete JPEG file.
    virtual std::vector<uint8_t> encode_jpeg(const Bitmap& bitmap, int quality) = 0;
};

}  // namespace platform
