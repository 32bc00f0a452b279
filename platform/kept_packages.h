#pragma once
// Packages kept after they were read, so that a doll shown recently comes back within a frame.
//
// KeptPackages wraps the package source that reads the files. It keeps, for the packages it read
// most recently, a pristine copy of what the read produced: the node tree as the art gives it
// (names, visibility, frames, tints, positions, scales) and the drawings with their rasters. A
// load of a kept package makes a fresh node tree from that copy, sharing only the drawings,
// whose art and rasters no screen can change: everything a screen changes lives in its own
// nodes, so nothing of one screen reaches the next. The fresh tree still arrives as a completion
// through the event queue, like any load, so the loader, the call log and the screen's start-up
// see exactly what they see for a package read from its file.
//
// What is kept is bounded by a count of packages and by the bytes of their rasters plus an
// estimate of their parsed art; the least recently asked for go first. Once a package's screen is
// gone, its drawings keep only the rasters a fresh screen draws first (the window's scale, not a
// zoom's). Each doll tap and each read that arrives then has the heap hand the pages freed back to
// the system (release_free_memory_soon), so the window holds what the budget counts.

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/event_queue.h"
#include "platform/loader.h"

namespace platform {

// A new tree with the same names, state and drawings as `root`; no tap handlers.
std::shared_ptr<Node> copy_tree(const Node& root);

class KeptPackages final : public PackageSource {
  public:
    struct Budget {
        size_t packages = 0;  // how many packages at most
        size_t bytes = 0;     // what their drawings hold (Drawing::kept_bytes)
    };
    // The window's scale now: the device scale a fresh screen's root is drawn at.
    using WindowScale = std::function<double()>;

    KeptPackages(PackageSource& source, EventQueue& events, Budget budget,
                 WindowScale window_scale = {});
    ~KeptPackages() override;

    void start(const std::string& name, std::function<void(LoadResult)> done,
               StillWanted wanted) override;
    // Starts reading a package that will be asked for soon (the launch doll, while the menu is
    // read), to be kept; a start() for it meanwhile waits for that read instead of reading again.
    void prefetch(const std::string& name);
    // Not kept: the menu, read once at launch, and the tools' reads.
    LoadResult load_now(const std::string& name) override { return source_.load_now(name); }
    size_t in_flight() const override;
    void wait_idle() override { source_.wait_idle(); }

    size_t kept() const { return kept_.size(); }
    bool holds(const std::string& name) const;
    size_t kept_bytes() const;

  private:
    struct Kept {
        std::string name;
        std::shared_ptr<const Node> pristine;
        PackageInfo info;
        std::weak_ptr<Node> shown;  // the tree handed out last, while it lives
        bool trimmed = false;       // its rasters cut to the window's scale since it was shown
        size_t bytes() const;
    };

    // Starts the load: waiting for a prefetch, a read, or a kept package's fresh tree.
    void begin(const std::string& name, std::function<void(LoadResult)> done, StillWanted wanted);
    // Stores a package just read (event thread) and hands back the tree to show.
    std::shared_ptr<Node> keep(const std::string& name, const LoadResult& result);
    // Posts the completion of a load of a kept package: a fresh tree, if still wanted.
    void hand_out(const std::string& name, std::function<void(LoadResult)> done,
                  StillWanted wanted);
    // A prefetch read has arrived: keeps it and answers the loads that waited for it.
    void prefetched(const std::string& name, LoadResult result);
    // Drops the rasters of screens that are gone, then whatever the budget has no room for, with
    // room made for `arriving` packages being read.
    void trim(size_t arriving = 0);

    PackageSource& source_;
    EventQueue& events_;
    Budget budget_;
    WindowScale window_scale_;
    std::list<Kept> kept_;  // most recently asked for first
    struct Waiting {
        std::function<void(LoadResult)> done;
        StillWanted wanted;
    };
    std::map<std::string, std::vector<Waiting>> prefetching_;  // reads under way, their loads
    // Kept loads whose completion has not yet run; shared with the posted completions.
    std::shared_ptr<size_t> in_flight_ = std::make_shared<size_t>(0);
    std::shared_ptr<KeptPackages*> self_ = std::make_shared<KeptPackages*>(this);
};

// The game's budget: see docs/performance.md for the measurements behind it.
inline constexpr KeptPackages::Budget kKeptPackagesBudget{3, size_t(96) << 20};

}  // namespace platform
