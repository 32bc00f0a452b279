/*
 * Gives frames one fixed picture whatever scale they ask for, until drop() lets it go; after that
 * the bounds are empty and the raster is null. A count shared by the posters follows those still
 * holding a picture, so both searches through a frame's layers end at once when it is zero.
 */
#include "platform/web/poster.h"

#include <algorithm>
#include <utility>

namespace platform::web {

PosterDrawing::PosterDrawing(std::shared_ptr<PageRaster> picture, double width, double height)
    : picture_(std::move(picture)), width_(width), height_(height) {
    ++standing_;
    picture_->x0 = picture_->y0 = 0;
    // Pixels per unit, separately for each axis: 800 pixels over 400 units give 2.
    picture_->scale_x = picture_->width / width_;
    picture_->scale_y = picture_->height / height_;
}

PosterDrawing::~PosterDrawing() {
    // A dropped poster has already left the count.
    if (picture_) --standing_;
}

Rect PosterDrawing::bounds() const {
    return picture_ ? Rect{0, 0, width_, height_} : Rect{};
}

std::shared_ptr<const Raster> PosterDrawing::raster(double, double) const {
    return picture_;
}

// Frames ask for it this way (pictures, at scale 1, the other).
std::shared_ptr<const Raster> PosterDrawing::raster_soon(double scale_x, double scale_y,
                                                         const std::function<void()>& ready) const {
    // The latest frame's callback replaces the one before; once dropped, none is kept.
    if (picture_) ready_ = ready;
    drawn_scale_.emplace(scale_x, scale_y);
    return picture_;
}

size_t PosterDrawing::kept_bytes() const {
    return picture_ ? size_t(picture_->width) * size_t(picture_->height) * 4 : 0;
}

void PosterDrawing::drop() {
    if (!picture_) return;
    // Picture and count go before the callback runs, so whatever it triggers finds this poster
    // gone.
    picture_.reset();
    --standing_;
    // The frame's layers hold the picture until the next collection, which walks the tree anew.
    if (auto ready = std::exchange(ready_, {})) ready();
}

namespace {

const PosterDrawing* standing_poster(const Layer& layer) {
    const auto* poster = dynamic_cast<const PosterDrawing*>(layer.leaf->drawing().get());
    return poster && poster->standing_in() ? poster : nullptr;
}

}  // namespace

bool PosterDrawing::covers(const std::vector<Layer>& layers, double dx, double dy) {
    if (standing_ == 0) return false;
    for (const Layer& layer : layers) {
        if (!standing_poster(layer)) continue;
        const PixelRect b = raster_bounds(layer);
        // Right and bottom edges are outside: from x 10, width 5, 14.9 is covered and 15 is not.
        if (dx >= b.x && dy >= b.y && dx < b.x + b.width && dy < b.y + b.height) return true;
    }
    return false;
}

bool PosterDrawing::among(const std::vector<Layer>& layers) {
    return standing_ > 0 && std::any_of(layers.begin(), layers.end(), [](const Layer& layer) {
               return standing_poster(layer) != nullptr;
           });
}

}  // namespace platform::web
