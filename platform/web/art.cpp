#include "platform/web/art.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

#include "platform/svg/drawings.h"
#include "platform/svg/leaf_document.h"
#include "platform/web/bridge.h"
#include "platform/web/joinable_run.h"

namespace platform::web {
namespace {

constexpr size_t kCachedScales = 3;
// The ink is found from a sketch at this many pixels per document unit, and widened by this
// many local units on each side (the browser's edges at the device scale reach a little further).
constexpr double kSketchScale = 0.25;
constexpr double kInkMargin = 3.0;
constexpr int kMaxSide = 16384;  // as on the desktop: a raster is at most this wide or high
// The boxes of the package being read (ReadingWithInk).
const std::vector<InkBox>* reading_ink = nullptr;
// Idle-time decoding joins at most this many runs, and this much of their text (but one run
// always), into one image at a time. Fewer images cost the page less in all; but the browser
// parses an image in the task that asked for it, about 3 ms a KB on a phone (a quarter of this
// machine's speed), and a tap landing meanwhile waits for it: this keeps such a task near the
// 50 ms a browser calls a long task, where 12 runs to an image made tasks of 50 to 90 ms.
constexpr size_t kDecodedAtIdle = 6;
constexpr size_t kDecodedAtIdleText = 10 * 1024;
// What the page holds for a decoded run, per byte of its document's text (docs/performance.md).
constexpr size_t kDecodedBytesPerTextByte = 16;

bool same_scale(double a, double b) {
    return std::abs(a - b) <= 1e-9 * std::max(std::abs(a), std::abs(b));
}

// A run whose ink at a scale is more than this many times the part of it on screen (with a
// quarter of the screen around it) gets a raster of that part only: zoomed in, a doll's dress is
// three screens high on a phone, and drawing, reading and tinting it whole took seconds.
constexpr double kPartShare = 1.25;
constexpr double kPartMargin = 0.25;

Rect intersect(const Rect& a, const Rect& b) {
    const double x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const double x1 = std::min(a.x + a.width, b.x + b.width);
    const double y1 = std::min(a.y + a.height, b.y + b.height);
    return x1 > x0 && y1 > y0 ? Rect{x0, y0, x1 - x0, y1 - y0} : Rect{};
}

// The rectangle that a translate-and-scale map makes of a box of the document.
Rect map_rect(const svg::Affine& m, const InkBox& box) {
    const double x0 = m.a * box.x0 + m.e, x1 = m.a * box.x1 + m.e;
    const double y0 = m.d * box.y0 + m.f, y1 = m.d * box.y1 + m.f;
    return {std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0)};
}

// Run `run`'s ink measured beforehand, in document units, cut to its viewport (which the browser
// cuts the image to): a box from the file can never reach outside the run's document.
std::optional<InkBox> known_ink(size_t run, size_t runs, double width, double height) {
    if (!reading_ink || reading_ink->size() != runs) return std::nullopt;
    const InkBox& b = (*reading_ink)[run];
    const InkBox cut{std::max(b.x0, 0.0), std::max(b.y0, 0.0), std::min(b.x1, width),
                     std::min(b.y1, height)};
    return cut.empty() ? InkBox{} : cut;
}

int create_image(const std::string& svg, const std::vector<std::string>& shared, double width,
                 double height, bool alone, const std::optional<InkBox>& ink) {
    std::vector<const char*> texts;
    std::vector<int> lengths;
    for (const std::string& s : shared) {
        texts.push_back(s.data());
        lengths.push_back(int(s.size()));
    }
    return dh_image_create(svg.data(), int(svg.size()), texts.data(), lengths.data(),
                           int(shared.size()), width, height, alone ? 1 : 0,
                           ink ? &ink->x0 : nullptr);
}

}  // namespace

ReadingWithInk::ReadingWithInk(const std::vector<InkBox>* boxes) {
    reading_ink = boxes;
}
ReadingWithInk::~ReadingWithInk() {
    reading_ink = nullptr;
}

PageRaster::~PageRaster() {
    dh_raster_release(canvas);
}

