#pragma once
// librsvg behind the Drawing interface. Kept out of every header that the game logic includes.
//
// One RsvgArt holds a librsvg document: a package gives each run of drawing a document of its own
// (see leaf_document.h), so runs are drawn side by side on many threads. An RsvgHandle is not
// thread-safe, so all use of one goes through its art's mutex: the worker that loads a package
// makes the first rasters, and after the completion is posted the event thread and the threads
// it starts ask for more (a crisper zoom, a new window size). The mutex makes the hand-over safe.
// A drawing's cache of rasters has a lock of its own: a frame asking for a raster that is cached,
// or that another stands in for, never waits for the art's mutex.
//
// Memory stays bounded whatever the art holds: one raster is at most 16384 pixels a side, and the
// live rasters of one package hold at most 2^27 pixels (512 MiB); past that a drawing comes back
// empty rather than take the game down. The rasters at scale 1, which a load makes, hold at most
// 2^25 pixels (128 MiB): past that the budget says so, and the load refuses the package.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/drawing.h"
#include "platform/svg/background.h"
#include "platform/svg/transform.h"

typedef struct _RsvgHandle RsvgHandle;
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platform::svg {

// The raster pixels of one package, shared by its arts and their rasters' deleters.
struct PixelBudget {
    std::atomic<long> live{0};
    std::atomic<bool> load_exceeded{false};  // a scale-1 raster was refused
    // A job drawing the package's art was given up (svg_package_source.h): a raster not made yet
    // is never drawn again, on any thread, since the art may be what never ends.
    std::atomic<bool> given_up{false};

    // Sets given_up and wakes whoever waits for art left for the workers.
    void give_up();
    // A worker has drawn art that was left for it: wakes the waits.
    void left_art_drawn();
    // Waits until `left` is false, the package is given up, or `bound` has passed.
    void wait_for_left_art(const std::atomic<bool>& left, std::chrono::milliseconds bound);

  private:
    std::mutex left_mutex_;  // taken on its own, under no lock and taking none
    std::condition_variable left_changed_;
};

// The scale-1 rasters of one load hold at most this many pixels.
inline constexpr long kLoadPixelBudget = 1L << 25;

class RsvgArt {
  public:
    // Parses the prepared copy of a package (external references already removed) with no base
    // file, so librsvg itself cannot resolve anything outside the document either. `width` and
    // `height` are the document's viewport. Returns null and sets `error` when librsvg refuses it.
    // Arts that share `budget` (the runs of one package) share one budget of raster pixels.
    static std::shared_ptr<RsvgArt> load(std::string_view svg, double width, double height,
                                         std::string& error,
                                         std::shared_ptr<PixelBudget> budget = nullptr);
    ~RsvgArt();
    RsvgArt(const RsvgArt&) = delete;
    RsvgArt& operator=(const RsvgArt&) = delete;

    // Callers hold mutex() around both of these.
    // Ink rectangle of the element with that id, in document units; empty when it draws nothing.
    Rect ink_rect(const std::string& id) const;
    // Draws the element under the context's current transform (document units to device).
    bool render(cairo_t* cr, const std::string& id) const;
    // True when the document holds only plain vector art (shapes, groups, clip paths, gradients):
    // recording it keeps no more than its paths, with nothing drawn into pixels of librsvg's own.
    bool plain() const { return plain_; }
    std::mutex& mutex() const { return mutex_; }
    Rect viewport() const { return {0, 0, width_, height_}; }
    const std::shared_ptr<PixelBudget>& budget() const { return budget_; }
    // What librsvg holds for the parsed document, estimated from the text it was read from.
    size_t parsed_bytes() const { return parsed_bytes_; }
    // Measured on the dolls: the heap grew by about this many bytes per byte of text.
    static constexpr size_t kParsedBytesPerTextByte = 16;

  private:
    RsvgArt(RsvgHandle* handle, double width, double height, std::shared_ptr<PixelBudget> budget,
            size_t text_bytes)
        : handle_(handle),
          width_(width),
          height_(height),
          parsed_bytes_(text_bytes * kParsedBytesPerTextByte),
          budget_(std::move(budget)) {}

    RsvgHandle* handle_;
    double width_, height_;
    size_t parsed_bytes_;
    bool plain_ = false;
    mutable std::mutex mutex_;
    std::shared_ptr<PixelBudget> budget_;
};

class RsvgDrawing;

// Where a raster lies in device pixels: its offset from the local origin and its size.
struct RasterBox {
    int x0 = 0, y0 = 0, width = 0, height = 0;
};

// A run's drawing at scale 1 as cairo recorded it from librsvg, in local units.
struct RecordingDeleter {
    void operator()(cairo_surface_t* surface) const;
};
using Recording = std::unique_ptr<cairo_surface_t, RecordingDeleter>;

// The rasters frames ask for without waiting, made in batches on the background workers, all
// cores at once: every request made before a batch starts joins it. One per package.
class Refresher : public std::enable_shared_from_this<Refresher> {
  public:
    explicit Refresher(std::weak_ptr<Background> background) : background_(std::move(background)) {}
    // False when there are no workers to run on: the caller then makes the raster itself.
    bool request(std::shared_ptr<const RsvgDrawing> drawing, double scale_x, double scale_y,
                 std::function<void()> ready);
    // Starts the requests made so far at once, for a caller about to wait for them. Returns how
    // long it may wait (the workers' deadline), or nullopt when there are no workers.
    std::optional<std::chrono::milliseconds> start_now();

  private:
    struct Request {
        std::shared_ptr<const RsvgDrawing> drawing;
        double scale_x, scale_y;
        std::function<void()> ready;
    };
    std::weak_ptr<Background> background_;
    std::mutex mutex_;
    // The batch not yet started, if any. Weak: the queued work owns it, so work that the
    // workers drop unrun takes its batch along instead of leaving a cycle (batch -> drawing ->
    // this refresher -> batch) that nothing frees.
    std::weak_ptr<std::vector<Request>> pending_;
};

// One run of drawing, rasterised in the local units of the node that owns it.
class RsvgDrawing final : public Drawing, public std::enable_shared_from_this<RsvgDrawing> {
  public:
    // `local_from_document` maps document units to the owning node's local units (a translation
    // and scale: the inverse of the node's place in the document). With a refresher, frames that
    // must not wait get a raster of another scale while the exact one is made in the background.
    RsvgDrawing(std::shared_ptr<const RsvgArt> art, std::string id, Affine local_from_document,
                std::shared_ptr<Refresher> refresher = nullptr);

    Rect bounds() const override;
    const RsvgArt& art() const { return *art_; }
    std::shared_ptr<const Raster> raster(double scale_x, double scale_y) const override;
    std::shared_ptr<const Raster> raster_soon(double scale_x, double scale_y,
                                              const std::function<void()>& ready) const override;
    size_t kept_bytes() const override;
    void keep_only_raster(double scale_x, double scale_y) const override;
    bool given_up() const override { return art_->budget()->given_up; }
    // The pixels of the raster at scale 1 before trimming: what a load's budget counts before
    // anything is drawn. `drawn_next`: the scale-1 raster is made next, so plain art is measured
    // by recording it (see measure_ink); art drawn later, or at another scale, is measured by
    // librsvg's rectangles, which cost less than a recording that would wait.
    long pixels_at_load_scale(bool drawn_next) const;

    // The background's side of raster_soon: makes the raster unless a frame has since asked for
    // another scale (a window being resized asks for many), which its own batch will make.
    void make_if_still_wanted(double scale_x, double scale_y) const;

    // Art a load left for later (a wardrobe item not worn, a frame not shown) is drawn by the
    // workers only, since it may never finish: until one of them has drawn it, a frame shows
    // nothing of it and asks them for it, and raster() waits for them at most their deadline, or
    // until the job drawing it is given up, then goes without it. Before the package is posted.
    void leave_for_workers() const;
    // The job drawing what a load left: on a worker.
    void draw_left(double scale) const;

  private:
    // Callers hold the art's mutex (which cached_or_made takes the cache's lock under).
    std::shared_ptr<const Raster> cached_or_made(double scale_x, double scale_y) const;
    // Callers hold cache_mutex_.
    std::shared_ptr<const Raster> cached(double scale_x, double scale_y) const;
    // Callers hold cache_mutex_, after changing cache_.
    void count_raster_bytes() const;
    std::shared_ptr<const Raster> make_raster(double scale_x, double scale_y) const;
    // The device box a raster at this scale is drawn into, margin included; nullopt when there
    // is nothing to draw. Callers hold the art's mutex.
    std::optional<RasterBox> box_at(double scale_x, double scale_y) const;
    // A frame's raster for a drawing with none at any scale: made now if it was not left for the
    // workers and no other thread is drawing this art, else made in the background (the frame
    // shows nothing of it meanwhile).
    std::shared_ptr<const Raster> first_raster_soon(double scale_x, double scale_y,
                                                    const std::function<void()>& ready) const;
    // raster() of art left for the workers: theirs, waited for within their deadline, or empty.
    // Null when a worker has drawn it at another scale meanwhile: the caller may then draw it.
    std::shared_ptr<const Raster> raster_from_workers(double scale_x, double scale_y) const;
    // Where to draw, in local units: at scale 1 from the ink, at other scales from the tight
    // scale-1 raster.
    std::optional<Rect> area_to_draw(double scale_x, double scale_y) const;
    // The ink in local units. With `record`, plain art is recorded at scale 1, which measures
    // its ink exactly and is then played back into the scale-1 raster, so librsvg walks it once
    // rather than once to measure and again to draw; other art is measured by librsvg's
    // rectangles.
    Rect measure_ink(bool record) const;

    std::shared_ptr<const RsvgArt> art_;
    std::string id_;
    Affine local_from_document_;
    // Guarded by art_->mutex().
    mutable std::optional<Rect> ink_;     // local units
    mutable bool ink_recorded_ = false;   // ink_ is cairo's, tight: no margin needed
    mutable Recording recording_;         // until the scale-1 raster is made
    mutable std::optional<Rect> extent_;  // local units: a raster made (at 1 once there is one),
                                          // one pixel wider
    // Guarded by a lock of their own, so that a frame finding a raster or a stand-in never waits
    // for one being drawn (which may never end: see svg_package_source.h). Taken under the art's
    // mutex, never the other way round.
    mutable std::mutex cache_mutex_;
    mutable std::vector<std::shared_ptr<const Raster>> cache_;    // newest last
    mutable std::optional<std::pair<double, double>> requested_;  // the scale being made
    // The bytes of cache_, readable without a lock: a package being kept is counted while a
    // worker may still be rasterising its hidden art.
    mutable std::atomic<size_t> raster_bytes_ = 0;
    // Left for the workers, and none of them has drawn it yet.
    mutable std::atomic<bool> left_ = false;
    std::shared_ptr<Refresher> refresher_;
};

}  // namespace platform::svg
