#pragma once
// The floors the game is measured against: for a frame, the same layers as ready cairo surfaces
// at their device positions, laid on with plain pixman/cairo source-over, no offsets, over a white
// fill; for a saved picture, composing into a ready bitmap plus TurboJPEG alone on those pixels.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pixman.h>
#include <turbojpeg.h>

#include <memory>
#include <vector>

#include "platform/bitmap.h"
#include "platform/render/renderer.h"

namespace bench {

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

inline SurfacePtr wrap(const uint32_t* pixels, int width, int height) {
    auto* data = reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pixels));
    return {
        cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, width, height, width * 4),
        &cairo_surface_destroy};
}

struct ReferenceCompose {
    std::vector<platform::Renderer::Layer> layers;
    std::vector<SurfacePtr> surfaces;

    explicit ReferenceCompose(platform::Renderer& renderer) : layers(renderer.layers(1.0)) {
        for (const auto& l : layers) {
            surfaces.push_back(wrap(l.raster->pixels.data(), l.raster->width, l.raster->height));
        }
    }

    void compose(platform::Bitmap& target) const {
        pixman_fill(target.pixels.data(), target.width, 32, 0, 0, target.width, target.height,
                    platform::kOpaqueWhite);
        SurfacePtr surface = wrap(target.pixels.data(), target.width, target.height);
        cairo_t* cr = cairo_create(surface.get());
        for (size_t i = 0; i < layers.size(); ++i) {
            const auto& l = layers[i];
            cairo_set_source_surface(cr, surfaces[i].get(), l.origin_x + l.raster->x0,
                                     l.origin_y + l.raster->y0);
            cairo_paint(cr);
        }
        cairo_destroy(cr);
    }
};

// The benchmark loop of the picture's floor, on the renderer's stage.
inline void save_picture_reference(benchmark::State& state, platform::Renderer& renderer) {
    platform::Bitmap picture(900, 600);
    tjhandle encoder = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    for (auto _ : state) {
        renderer.compose(picture, 1.0, platform::kOpaqueWhite);
        tjCompress2(encoder, reinterpret_cast<unsigned char*>(picture.pixels.data()), 900, 900 * 4,
                    600, TJPF_BGRX, &jpeg, &size, TJSAMP_444, 100, 0);
        benchmark::DoNotOptimize(jpeg);
    }
    tjFree(jpeg);
    tjDestroy(encoder);
}

}  // namespace bench
