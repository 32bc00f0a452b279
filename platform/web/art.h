#pragma once
// The art of one run of drawing, drawn by the browser's own SVG renderer: the run's own document
// (svg/leaf_document.h) becomes an image decoded by the page, then drawn into a canvas on the page
// at whatever device scale a frame needs, crisp at any zoom. The pixels stay in that canvas:
// frames are composed on the page (compositor.h).
//
// A doll has a few hundred runs and her first frame draws a fraction of them, so images are
// decoded only when wanted: the runs a package shows as read before its load completes (joined
// into a few images, joinable_run.h, as the browser's cost is per image), a run a frame needs at
// once (the frame shows it as soon as it is decoded), every other one when the page is idle, a
// dozen joined at a time (ArtQueue). Rasters cover only each run's ink: measured when the site was
// built (ink_box.h), or else found once from a small sketch, many runs' sketches drawn into one
// canvas and read back together.

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/scene/drawing.h"
#include "platform/svg/transform.h"
#include "platform/web/ink_box.h"

namespace platform::web {

class Refresher;
class ArtQueue;

// The package a drawing's art came from, for the one line said when some of it cannot be drawn;
// and whether her poster stands in for her art (poster.h), so that a frame asks none of it.
struct PackageNote {
    std::string package;
    bool reported = false;
    bool stood_in = false;
};

// A raster whose pixels live in a canvas on the page; its `pixels` stay empty. Every raster of
// the browser build is one.
struct PageRaster final : Raster {
    explicit PageRaster(int handle) : canvas(handle) {}
    ~PageRaster();
    PageRaster(const PageRaster&) = delete;
    PageRaster& operator=(const PageRaster&) = delete;
    int canvas;
    bool part = false;  // it covers only the part of the ink that was on screen, and around it
};
inline int canvas_of(const Raster& raster) {
    return static_cast<const PageRaster&>(raster).canvas;
}

class BrowserDrawing final : public Drawing, public std::enable_shared_from_this<BrowserDrawing> {
  public:
    // `svg` is decoded only once decode() asks for it; its viewport is `width` by `height`
    // document units. An `alone` document is never joined with others into one image
    // (joinable_run.h); `shared` holds the definitions taken out of `svg` that it shares with its
    // package's other runs. With `ink` (document units, measured beforehand), the run is ready to
    // draw once decoded; without, its ink is found from a sketch.
    BrowserDrawing(const std::string& svg, const std::vector<std::string>& shared, bool alone,
                   double width, double height, svg::Affine local_from_document,
                   std::optional<InkBox> ink, std::shared_ptr<ArtQueue> queue,
                   std::shared_ptr<Refresher> refresher);
    ~BrowserDrawing() override;
    BrowserDrawing(const BrowserDrawing&) = delete;
    BrowserDrawing& operator=(const BrowserDrawing&) = delete;

    enum class State { waiting, decoding, decoded, ready, failed };
    State state() const { return state_; }
    int image() const { return image_; }
    // Asks the page to decode the image, once; the answer comes through the queue.
    void decode();
    // The same for many at once: the page joins them into as few images as it can, each decoded
    // once (the browser's cost is per image); every drawing still gets its own answer.
    static void decode_together(const std::vector<BrowserDrawing*>& drawings);
    // Art that fails after its package loaded is left out, with one line for the package.
    void decoded(bool ok);
    void set_note(std::shared_ptr<PackageNote> note) { note_ = std::move(note); }
    // The package it came from, once that package has loaded.
    const PackageNote* note() const { return note_.get(); }

    // The sketch its ink is found from: the map of document points to sketch pixels, its size.
    struct Sketch {
        double a, d, e, f;
        int width, height;
    };
    Sketch sketch() const;
    // The sketch's drawn pixels are [left, right) x [top, bottom); none when right <= left.
    void set_ink(int left, int top, int right, int bottom);

    Rect bounds() const override;
    // Null until the art is decoded (raster_soon then asks for it at once).
    std::shared_ptr<const Raster> raster(double scale_x, double scale_y) const override;
    // The exact raster if it was made; otherwise the nearest one made (scaled by the frame) while
    // the exact one is made when the page is idle, then `ready` runs. Art not yet decoded is
    // decoded first, and `ready` runs once it can be drawn.
    std::shared_ptr<const Raster> raster_soon(double scale_x, double scale_y,
                                              const std::function<void()>& ready) const override;
    // The refresher's side of raster_soon: a run far larger than the screen at that scale gets a
    // raster of only the part of it on screen (show_area), and around it.
    void make(double scale_x, double scale_y) const;
    // The part of its local space on screen in the frame just collected, at the layer's scale.
    // False when the raster that frame drew at that scale covers too little of it (a run moved
    // since its part was made): the frame is then collected again.
    bool show_area(double scale_x, double scale_y, const Rect& local, const Raster& drawn) const;

    // Kept with its doll (kept_packages.h): the bytes of its rasters' pixels and an estimate of
    // what its decoded image holds in the page; and dropping the rasters but one.
    size_t kept_bytes() const override;
    void keep_only_raster(double scale_x, double scale_y) const override;
    // Art the browser could not decode is left out: a doll holding it is read again, as her
    // first visit was, rather than kept.
    bool given_up() const override { return state_ == State::failed; }
    // The length of its document's text.
    size_t text_bytes() const { return text_bytes_; }