BrowserDrawing::BrowserDrawing(const std::string& svg, const std::vector<std::string>& shared,
                               bool alone, double width, double height,
                               svg::Affine local_from_document, std::optional<InkBox> ink,
                               std::shared_ptr<ArtQueue> queue,
                               std::shared_ptr<Refresher> refresher)
    : image_(create_image(svg, shared, width, height, alone, ink)),
      text_bytes_(svg.size()),
      width_(width),
      height_(height),
      local_(local_from_document),
      whole_(map_rect(local_, {0, 0, width, height})),
      sketch_scale_(kSketchScale / std::max(std::abs(local_.a), std::abs(local_.d))),
      sketch_x0_(int(std::floor(whole_.x * sketch_scale_))),
      sketch_y0_(int(std::floor(whole_.y * sketch_scale_))),
      queue_(std::move(queue)),
      refresher_(std::move(refresher)) {
    if (ink) known_ = ink->empty() ? Rect{} : map_rect(local_, *ink);
}

BrowserDrawing::~BrowserDrawing() {
    queue_->forget(*this);
    dh_image_release(image_);
}

void BrowserDrawing::decode() {
    if (state_ != State::waiting) return;
    state_ = State::decoding;
    queue_->started(*this);
    dh_image_decode(image_);
}

void BrowserDrawing::decode_together(const std::vector<BrowserDrawing*>& drawings) {
    std::vector<int> images;
    for (BrowserDrawing* d : drawings) {
        if (d->state_ != State::waiting) continue;
        d->state_ = State::decoding;
        d->queue_->started(*d);
        images.push_back(d->image_);
    }
    if (!images.empty()) dh_images_decode(images.data(), int(images.size()));
}

void BrowserDrawing::decoded(bool ok) {
    if (state_ != State::decoding) return;
    state_ = ok ? State::decoded : State::failed;
    if (ok && known_) {
        ink_ = known_;
        state_ = State::ready;
    }
    if (!ok && note_ && !note_->reported) {
        note_->reported = true;
        dh_report(("dollhouse: " + note_->package +
                   ": the browser cannot draw some of the art; it is left out")
                      .c_str());
    }
}

BrowserDrawing::Sketch BrowserDrawing::sketch() const {
    const double s = sketch_scale_;
    const int x1 = int(std::ceil((whole_.x + whole_.width) * s));
    const int y1 = int(std::ceil((whole_.y + whole_.height) * s));
    return {s * local_.a,    s * local_.d,   s * local_.e - sketch_x0_, s * local_.f - sketch_y0_,
            x1 - sketch_x0_, y1 - sketch_y0_};
}

void BrowserDrawing::set_ink(int left, int top, int right, int bottom) {
    if (state_ != State::decoded) return;
    state_ = State::ready;
    if (right <= left || bottom <= top) {
        ink_ = Rect{};
        return;
    }
    const double s = sketch_scale_, m = kInkMargin;
    const double x = (sketch_x0_ + left) / s - m, y = (sketch_y0_ + top) / s - m;
    const double x_end = (sketch_x0_ + right) / s + m, y_end = (sketch_y0_ + bottom) / s + m;
    // Never beyond the document's own viewport, which the browser cuts the image to.
    const double cx = std::max(x, whole_.x), cy = std::max(y, whole_.y);
    ink_ = Rect{cx, cy, std::min(x_end, whole_.x + whole_.width) - cx,
                std::min(y_end, whole_.y + whole_.height) - cy};
}

bool BrowserDrawing::ensure_ink() const {
    if (state_ == State::decoded) queue_->find_pending_ink();
    return state_ == State::ready;
}

std::shared_ptr<PageRaster> BrowserDrawing::draw(const Rect& area, double scale_x,
                                                 double scale_y) const {
    const int x0 = int(std::floor(area.x * scale_x)), y0 = int(std::floor(area.y * scale_y));
    const int x1 = int(std::ceil((area.x + area.width) * scale_x));
    const int y1 = int(std::ceil((area.y + area.height) * scale_y));
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return nullptr;
    // Document point p lands on raster pixel scale * local(p) - (x0, y0).
    const int canvas = dh_raster_make(image_, scale_x * local_.a, scale_y * local_.d,
                                      scale_x * local_.e - x0, scale_y * local_.f - y0, w, h);
    if (!canvas) return nullptr;
    auto raster = std::make_shared<PageRaster>(canvas);
    raster->x0 = x0;
    raster->y0 = y0;
    raster->width = w;
    raster->height = h;
    raster->scale_x = scale_x;
    raster->scale_y = scale_y;
    return raster;
}

Rect BrowserDrawing::bounds() const {
    return ink_ ? *ink_ : Rect{};
}

