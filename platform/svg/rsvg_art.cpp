#include "platform/svg/rsvg_art.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/rects.h"
#include "platform/svg/parallel.h"

namespace platform::svg {

namespace {

// Rasters of one drawing kept for the scales asked for most recently (the stage's scale, the
// zoomed scale, and a window being resized).
constexpr size_t kCachedScales = 4;
// A raster never grows past this, whatever the art's coordinates or the scale asked for.
constexpr int kMaxSide = 16384;
constexpr long kMaxPixels = 1L << 26;
constexpr long kPackagePixelBudget = 1L << 27;

Rect map_rect(const Affine& m, const Rect& r) {
    const double x1 = m.a * r.x + m.e, x2 = m.a * (r.x + r.width) + m.e;
    const double y1 = m.d * r.y + m.f, y2 = m.d * (r.y + r.height) + m.f;
    return {std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1)};
}

std::shared_ptr<const Raster> empty_raster(double sx, double sy) {
    auto r = std::make_shared<Raster>();
    r->scale_x = sx;
    r->scale_y = sy;
    return r;
}

// Shrinks the raster, in place, to the smallest box holding every pixel with some alpha. Trimming
// also undoes librsvg 2.54's ink rectangles of straight stroked paths, which reach out to the
// origin.
void trim_to_ink(Raster& r) {
    const int w = r.width, h = r.height;
    auto row = [&](int j) { return &r.pixels[size_t(j) * w]; };
    int left = w, right = -1, top = h, bottom = -1;
    for (int j = 0; j < h; ++j) {
        const uint32_t* p = row(j);
        int first = 0;
        while (first < w && (p[first] >> 24) == 0) ++first;
        if (first == w) continue;
        int last = w - 1;
        while ((p[last] >> 24) == 0) --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, j);
        bottom = j;
    }
    if (right < 0) {
        r.width = r.height = 0;
        r.pixels = {};
        return;
    }
    const int tw = right - left + 1, th = bottom - top + 1;
    if (tw == w && th == h) return;
    // Rows move towards the front only, so copying in order never overwrites a row still needed.
    for (int j = 0; j < th; ++j) {
        std::memmove(&r.pixels[size_t(j) * tw], row(top + j) + left, size_t(tw) * sizeof(uint32_t));
    }
    r.x0 += left;
    r.y0 += top;
    r.width = tw;
    r.height = th;
    r.pixels.resize(size_t(tw) * th);
    r.pixels.shrink_to_fit();
}

// Maps the art's document units onto what `cr` draws.
void transform(cairo_t* cr, const Affine& m) {
    const cairo_matrix_t matrix{m.a, m.b, m.c, m.d, m.e, m.f};
    cairo_transform(cr, &matrix);
}

// Whether a run's document holds only the elements the art is drawn with, and nothing that librsvg
// draws through a surface of its own (a filter in any form, a mask, a group's opacity, a blend, a
// clip in the units of its box): librsvg then records nothing but paths, clips and gradients, no
// more than the document's own shapes, and cairo's ink of them is tight. Any other element (a
// style sheet, an image, a namespaced one) or a '<' in text counts as not plain, which only costs
// such art the measuring pass it always had.
bool plain_art(std::string_view svg) {
    static constexpr std::string_view kPlain[] = {
        "svg",      "g",       "path", "rect",     "circle",         "ellipse",        "line",
        "polyline", "polygon", "defs", "clipPath", "linearGradient", "radialGradient", "stop",
        "title",    "desc"};
    for (const std::string_view effect :
         {"filter", "mask", "clipPathUnits", "mix-blend-mode", "isolation"}) {
        if (svg.find(effect) != std::string_view::npos) return false;
    }
    // A whole group's opacity is drawn through a scratch surface, which cairo records as a paint
    // as large as the viewport; a paint's own opacity is not.
    for (size_t at = svg.find("opacity"); at != std::string_view::npos;
         at = svg.find("opacity", at + 1)) {
        const std::string_view before = svg.substr(0, at);
        if (!before.ends_with("fill-") && !before.ends_with("stroke-") &&
            !before.ends_with("stop-")) {
            return false;
        }
    }
    for (size_t at = svg.find('<'); at != std::string_view::npos; at = svg.find('<', at + 1)) {
        if (at + 1 < svg.size() &&
            (svg[at + 1] == '/' || svg[at + 1] == '!' || svg[at + 1] == '?')) {
            continue;
        }
        size_t end = at + 1;
        while (end < svg.size() &&
               std::string_view(" \t\r\n/>").find(svg[end]) == std::string_view::npos) {
            ++end;
        }
        const std::string_view name = svg.substr(at + 1, end - at - 1);
        if (std::find(std::begin(kPlain), std::end(kPlain), name) == std::end(kPlain)) return false;
    }
    return true;
}

}  // namespace

