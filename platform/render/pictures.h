#pragma once
// Pictures of the stage for saving: the renderer draws them, TurboJPEG encodes them.

#include "platform/picture.h"
#include "platform/render/renderer.h"

namespace platform {

class CairoPictureService final : public PictureService {
  public:
    explicit CairoPictureService(Renderer& renderer) : renderer_(renderer) {}

    Bitmap draw_stage(int width, int height, uint32_t fill) override;
    // Quality 100 gives full colour resolution, so the picture keeps the art's fine colour edges.
    // A failed encode returns no bytes and reports why on stderr.
    std::vector<uint8_t> encode_jpeg(const Bitmap& bitmap, int quality) override;

  private:
    Renderer& renderer_;
};

}  // namespace platform