// Whether a raster covers the part of the ink on screen (a raster of all of it always does).
bool BrowserDrawing::covers(const Raster& raster) const {
    if (!static_cast<const PageRaster&>(raster).part) return true;
    if (!shown_ || !same_scale(shown_->scale_x, raster.scale_x) ||
        !same_scale(shown_->scale_y, raster.scale_y) || !ink_) {
        return false;
    }
    const Rect need = intersect(*ink_, shown_->local);
    if (need.empty()) return true;
    // In its device pixels, which its own rounding may have widened.
    const double x0 = raster.x0 / raster.scale_x, y0 = raster.y0 / raster.scale_y;
    const double x1 = (raster.x0 + raster.width) / raster.scale_x;
    const double y1 = (raster.y0 + raster.height) / raster.scale_y;
    const double slack = 1e-6;
    return x0 <= need.x + slack && y0 <= need.y + slack && x1 >= need.x + need.width - slack &&
           y1 >= need.y + need.height - slack;
}

std::shared_ptr<const Raster> BrowserDrawing::cached(double scale_x, double scale_y,
                                                     bool whole) const {
    for (auto it = cache_.rbegin(); it != cache_.rend(); ++it) {
        const auto& r = static_cast<const PageRaster&>(**it);
        if (!same_scale(r.scale_x, scale_x) || !same_scale(r.scale_y, scale_y)) continue;
        if (whole ? !r.part : covers(r)) return *it;
    }
    return nullptr;
}

void BrowserDrawing::make(double scale_x, double scale_y) const {
    make(scale_x, scale_y, false);
}

// The part of its ink on screen at that scale, with the margin around it; nullopt when the
// screen at that scale is not known.
std::optional<Rect> BrowserDrawing::on_screen(double scale_x, double scale_y) const {
    if (!shown_ || !ink_ || !same_scale(shown_->scale_x, scale_x) ||
        !same_scale(shown_->scale_y, scale_y)) {
        return std::nullopt;
    }
    const Rect& s = shown_->local;
    const Rect around{s.x - kPartMargin * s.width, s.y - kPartMargin * s.height,
                      s.width * (1 + 2 * kPartMargin), s.height * (1 + 2 * kPartMargin)};
    return intersect(*ink_, around);
}

void BrowserDrawing::make(double scale_x, double scale_y, bool whole) const {
    if (!ensure_ink() || cached(scale_x, scale_y, whole) || ink_->empty()) return;
    Rect area = *ink_;
    bool part = false;
    if (const auto shown = whole ? std::nullopt : on_screen(scale_x, scale_y)) {
        if (shown->empty()) return;  // nothing of it is on screen: no frame draws any of it
        if (shown->width * shown->height * kPartShare < area.width * area.height) {
            area = *shown;
            part = true;
        }
    }
    std::shared_ptr<PageRaster> made = draw(area, scale_x, scale_y);
    if (!made) return;
    made->part = part;
    cache_.push_back(std::move(made));
    if (cache_.size() > kCachedScales) cache_.erase(cache_.begin());
}

bool BrowserDrawing::show_area(double scale_x, double scale_y, const Rect& local,
                               const Raster& drawn) const {
    shown_ = Shown{scale_x, scale_y, local};
    return !same_scale(drawn.scale_x, scale_x) || !same_scale(drawn.scale_y, scale_y) ||
           covers(drawn);
}

size_t BrowserDrawing::kept_bytes() const {
    size_t bytes = state_ == State::failed ? 0 : text_bytes_ * kDecodedBytesPerTextByte;
    for (const auto& r : cache_) bytes += size_t(r->width) * size_t(r->height) * 4;
    return bytes;
}

// The rasters let go free their canvases on the page for the next rasters drawn.
void BrowserDrawing::keep_only_raster(double scale_x, double scale_y) const {
    std::vector<std::shared_ptr<const Raster>> whole;  // a part would not do for a revisit
    for (const auto& r : cache_) {
        if (!static_cast<const PageRaster&>(*r).part) whole.push_back(r);
    }
    std::shared_ptr<const Raster> nearest =
        nearest_raster(whole.empty() ? cache_ : whole, scale_x, scale_y);
    cache_.clear();
    if (nearest) cache_.push_back(std::move(nearest));
}

std::shared_ptr<const Raster> BrowserDrawing::raster(double scale_x, double scale_y) const {
    make(scale_x, scale_y, true);
    return cached(scale_x, scale_y, true);
}