void RecordingDeleter::operator()(cairo_surface_t* surface) const {
    cairo_surface_destroy(surface);
}

std::shared_ptr<RsvgArt> RsvgArt::load(std::string_view svg, double width, double height,
                                       std::string& error, std::shared_ptr<PixelBudget> budget) {
    GError* gerror = nullptr;
    RsvgHandle* handle =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &gerror);
    if (!handle) {
        error = "the renderer refused the art: ";
        error += gerror ? gerror->message : "unknown error";
        if (gerror) g_error_free(gerror);
        return nullptr;
    }
    if (!budget) budget = std::make_shared<PixelBudget>();
    auto art =
        std::shared_ptr<RsvgArt>(new RsvgArt(handle, width, height, std::move(budget), svg.size()));
    art->plain_ = plain_art(svg);
    return art;
}

RsvgArt::~RsvgArt() {
    g_object_unref(handle_);
}

Rect RsvgArt::ink_rect(const std::string& id) const {
    const RsvgRectangle viewport{0, 0, width_, height_};
    RsvgRectangle ink{}, logical{};
    const std::string ref = "#" + id;
    GError* gerror = nullptr;
    if (!rsvg_handle_get_geometry_for_layer(handle_, ref.c_str(), &viewport, &ink, &logical,
                                            &gerror)) {
        if (gerror) g_error_free(gerror);
        return {};
    }
    // 2.54's ink rectangle leaves out images and the logical one leaves out strokes: the union
    // holds both, and trimming the raster takes away what it holds too much.
    return united(Rect{ink.x, ink.y, ink.width, ink.height},
                  {logical.x, logical.y, logical.width, logical.height});
}

bool RsvgArt::render(cairo_t* cr, const std::string& id) const {
    const RsvgRectangle viewport{0, 0, width_, height_};
    const std::string ref = "#" + id;
    GError* gerror = nullptr;
    const bool ok = rsvg_handle_render_layer(handle_, cr, ref.c_str(), &viewport, &gerror);
    if (gerror) g_error_free(gerror);
    return ok;
}

void PixelBudget::give_up() {
    given_up = true;
    left_art_drawn();
}

void PixelBudget::left_art_drawn() {
    // Taken and let go, so that a wait between its check and its sleep cannot miss the news.
    { std::lock_guard lock(left_mutex_); }
    left_changed_.notify_all();
}

void PixelBudget::wait_for_left_art(const std::atomic<bool>& left,
                                    std::chrono::milliseconds bound) {
    std::unique_lock lock(left_mutex_);
    left_changed_.wait_for(lock, bound, [&] { return !left || given_up; });
}

bool Refresher::request(std::shared_ptr<const RsvgDrawing> drawing, double sx, double sy,
                        std::function<void()> ready) {
    std::lock_guard lock(mutex_);
    if (auto pending = pending_.lock(); pending && !background_.expired()) {
        pending->push_back({std::move(drawing), sx, sy, std::move(ready)});
        return true;
    }
    const auto background = background_.lock();
    if (!background) return false;
    auto batch = std::make_shared<std::vector<Request>>();
    batch->push_back({std::move(drawing), sx, sy, std::move(ready)});
    pending_ = batch;
    auto work = [self = shared_from_this(), batch] {
        {
            std::lock_guard started(self->mutex_);  // later requests go to the next batch
            if (self->pending_.lock() == batch) self->pending_.reset();
        }
        const std::vector<Request>& requests = *batch;
        parallel_for(requests.size(), [&](size_t i) {
            requests[i].drawing->make_if_still_wanted(requests[i].scale_x, requests[i].scale_y);
        });
    };
    auto done = [batch] {
        for (const Request& r : *batch) {
            if (r.ready) r.ready();
        }
    };
    if (!background->run(std::move(work), std::move(done))) {
        pending_.reset();
        return false;
    }
    return true;
}

