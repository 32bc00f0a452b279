#pragma once
// Screen packages read from a content folder: `<content_dir>/<name>.svg`, parsed and rasterised
// at the window's device scale on worker threads, completions posted to the event queue as soon
// as the runs a first frame draws are rasterised; the others follow in a job of their own. The
// same workers make the crisp rasters that a zoom or a new window size asks for later
// (svg/background.h). Every job has a deadline, so a package that never finishes drawing cannot
// hold the game.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/event_queue.h"
#include "platform/loader.h"
#include "platform/svg/parse.h"

namespace platform {

class SvgPackageSource final : public PackageSource {
  public:
    // `workers` 0 means one per hardware thread (at least one). A job (a load, or crisp rasters)
    // still running after `deadline` is given up: a load then fails with "took longer than ...",
    // and a fresh worker takes the stuck one's place (librsvg cannot be stopped; the stuck thread
    // ends on its own or with the process). Without a deadline, the DOLLHOUSE_LOAD_SECONDS
    // environment variable's, or kLoadDeadline (ten times that in sanitizer builds).
    SvgPackageSource(std::filesystem::path content_dir, EventQueue& events, unsigned workers = 0,
                     std::chrono::milliseconds deadline = std::chrono::milliseconds(0));
    // Returns at once: loads not yet started are dropped, and one in progress is given up (its
    // completion is never posted), so a stuck worker never holds the program at exit.
    ~SvgPackageSource() override;
    SvgPackageSource(const SvgPackageSource&) = delete;
    SvgPackageSource& operator=(const SvgPackageSource&) = delete;

    // A load no longer wanted when a worker takes it up, or once its file is read or parsed, is
    // dropped there: the rasters, the costly part, are never made.
    void start(const std::string& name, std::function<void(LoadResult)> done,
               StillWanted wanted) override;
    LoadResult load_now(const std::string& name) override;
    // The same without rasters (the budget is checked all the same): for art drawn first at a
    // scale not known yet, rasterised then with rasterise_package (svg/parse.h).
    LoadResult read_now(const std::string& name);
    // A package's width and height from the start of its file alone (package_size in parse.h),
    // in well under a millisecond: the window is opened while the menu is read. Nullopt when
    // the start does not say, or the file cannot be read.
    std::optional<PackageSize> size_of(const std::string& name) const;
    // The device scale loads rasterise at from now on, instead of 1: the window's, so that a new
    // screen's first frame is already sharp. Any thread.
    void set_raster_scale(double scale);
    // Until set_raster_scale is first called, loads wait before rasterising (at most
    // kScaleWait, then they go on at the scale they have): the launch doll is read before the
    // window knows its scale, and her first frame should not need rasters made twice.
    void hold_rasters_until_scale();
    static constexpr std::chrono::seconds kScaleWait{2};
    // Until release_rest(), the art loads leave for after their completion (svg/parse.h) waits,
    // even past the event thread's next turn: at launch the desktop keeps the cores for the
    // window's first frame, and the launch doll's hidden wardrobe can come after it. wait_idle()
    // releases it too.
    void hold_rest();
    void release_rest();
    size_t in_flight() const override { return *in_flight_; }
    // Also waits for the background rasters asked for so far; jobs given up count as done.
    void wait_idle() override;

    static constexpr std::chrono::seconds kLoadDeadline{10};

  private:
    class Workers;
    struct State;

    // Shared with the worker threads, which may outlive this source when one is stuck.
    std::shared_ptr<State> state_;
    // Shared with the posted completions, which may run after this source is gone.
    std::shared_ptr<std::atomic<size_t>> in_flight_;
    std::shared_ptr<Workers> background_;  // handed to the packages read, weakly
    std::thread watchdog_;                 // gives up jobs past their deadline
};

}  // namespace platform
