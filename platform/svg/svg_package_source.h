#pragma once
// Screen packages read from a content folder: `<content_dir>/<name>.svg`, parsed and rasterised
// at device scale 1 on worker threads, completions posted to the event queue. The same workers
// make the crisp rasters that a zoom or a new window size asks for later (svg/background.h).

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/event_queue.h"
#include "platform/loader.h"

namespace platform {

class SvgPackageSource final : public PackageSource {
  public:
    // `workers` 0 means one per hardware thread (at least one).
    SvgPackageSource(std::filesystem::path content_dir, EventQueue& events, unsigned workers = 0);
    // Loads not yet started are dropped; a load in progress finishes and posts its completion.
    ~SvgPackageSource() override;
    SvgPackageSource(const SvgPackageSource&) = delete;
    SvgPackageSource& operator=(const SvgPackageSource&) = delete;

    // A load no longer wanted when a worker takes it up, or once its file is read or parsed, is
    // dropped there: the rasters, the costly part, are never made.
    void start(const std::string& name, std::function<void(LoadResult)> done,
               StillWanted wanted) override;
    LoadResult load_now(const std::string& name) override;
    size_t in_flight() const override { return *in_flight_; }
    // Also waits for the background rasters asked for so far.
    void wait_idle() override;

  private:
    class Workers;
    // A load (`name`, `done`, `wanted`), or background work (`work`, then `finished` on the event
    // thread).
    struct Job {
        std::string name;
        std::function<void(LoadResult)> done;
        StillWanted wanted;
        std::function<void()> work, finished;
    };
    void work();
    LoadResult load(const std::string& name, const StillWanted& wanted);
    // Background work waits in `deferred_` until the event thread's next turn; true for the
    // first job of a turn.
    bool defer(Job job);
    void release_deferred();
    void queue(Job job);

    std::filesystem::path content_dir_;
    EventQueue& events_;
    // Shared with the posted completions, which may run after this source is gone.
    std::shared_ptr<std::atomic<size_t>> in_flight_ = std::make_shared<std::atomic<size_t>>(0);

    std::mutex mutex_;
    std::condition_variable wake_;  // a job arrived, or stopping
    std::condition_variable idle_;  // a job finished
    std::deque<Job> jobs_;
    std::vector<Job> deferred_;
    size_t busy_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
    std::shared_ptr<Workers> background_;  // handed to the packages read, weakly
};

}  // namespace platform
