#pragma once
// Screen packages: reading them (PackageSource) and showing one at a time in a Loader node.
//
// load(name) returns at once. Reading, parsing and the first rasterisation run on a worker thread;
// the completion reaches the event thread through the event queue. unload() removes the shown
// package at once and cancels a pending load, so only the package requested last can ever be
// attached, however taps and completions interleave.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/call_log.h"
#include "platform/scene/node.h"

namespace platform {

struct PackageInfo {
    std::string name;  // "doll7", "menu"
    int profile = 0;   // the root's data-profile, 0 when it has none
    double width = 0, height = 0;
};

struct LoadResult {
    std::shared_ptr<Node> root;  // null on failure
    PackageInfo info;
    std::string error;  // why it failed, for tools and callbacks; empty on success
    bool ok() const { return root != nullptr; }
};

// True for names of the form the content folder uses: a lowercase letter, then lowercase letters,
// digits or underscores, at most 64 characters. Anything else (separators, "..") is refused.
bool valid_package_name(const std::string& name);

class PackageSource {
  public:
    virtual ~PackageSource() = default;
    // Answers, on any thread, whether a load started is still wanted; empty means always.
    using StillWanted = std::function<bool()>;
    // Starts reading a package on a worker thread. `done` is posted to the event queue when the
    // work is finished, successful or not; the loader ignores completions it no longer wants.
    // A source may skip the work of a load that is no longer wanted (a later tap superseded it),
    // but still posts its completion, with an error.
    virtual void start(const std::string& name, std::function<void(LoadResult)> done,
                       StillWanted wanted) = 0;
    // Reads a package on the calling thread (the menu at launch, the tools).
    virtual LoadResult load_now(const std::string& name) = 0;
    // Loads started whose completion has not yet run on the event thread.
    virtual size_t in_flight() const = 0;
    // Blocks until no worker is busy (their completions are then queued).
    virtual void wait_idle() = 0;
};

// The object a package becomes once attached: the game's screen. It dies with the package.
class LoadedScreen {
  public:
    virtual ~LoadedScreen() = default;
};

struct ScreenFactory {
    // Problems found in a freshly read package, one line each; any problem refuses the package.
    std::function<std::vector<std::string>(const Node& root, const PackageInfo& info)> check;
    // Builds the screen for an attached package; runs after the package's root is in the tree.
    std::function<std::unique_ptr<LoadedScreen>(Node& root, const PackageInfo& info)> create;
};

class Loader final : public Node {
  public:
    using FailureCallback = std::function<void(const std::string& package, const std::string& why)>;

    Loader(PackageSource& source, ScreenFactory factory, CallLog& log);
    ~Loader() override;

    // Starts loading; a load started before and not yet complete is cancelled.
    void load(const std::string& package_name);
    // Removes the shown package (and its screen) at once; cancels a pending load.
    void unload();
    // Attach to / detach from a holder node, recorded in the call log.
    void attach_to(Node& holder);
    void detach();

    // Callers may ignore failures; the loader itself reports nothing to the user.
    void on_failure(FailureCallback cb) { on_failure_ = std::move(cb); }

    Node* content() const { return content_.get(); }
    LoadedScreen* screen() const { return screen_.get(); }
    const PackageInfo& info() const { return info_; }
    const std::string& requested() const { return requested_; }
    bool pending() const { return pending_; }

  private:
    void complete(uint64_t generation, LoadResult result);

    PackageSource& source_;
    ScreenFactory factory_;
    CallLog& log_;
    FailureCallback on_failure_;
    std::shared_ptr<Node> content_;
    std::unique_ptr<LoadedScreen> screen_;
    PackageInfo info_;
    std::string requested_;
    bool pending_ = false;
    // The current load's number; a completion of any other is stale. Shared with the workers,
    // which ask it whether a load is still wanted.
    std::shared_ptr<std::atomic<uint64_t>> generation_ = std::make_shared<std::atomic<uint64_t>>(0);
    // Completions hold a weak reference, so a loader that is gone ignores them.
    std::shared_ptr<Loader*> self_ = std::make_shared<Loader*>(this);
};

}  // namespace platform