std::shared_ptr<const Raster> BrowserDrawing::raster_soon(
    double scale_x, double scale_y, const std::function<void()>& ready) const {
    if (state_ == State::waiting || state_ == State::decoding) {
        if (note_ && note_->stood_in) return nullptr;  // her poster is drawn meanwhile
        queue_->soon(const_cast<BrowserDrawing&>(*this), ready);
        return nullptr;
    }
    if (!ensure_ink()) return nullptr;
    if (auto exact = cached(scale_x, scale_y, false)) return exact;
    if (cache_.empty() || !refresher_) return raster(scale_x, scale_y);
    // Off screen at that scale: the nearest will do, as none of it is seen.
    const auto shown = on_screen(scale_x, scale_y);
    if (!shown || !shown->empty()) refresher_->request(weak_from_this(), scale_x, scale_y, ready);
    // The nearest scale looks closest once scaled; a part that misses what is shown, last.
    auto distance = [&](const auto& r) {
        const bool misses = r->scale_x == scale_x && !covers(*r);
        return std::abs(std::log(r->scale_x / scale_x)) + (misses ? 1e9 : 0);
    };
    return *std::min_element(cache_.begin(), cache_.end(), [&](const auto& a, const auto& b) {
        return distance(a) < distance(b);
    });
}

void find_ink(const std::vector<BrowserDrawing*>& drawings) {
    std::vector<BrowserDrawing*> measured;
    std::vector<double> specs;
    for (BrowserDrawing* d : drawings) {
        if (d->state() != BrowserDrawing::State::decoded) continue;
        const auto s = d->sketch();
        measured.push_back(d);
        specs.insert(specs.end(),
                     {double(d->image()), s.a, s.d, s.e, s.f, double(s.width), double(s.height)});
    }
    if (measured.empty()) return;
    std::vector<int> boxes(measured.size() * 4);
    dh_images_ink(specs.data(), int(measured.size()), boxes.data());
    for (size_t i = 0; i < measured.size(); ++i) {
        const int* b = &boxes[i * 4];
        measured[i]->set_ink(b[0], b[1], b[2], b[3]);
    }
}

void ArtQueue::later(const std::vector<std::shared_ptr<BrowserDrawing>>& drawings,
                     const std::string& package) {
    if (drawings.empty()) return;
    auto note = std::make_shared<PackageNote>(PackageNote{package});
    for (const auto& d : drawings) d->set_note(note);
    // The doll just shown goes first: the rest of a doll left meanwhile (kept for a revisit)
    // waits, rather than her art holding up the taps on the new one.
    later_.insert(later_.begin(), drawings.begin(), drawings.end());
    dh_idle_request();
}

void ArtQueue::soon(BrowserDrawing& drawing, std::function<void()> ready) {
    const bool first = wanted_.insert_or_assign(&drawing, std::move(ready)).second;
    if (first && drawing.state() == BrowserDrawing::State::waiting) asked_.push_back(&drawing);
}

void ArtQueue::start_wanted() {
    if (asked_.empty()) return;
    std::vector<BrowserDrawing*> asked;
    asked.swap(asked_);
    BrowserDrawing::decode_together(asked);
}

void ArtQueue::started(BrowserDrawing& drawing) {
    decoding_[drawing.image()] = &drawing;
}

void ArtQueue::decoded(int image, bool ok) {
    auto it = decoding_.find(image);
    if (it == decoding_.end()) return;
    BrowserDrawing* drawing = it->second;
    decoding_.erase(it);
    drawing->decoded(ok);
    finished(*drawing);
}

void ArtQueue::finished(BrowserDrawing& drawing) {
    if (drawing.state() == BrowserDrawing::State::decoded) to_measure_.insert(&drawing);
    auto wanted = wanted_.find(&drawing);
    if (wanted == wanted_.end()) {
        dh_idle_request();  // measured, and the next one started, when the page is idle
        return;
    }
    const auto ready = std::move(wanted->second);
    wanted_.erase(wanted);
    if (ready) ready();
}

void ArtQueue::forget(BrowserDrawing& drawing) {
    decoding_.erase(drawing.image());
    wanted_.erase(&drawing);
    std::erase(asked_, &drawing);
    to_measure_.erase(&drawing);
}