  private:
    // At that scale: a raster of all its ink, or (`whole` false) one that covers the part on
    // screen.
    std::shared_ptr<const Raster> cached(double scale_x, double scale_y, bool whole) const;
    bool covers(const Raster& raster) const;
    std::optional<Rect> on_screen(double scale_x, double scale_y) const;
    void make(double scale_x, double scale_y, bool whole) const;
    // Draws `area` (local units) at the scale; null when nothing is drawn.
    std::shared_ptr<PageRaster> draw(const Rect& area, double scale_x, double scale_y) const;
    // Finds the ink of every decoded drawing now, when this one is among them.
    bool ensure_ink() const;

    int image_;
    size_t text_bytes_;  // of its document, for the estimate of its decoded image
    double width_, height_;
    svg::Affine local_;
    Rect whole_;           // the document's viewport in local units
    double sketch_scale_;  // sketch pixels per local unit
    int sketch_x0_, sketch_y0_;
    State state_ = State::waiting;
    std::optional<Rect> ink_;    // local units; empty rect when the run draws nothing
    std::optional<Rect> known_;  // the ink measured beforehand, once decoded
    mutable std::vector<std::shared_ptr<const Raster>> cache_;  // newest last
    struct Shown {
        double scale_x, scale_y;
        Rect local;
    };
    mutable std::optional<Shown> shown_;  // on screen in the frame collected last
    std::shared_ptr<ArtQueue> queue_;
    std::shared_ptr<Refresher> refresher_;
    std::shared_ptr<PackageNote> note_;  // set once its package has loaded
};

// Finds the ink of the drawings (decoded, or failed: those are left alone) with one read-back.
void find_ink(const std::vector<BrowserDrawing*>& drawings);

// Decodes what the page has not decoded yet. One for the whole game.
class ArtQueue {
  public:
    // Drawings of a package just loaded, to decode when the page is idle, in this order and
    // ahead of those of packages loaded before.
    void later(const std::vector<std::shared_ptr<BrowserDrawing>>& drawings,
               const std::string& package);
    // A frame needs the drawing: its decoding starts with start_wanted(); `ready` runs once it
    // can be drawn.
    void soon(BrowserDrawing& drawing, std::function<void()> ready);
    // Starts decoding what frames asked for since the last call, joined into as few images as
    // the page can (a category opened asks for a dozen runs at once, and the browser's cost is
    // mostly per image). Called once the event under way is handled.
    void start_wanted();
    // The page's answer for an image.
    void decoded(int image, bool ok);
    // Finds the ink of every drawing decoded and not yet measured, with one read-back.
    void find_pending_ink();
    // When the page is idle: measures what was decoded, starts the next decodes. True when it did
    // either (the browser parses an image in the task that asks for it).
    bool work();
    // Drawings a frame waits for.
    size_t urgent() const { return wanted_.size(); }
    // Drawings not yet ready to draw; or only those of one package loaded, still to decode.
    size_t waiting() const;
    size_t waiting_for(const std::string& package) const;
    // Whether work is on its way: a decoding, art to measure, or art left for idle time while
    // that is not held.
    bool busy() const;
    // Tests hold idle-time decoding, to show what a frame does with art that is not yet decoded.
    void hold(bool held);

    // The drawings' side.
    void started(BrowserDrawing& drawing);
    void finished(BrowserDrawing& drawing);
    void forget(BrowserDrawing& drawing);

  private:
    std::deque<std::weak_ptr<BrowserDrawing>> later_;
    std::map<int, BrowserDrawing*> decoding_;  // by image
    std::map<BrowserDrawing*, std::function<void()>> wanted_;
    std::vector<BrowserDrawing*> asked_;  // wanted, their decoding not yet started
    std::set<BrowserDrawing*> to_measure_;
    bool held_ = false;
};

// Makes the crisp rasters that frames asked for, a few milliseconds at a time when the page is
// idle, then lets each asker know. One for the whole game.
class Refresher {
  public:
    void request(std::weak_ptr<const BrowserDrawing> drawing, double scale_x, double scale_y,
                 std::function<void()> ready);
    // Works for about `budget_ms`; true when work is left.
    bool work(double budget_ms);

  private:
    struct Request {
        std::weak_ptr<const BrowserDrawing> drawing;
        double scale_x, scale_y;
        std::function<void()> ready;
    };
    std::vector<Request> pending_;
};

// The ink boxes of the package being read, one per run in the reader's order, for the drawings
// made meanwhile: set around reading it (on the page's one thread).
class ReadingWithInk {
  public:
    explicit ReadingWithInk(const std::vector<InkBox>* boxes);
    ~ReadingWithInk();
    ReadingWithInk(const ReadingWithInk&) = delete;
    ReadingWithInk& operator=(const ReadingWithInk&) = delete;
};

// The queue and the refresher that every package's drawings share.
const std::shared_ptr<ArtQueue>& shared_art_queue();
const std::shared_ptr<Refresher>& shared_refresher();

}  // namespace platform::web
