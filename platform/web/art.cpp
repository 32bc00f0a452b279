#include "platform/web/art.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

#include "platform/svg/drawings.h"
#include "platform/svg/leaf_document.h"
#include "platform/web/bridge.h"

namespace platform::web {
namespace {

constexpr size_t kCachedScales = 3;
constexpr double kInkScale = 0.5;   // the ink is found from a drawing at this scale,
constexpr double kInkMargin = 3.0;  // widened by this many local units on each side
constexpr int kMaxSide = 16384;     // as on the desktop: a raster is at most this wide or high

bool same_scale(double a, double b) {
    return std::abs(a - b) <= 1e-9 * std::max(std::abs(a), std::abs(b));
}

// The rectangle that a translate-and-scale map makes of the document's viewport.
Rect map_rect(const svg::Affine& m, double width, double height) {
    const double x0 = m.e, x1 = m.a * width + m.e, y0 = m.f, y1 = m.d * height + m.f;
    return {std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0)};
}

// Canvases read back unpremultiplied RGBA; rasters are premultiplied ARGB32.
void to_premultiplied(const uint8_t* rgba, uint32_t* out, size_t count) {
    for (size_t i = 0; i < count; ++i, rgba += 4) {
        const uint32_t a = rgba[3];
        auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
        out[i] = a << 24 | mul(rgba[0]) << 16 | mul(rgba[1]) << 8 | mul(rgba[2]);
    }
}

}  // namespace

BrowserDrawing::BrowserDrawing(const std::string& svg, double width, double height,
                               svg::Affine local_from_document,
                               std::shared_ptr<Refresher> refresher)
    : image_(dh_image_create(svg.data(), int(svg.size()), width, height)),
      width_(width),
      height_(height),
      local_(local_from_document),
      refresher_(std::move(refresher)) {}

BrowserDrawing::~BrowserDrawing() {
    dh_image_release(image_);
}

std::shared_ptr<Raster> BrowserDrawing::draw(const Rect& area, double scale_x,
                                             double scale_y) const {
    const int x0 = int(std::floor(area.x * scale_x)), y0 = int(std::floor(area.y * scale_y));
    const int x1 = int(std::ceil((area.x + area.width) * scale_x));
    const int y1 = int(std::ceil((area.y + area.height) * scale_y));
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return nullptr;
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    // Document point p lands on raster pixel scale * local(p) - (x0, y0).
    if (!dh_image_draw(image_, scale_x * local_.a, scale_y * local_.d, scale_x * local_.e - x0,
                       scale_y * local_.f - y0, w, h, rgba.data())) {
        return nullptr;
    }
    auto raster = std::make_shared<Raster>();
    raster->x0 = x0;
    raster->y0 = y0;
    raster->width = w;
    raster->height = h;
    raster->scale_x = scale_x;
    raster->scale_y = scale_y;
    raster->pixels.resize(size_t(w) * h);
    to_premultiplied(rgba.data(), raster->pixels.data(), raster->pixels.size());
    return raster;
}

bool BrowserDrawing::prepare() {
    const Rect whole = map_rect(local_, width_, height_);
    const double s = kInkScale / std::max(std::abs(local_.a), std::abs(local_.d));
    auto sketch = draw(whole, s, s);
    if (!sketch) return false;
    int left = sketch->width, top = sketch->height, right = -1, bottom = -1;
    for (int j = 0; j < sketch->height; ++j) {
        for (int i = 0; i < sketch->width; ++i) {
            if (sketch->at(i, j) >> 24) {
                left = std::min(left, i), right = std::max(right, i);
                top = std::min(top, j), bottom = std::max(bottom, j);
            }
        }
    }
    if (right < 0) {
        ink_ = Rect{};
        return true;
    }
    const double m = kInkMargin;
    const double x = (sketch->x0 + left) / s - m, y = (sketch->y0 + top) / s - m;
    const double x_end = (sketch->x0 + right + 1) / s + m,
                 y_end = (sketch->y0 + bottom + 1) / s + m;
    // Never beyond the document's own viewport, which the browser cuts the image to.
    const double cx = std::max(x, whole.x), cy = std::max(y, whole.y);
    ink_ = Rect{cx, cy, std::min(x_end, whole.x + whole.width) - cx,
                std::min(y_end, whole.y + whole.height) - cy};
    return true;
}