void ArtQueue::find_pending_ink() {
    const std::vector<BrowserDrawing*> drawings(to_measure_.begin(), to_measure_.end());
    to_measure_.clear();
    find_ink(drawings);
}

bool ArtQueue::work() {
    const bool measured = !to_measure_.empty();
    find_pending_ink();
    bool started = false;
    if (!held_ && decoding_.empty()) {
        std::vector<std::shared_ptr<BrowserDrawing>> next;  // kept alive while handed over
        size_t text = 0;
        while (next.size() < kDecodedAtIdle && !later_.empty()) {
            if (auto drawing = later_.front().lock();
                drawing && drawing->state() == BrowserDrawing::State::waiting) {
                if (!next.empty() && text + drawing->text_bytes() > kDecodedAtIdleText) break;
                text += drawing->text_bytes();
                next.push_back(std::move(drawing));
            }
            later_.pop_front();
        }
        std::vector<BrowserDrawing*> batch;
        batch.reserve(next.size());
        for (const auto& d : next) batch.push_back(d.get());
        BrowserDrawing::decode_together(batch);
        started = !batch.empty();
    }
    return measured || started;
}

size_t ArtQueue::waiting() const {
    size_t left = decoding_.size() + to_measure_.size();
    for (const auto& d : later_) {
        if (auto drawing = d.lock();
            drawing && drawing->state() == BrowserDrawing::State::waiting) {
            ++left;
        }
    }
    return left;
}

size_t ArtQueue::waiting_for(const std::string& package) const {
    size_t left = 0;
    const auto of_package = [&](const BrowserDrawing& d) {
        return d.note() && d.note()->package == package;
    };
    for (const auto& [image, drawing] : decoding_) left += of_package(*drawing);
    for (const auto& d : later_) {
        if (auto drawing = d.lock();
            drawing && drawing->state() == BrowserDrawing::State::waiting) {
            left += of_package(*drawing);
        }
    }
    return left;
}

bool ArtQueue::busy() const {
    return !decoding_.empty() || !to_measure_.empty() || (!held_ && waiting() > 0);
}

void ArtQueue::hold(bool held) {
    held_ = held;
    if (!held_) dh_idle_request();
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

const std::shared_ptr<ArtQueue>& shared_art_queue() {
    static const auto queue = std::make_shared<ArtQueue>();
    return queue;
}

const std::shared_ptr<Refresher>& shared_refresher() {
    static const auto refresher = std::make_shared<Refresher>();
    return refresher;
}

}  // namespace platform::web

namespace platform::svg {

// The browser composites a translucent shape as cheaply as its paint's own opacity (librsvg does
// not, opacity.h), and folding it cost a doll switch 4 to 14 ms in WebAssembly.
bool folds_opacity() {
    return false;
}

// The browser build's drawings: every run gets its own document, decoded by the browser when it
// is wanted (package_source.h says which before a load completes).
std::string attach_drawings(const pugi::xml_document& doc, double width, double height,
                            std::vector<Leaf>& leaves, const std::weak_ptr<Background>&) {
    static long long next_run = 1;  // ids made unique across every package, see joinable_run.h
    static long long next_package = 1;
    const std::string shared_prefix = "p" + std::to_string(next_package++) + "-";
    const LeafDocuments documents(doc);
    std::vector<web::JoinableRun> runs;
    size_t document_bytes = 0, sheet_bytes = 0;
    for (const Leaf& leaf : leaves) {
        size_t sheets = 0;
        // Each run's ids are made its own on the copy, before its one writing out as text.
        pugi::xml_document copy;
        documents.copy_for(leaf.wrapper, copy, &sheets);
        runs.push_back(web::make_joinable(copy, "r" + std::to_string(next_run++) + "-", width,
                                          height, shared_prefix));
        document_bytes += runs.back().text.size();
        sheet_bytes += sheets;
        if (document_bytes > kMaxDrawingBytes || sheet_bytes > kMaxSheetCopyBytes) {
            return over_drawing_budget();
        }
    }
    for (size_t i = 0; i < leaves.size(); ++i) {
        leaves[i].node->set_drawing(std::make_shared<web::BrowserDrawing>(
            runs[i].text, runs[i].shared, !runs[i].joinable, width, height,
            leaves[i].local_from_document, web::known_ink(i, leaves.size(), width, height),
            web::shared_art_queue(), web::shared_refresher()));
    }
    return {};
}

}  // namespace platform::svg