std::optional<std::chrono::milliseconds> Refresher::start_now() {
    const auto background = background_.lock();
    if (!background) return std::nullopt;
    background->start_now();
    return background->deadline();
}

RsvgDrawing::RsvgDrawing(std::shared_ptr<const RsvgArt> art, std::string id,
                         Affine local_from_document, std::shared_ptr<Refresher> refresher)
    : art_(std::move(art)),
      id_(std::move(id)),
      local_from_document_(local_from_document),
      refresher_(std::move(refresher)) {}

std::shared_ptr<const Raster> RsvgDrawing::raster_soon(double sx, double sy,
                                                       const std::function<void()>& ready) const {
    bool none_at_all = false;
    {
        std::lock_guard lock(cache_mutex_);
        std::shared_ptr<const Raster> stand_in;
        for (auto it = cache_.rbegin(); it != cache_.rend(); ++it) {
            if ((*it)->scale_x == sx && (*it)->scale_y == sy) return *it;
            // The nearest scale stands in best; among equals the newest.
            auto distance = [&](const Raster& r) { return std::abs(std::log(r.scale_x / sx)); };
            if (!stand_in || distance(**it) < distance(*stand_in)) stand_in = *it;
        }
        if (stand_in && refresher_) {
            if (requested_ == std::pair{sx, sy}) return stand_in;
            if (refresher_->request(shared_from_this(), sx, sy, ready)) {
                requested_ = {sx, sy};
                return stand_in;
            }
        }
        none_at_all = !stand_in && refresher_;
    }
    if (none_at_all) return first_raster_soon(sx, sy, ready);
    return raster(sx, sy);  // no workers: made now
}

// Art left for later (a wardrobe item worn before its raster was made) is drawn by a worker, as
// its art might never finish: the frame waits for nothing, and the raster follows when the worker
// is done. Other art with no raster yet is drawn at once unless a worker is drawing it.
std::shared_ptr<const Raster> RsvgDrawing::first_raster_soon(
    double sx, double sy, const std::function<void()>& ready) const {
    if (art_->budget()->given_up) return empty_raster(sx, sy);
    if (!left_) {
        std::unique_lock art(art_->mutex(), std::try_to_lock);
        if (art) return cached_or_made(sx, sy);
    }
    std::lock_guard lock(cache_mutex_);
    if (auto hit = cached(sx, sy)) return hit;  // the worker has just made it
    if (requested_ != std::pair{sx, sy} && refresher_->request(shared_from_this(), sx, sy, ready)) {
        requested_ = {sx, sy};
    }
    return empty_raster(sx, sy);
}

size_t RsvgDrawing::kept_bytes() const {
    return art_->parsed_bytes() + raster_bytes_;
}

void RsvgDrawing::count_raster_bytes() const {
    size_t bytes = 0;
    for (const auto& r : cache_) bytes += r->pixels.size() * sizeof(uint32_t);
    raster_bytes_ = bytes;
}

// Under the cache's lock only, so that it never waits for a raster being drawn.
void RsvgDrawing::keep_only_raster(double sx, double sy) const {
    std::lock_guard lock(cache_mutex_);
    std::shared_ptr<const Raster> nearest = nearest_raster(cache_, sx, sy);
    cache_.clear();
    if (nearest) cache_.push_back(std::move(nearest));
    count_raster_bytes();
    // A crisp raster asked for and not yet made is no longer wanted either.
    if (requested_ != std::pair{sx, sy}) requested_.reset();
}

Rect RsvgDrawing::bounds() const {
    auto r = raster(1, 1);
    return {double(r->x0), double(r->y0), double(r->width), double(r->height)};
}

std::shared_ptr<const Raster> RsvgDrawing::raster(double scale_x, double scale_y) const {
    {
        std::lock_guard lock(cache_mutex_);
        if (auto hit = cached(scale_x, scale_y)) return hit;
    }
    if (art_->budget()->given_up) return empty_raster(scale_x, scale_y);
    if (left_) {
        if (auto theirs = raster_from_workers(scale_x, scale_y)) return theirs;
    }
    std::lock_guard lock(art_->mutex());
    return cached_or_made(scale_x, scale_y);
}