Rect BrowserDrawing::bounds() const {
    return ink_ ? *ink_ : Rect{};
}

std::shared_ptr<const Raster> BrowserDrawing::cached(double scale_x, double scale_y) const {
    for (auto it = cache_.rbegin(); it != cache_.rend(); ++it) {
        if (same_scale((*it)->scale_x, scale_x) && same_scale((*it)->scale_y, scale_y)) return *it;
    }
    return nullptr;
}

void BrowserDrawing::make(double scale_x, double scale_y) const {
    if (cached(scale_x, scale_y) || !ink_ || ink_->empty()) return;
    std::shared_ptr<const Raster> made = draw(*ink_, scale_x, scale_y);
    if (!made) return;
    cache_.push_back(std::move(made));
    if (cache_.size() > kCachedScales) cache_.erase(cache_.begin());
}

std::shared_ptr<const Raster> BrowserDrawing::raster(double scale_x, double scale_y) const {
    make(scale_x, scale_y);
    return cached(scale_x, scale_y);
}

std::shared_ptr<const Raster> BrowserDrawing::raster_soon(
    double scale_x, double scale_y, const std::function<void()>& ready) const {
    if (auto exact = cached(scale_x, scale_y)) return exact;
    if (cache_.empty() || !refresher_) return raster(scale_x, scale_y);
    refresher_->request(weak_from_this(), scale_x, scale_y, ready);
    // The nearest scale looks closest once scaled.
    auto distance = [&](const auto& r) { return std::abs(std::log(r->scale_x / scale_x)); };
    return *std::min_element(cache_.begin(), cache_.end(), [&](const auto& a, const auto& b) {
        return distance(a) < distance(b);
    });
}

void Refresher::request(std::weak_ptr<const BrowserDrawing> drawing, double scale_x, double scale_y,
                        std::function<void()> ready) {
    if (pending_.empty()) dh_idle_request();
    pending_.push_back({std::move(drawing), scale_x, scale_y, std::move(ready)});
}

bool Refresher::work(double budget_ms) {
    const double until = emscripten_get_now() + budget_ms;
    size_t done = 0;
    while (done < pending_.size() && emscripten_get_now() < until) {
        Request& r = pending_[done++];
        if (auto drawing = r.drawing.lock()) drawing->make(r.scale_x, r.scale_y);
    }
    std::vector<Request> finished(std::make_move_iterator(pending_.begin()),
                                  std::make_move_iterator(pending_.begin() + long(done)));
    pending_.erase(pending_.begin(), pending_.begin() + long(done));
    for (Request& r : finished) {
        if (r.ready) r.ready();
    }
    if (!pending_.empty()) dh_idle_request();
    return !pending_.empty();
}

const std::shared_ptr<Refresher>& shared_refresher() {
    static const auto refresher = std::make_shared<Refresher>();
    return refresher;
}

}  // namespace platform::web

namespace platform::svg {

// The browser build's drawings: every run gets its own document, decoded by the browser. The
// package source waits for the decoding before it hands the package over (package_source.h).
std::string attach_drawings(const pugi::xml_document& doc, double width, double height,
                            std::vector<Leaf>& leaves, const std::weak_ptr<Background>&) {
    const LeafDocuments documents(doc);
    std::vector<std::string> texts;
    size_t document_bytes = 0, sheet_bytes = 0;
    for (const Leaf& leaf : leaves) {
        size_t sheets = 0;
        texts.push_back(documents.text_for(leaf.wrapper, &sheets));
        document_bytes += texts.back().size();
        sheet_bytes += sheets;
        if (document_bytes > kMaxDrawingBytes || sheet_bytes > kMaxSheetCopyBytes) {
            return over_drawing_budget();
        }
    }
    for (size_t i = 0; i < leaves.size(); ++i) {
        leaves[i].node->set_drawing(std::make_shared<web::BrowserDrawing>(
            texts[i], width, height, leaves[i].local_from_document, web::shared_refresher()));
    }
    return {};
}

}  // namespace platform::svg
