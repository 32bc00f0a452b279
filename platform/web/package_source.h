#pragma once
// Screen packages fetched from the site: `<name>.svg` beside the page. The bytes go through the
// same reader as on the desktop (svg/parse.h: limits, structure, the prepared per-run documents);
// the browser then decodes the documents of the runs the package shows as read (a superset of what
// the screen's first frame draws: the screen's start-up mostly hides), and once those are decoded
// and their ink found the completion is posted to the event queue, so a doll appears whole. The
// rest of her art is decoded afterwards when the page is idle (art.h). The page fetches the menu
// and doll 10 first; every other package when its doll is tapped (the service worker keeps them for
// offline play).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/event_queue.h"
#include "platform/loader.h"

namespace platform::web {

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
    void decoded(int request, bool ok);

  private:
    struct Load {
        std::string name;
        std::function<void(LoadResult)> done;
        StillWanted wanted;
        LoadResult result;
    };
    void finish(int request, std::string error = {});

    EventQueue& events_;
    int next_request_ = 1;
    size_t in_flight_ = 0;  // started, completion not yet run
    std::map<int, Load> loads_;
};

}  // namespace platform::web