std::shared_ptr<const Raster> RsvgDrawing::raster_from_workers(double sx, double sy) const {
    {
        std::lock_guard lock(cache_mutex_);
        if (requested_ != std::pair{sx, sy} &&
            refresher_->request(shared_from_this(), sx, sy, {})) {
            requested_ = {sx, sy};
        }
    }
    auto& budget = *art_->budget();
    if (const auto bound = refresher_->start_now()) budget.wait_for_left_art(left_, *bound);
    std::lock_guard lock(cache_mutex_);
    if (auto hit = cached(sx, sy)) return hit;
    if (!left_ && !budget.given_up) return nullptr;
    // Not drawn in time: the picture goes without it, and the next frame asks again.
    if (requested_ == std::pair{sx, sy}) requested_.reset();
    return empty_raster(sx, sy);
}

void RsvgDrawing::leave_for_workers() const {
    if (refresher_) left_ = true;  // without workers, whoever needs it draws it
}

// Both may wait for a stuck drawing of the same art: once it is given up, they draw nothing.
void RsvgDrawing::draw_left(double scale) const {
    if (art_->budget()->given_up) return;
    std::lock_guard lock(art_->mutex());
    if (!art_->budget()->given_up) cached_or_made(scale, scale);
}

void RsvgDrawing::make_if_still_wanted(double sx, double sy) const {
    if (art_->budget()->given_up) return;
    std::lock_guard lock(art_->mutex());
    if (art_->budget()->given_up) return;
    {
        std::lock_guard cache_lock(cache_mutex_);
        if (requested_ != std::pair{sx, sy}) return;
    }
    cached_or_made(sx, sy);
}

std::shared_ptr<const Raster> RsvgDrawing::cached(double scale_x, double scale_y) const {
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if ((*it)->scale_x == scale_x && (*it)->scale_y == scale_y) {
            auto hit = *it;
            cache_.erase(it);
            cache_.push_back(hit);
            return hit;
        }
    }
    return nullptr;
}

std::shared_ptr<const Raster> RsvgDrawing::cached_or_made(double scale_x, double scale_y) const {
    {
        std::lock_guard lock(cache_mutex_);
        if (auto hit = cached(scale_x, scale_y)) return hit;
    }
    auto made = make_raster(scale_x, scale_y);
    {
        std::lock_guard lock(cache_mutex_);
        if (requested_ == std::pair{scale_x, scale_y}) requested_.reset();
        if (cache_.size() == kCachedScales) cache_.erase(cache_.begin());
        cache_.push_back(made);
        count_raster_bytes();
    }
    if (left_.exchange(false)) art_->budget()->left_art_drawn();
    return made;
}

std::optional<Rect> RsvgDrawing::area_to_draw(double sx, double sy) const {
    // librsvg 2.54's rectangles can be far too large (straight strokes reach out to the origin),
    // which costs a lot of clearing and trimming at high scales; a raster already made is tight.
    // A load at the window's scale (not 1) draws from librsvg's rectangles rather than make a
    // raster at 1 first that its frames never show.
    if ((sx != 1 || sy != 1) && extent_) return extent_;
    if (!ink_) ink_ = measure_ink(sx == 1 && sy == 1);
    if (ink_->empty()) return std::nullopt;
    // Art far outside the stage is never seen; the margin leaves room for zooming out.
    const Rect vp = art_->viewport();
    const Rect area{vp.x - vp.width / 2, vp.y - vp.height / 2, vp.width * 2, vp.height * 2};
    return intersection(*ink_, map_rect(local_from_document_, area));
}

Rect RsvgDrawing::measure_ink(bool record) const {
    if (!record || !art_->plain()) return map_rect(local_from_document_, art_->ink_rect(id_));
    Recording recording(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr));
    cairo_t* cr = cairo_create(recording.get());
    transform(cr, local_from_document_);
    const bool drawn = art_->render(cr, id_);
    cairo_destroy(cr);
    if (!drawn || cairo_surface_status(recording.get()) != CAIRO_STATUS_SUCCESS) return {};
    double x = 0, y = 0, width = 0, height = 0;
    cairo_recording_surface_ink_extents(recording.get(), &x, &y, &width, &height);
    if (!(width > 0 && height > 0)) return {};
    recording_ = std::move(recording);
    ink_recorded_ = true;
    return {x, y, width, height};
}

