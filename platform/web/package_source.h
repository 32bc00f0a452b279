#pragma once
// Screen packages fetched from the site: `<name>.svg` beside the page. The bytes go through the
// same reader as on the desktop (svg/parse.h: limits, structure, the prepared per-run documents);
// the browser then decodes the documents of the runs the package shows as read (a superset of what
// the screen's first frame draws: the screen's start-up mostly hides), and once those are decoded
// and their ink found the completion is posted to the event queue, so a doll appears whole. A doll
// whose poster came with her package (poster.h: her first frame as a picture, decoded by the page
// off its thread) completes as soon as she is read, the poster standing in for her art, whose
// decoding starts once that first frame is shown. The rest of her art is decoded afterwards when
// the page is idle (art.h). The page fetches the menu and doll 10 first; every other package when
// its doll is tapped (the service worker keeps them for offline play).

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/event_queue.h"
#include "platform/loader.h"
#include "platform/web/poster.h"

namespace platform::web {

// A drawing and the device scale a frame draws it at.
struct ScaledDrawing {
    std::shared_ptr<BrowserDrawing> drawing;
    double scale_x, scale_y;
};

class WebPackageSource final : public PackageSource {
  public:
    explicit WebPackageSource(EventQueue& events) : events_(events) {}

    void start(const std::string& name, std::function<void(LoadResult)> done,
               StillWanted wanted) override;
    // The browser reads nothing at once: always a failure (the game starts from start()).
    LoadResult load_now(const std::string& name) override;
    size_t in_flight() const override { return in_flight_; }
    // Nothing can be waited for on the page's one thread.
    void wait_idle() override {}

    // The page's answers: the bytes of a package and of its ink file, if it came (or why there
    // are none), then the decoding.
    void arrived(int request, std::string_view bytes, std::optional<std::string_view> ink,
                 const std::string& why);
    // Her poster, decoded: `handle` a raster of width x height pixels covering units_w x units_h
    // of her document; 0 when none came or it is another package's.
    void poster_arrived(int request, int handle, int width, int height, double units_w,
                        double units_h);
    void decoded(int request, bool ok);
    // When the page is idle, so after the frame her poster shows: decodes the art that a poster
    // stands in for, an image a turn, then draws the rasters of it that the screen on show
    // (`shown`, the loader's) draws first, a few a turn. True when it did either.
    bool work_when_idle(const Node* shown);
    // Tests hold that decoding, to see what a poster's frame does with taps.
    void hold_posters(bool held);

  private:
    struct Load {
        std::string name;
        std::function<void(LoadResult)> done;
        StillWanted wanted;
        LoadResult result;
    };
    // A doll shown by her poster while the art it stands in for is decoded.
    struct StandIn {
        std::string name;
        std::shared_ptr<Node> root;  // as read: her kept package's
        std::shared_ptr<PosterDrawing> poster;
        StillWanted wanted;
        bool started = false;
        std::deque<std::shared_ptr<BrowserDrawing>> to_decode;  // the next idle turns'
        std::vector<int> images;                                // of all the art it stands in for
        bool decoded = false;  // then her rasters are drawn, a few a turn
        std::deque<ScaledDrawing> to_draw;
    };
    // The art a poster stands in for is decoded an image a turn, a few runs joined as at idle
    // time (in larger images), so that a tap on the menu meanwhile (a player flipping through the
    // dolls) waits for one such image, not for all of them: the browser parses every image asked
    // for in the task that asks.
    static constexpr size_t kStoodInRuns = 12;
    static constexpr size_t kStoodInText = 16 * 1024;
    // Then the rasters her first frame draws are made a few milliseconds a turn, so that frame
    // only lays them (on the phone stand-in drawing them all in it took 250 to 350 ms).
    static constexpr double kStoodInDrawMs = 8;
    // Decodes the art the package shows as read; the load completes once it is in.
    void decode_shown(int request);
    // Draws some of the rasters the poster stands in for; false once none is left to draw.
    bool draw_some(StandIn& stand_in, const Node* shown);
    // The art the poster stood in for is in (or not): the rest is queued, the poster let go.
    void art_in(StandIn& stand_in);
    void finish(int request, std::string error = {});

    EventQueue& events_;
    int next_request_ = 1;
    size_t in_flight_ = 0;  // started, completion not yet run
    std::map<int, Load> loads_;
    std::map<int, StandIn> standing_in_;  // by request, once the load completed
    bool posters_held_ = false;
};

}  // namespace platform::web