std::optional<RasterBox> RsvgDrawing::box_at(double sx, double sy) const {
    if (!(sx > 0 && sy > 0 && sx <= 1000 && sy <= 1000)) return std::nullopt;
    const std::optional<Rect> area = area_to_draw(sx, sy);
    if (!area || area->empty()) return std::nullopt;
    const Rect& local = *area;

    // One pixel of margin each side for antialiasing, where the ink is librsvg's estimate;
    // trimming takes away what stays clear. cairo's recorded ink holds every pixel touched.
    const double margin = ink_recorded_ && sx == 1 && sy == 1 ? 0 : 1;
    const double x0 = std::floor(local.x * sx) - margin, y0 = std::floor(local.y * sy) - margin;
    const double x1 = std::ceil((local.x + local.width) * sx) + margin;
    const double y1 = std::ceil((local.y + local.height) * sy) + margin;
    // Absurd transforms (scales near zero or overflowing) leave nothing that fits a raster.
    constexpr double kFar = 1 << 30;
    if (!(std::abs(x0) < kFar && std::abs(y0) < kFar && std::abs(x1) < kFar &&
          std::abs(y1) < kFar)) {
        return std::nullopt;
    }
    const int w = int(std::min<double>(x1 - x0, kMaxSide));
    const int h = int(std::min<double>({y1 - y0, double(kMaxSide), double(kMaxPixels / w)}));
    return RasterBox{int(x0), int(y0), w, h};
}

long RsvgDrawing::pixels_at_load_scale(bool drawn_next) const {
    std::lock_guard lock(art_->mutex());
    if (!ink_ && !extent_) ink_ = measure_ink(drawn_next);
    const auto box = box_at(1, 1);
    return box ? long(box->width) * box->height : 0;
}

std::shared_ptr<const Raster> RsvgDrawing::make_raster(double sx, double sy) const {
    const std::optional<RasterBox> box = box_at(sx, sy);
    // Played back at scale 1 only: a recording holds librsvg's drawing at that scale. Either way
    // the first raster sets the extent that later ones are drawn in, and it is not needed again.
    const Recording recording = std::move(recording_);
    if (!box) return empty_raster(sx, sy);
    const double x0 = box->x0, y0 = box->y0;
    const int w = box->width, h = box->height;

    const auto& budget = art_->budget();
    const bool load_scale = sx == 1 && sy == 1;
    if (budget->live + long(w) * h > (load_scale ? kLoadPixelBudget : kPackagePixelBudget)) {
        if (load_scale) budget->load_exceeded = true;
        return empty_raster(sx, sy);
    }
    auto out = std::make_unique<Raster>();
    out->scale_x = sx;
    out->scale_y = sy;
    out->x0 = int(x0);
    out->y0 = int(y0);
    out->width = w;
    out->height = h;
    // librsvg draws straight into the raster's own pixels (ARGB32 rows need no padding).
    try {
        out->pixels.resize(size_t(w) * h);
    } catch (const std::bad_alloc&) {
        return empty_raster(sx, sy);
    }
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(out->pixels.data()),
                                            CAIRO_FORMAT_ARGB32, w, h, w * int(sizeof(uint32_t)));
    bool drawn = false;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_t* cr = cairo_create(surface);
        if (recording && load_scale) {
            cairo_set_source_surface(cr, recording.get(), -x0, -y0);
            cairo_paint(cr);
            drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
        } else {
            cairo_translate(cr, -x0, -y0);
            cairo_scale(cr, sx, sy);
            transform(cr, local_from_document_);
            drawn = art_->render(cr, id_);
        }
        cairo_destroy(cr);
        cairo_surface_finish(surface);
    }
    cairo_surface_destroy(surface);
    if (!drawn) return empty_raster(sx, sy);
    trim_to_ink(*out);
    if (sx == 1 && sy == 1) {
        extent_ = out->width == 0
                      ? Rect{}
                      : Rect{out->x0 - 1.0, out->y0 - 1.0, out->width + 2.0, out->height + 2.0};
    } else if (!extent_ && out->width > 0) {
        // Its pixels, one pixel wider each side, in local units.
        extent_ = Rect{(out->x0 - 1.0) / sx, (out->y0 - 1.0) / sy, (out->width + 2.0) / sx,
                       (out->height + 2.0) / sy};
    }
    const long kept = long(out->width) * out->height;
    budget->live += kept;
    return std::shared_ptr<const Raster>(out.release(), [budget, kept](const Raster* r) {
        budget->live -= kept;
        delete r;
    });
}

}  // namespace platform::svg
