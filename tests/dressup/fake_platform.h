#pragma once
// The Platform of the unit tests of the menu and the dress-up screen: the headless back ends that
// the script driver plays on, recording every call in one log with the words the script's
// `show calls` uses ("ad-request", "stop-all", "play:track10", "volume:0", "load:doll10",
// "attach", ...), with two of their own: packages are contract scenes built in memory, whose loads
// complete only when the test calls settle(), and pictures are drawn and encoded as stand-ins.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/headless/file_saver.h"
#include "platform/headless/recording_log.h"
#include "platform/headless/services.h"
#include "platform/headless/sound.h"
#include "platform/platform.h"
#include "tests/dressup/contract_scene.h"

namespace dressup::testing {

class FakePictures final : public platform::PictureService {
  public:
    platform::Bitmap draw_stage(int width, int height, uint32_t fill) override {
        ++drawn;
        return platform::Bitmap(width, height, fill);
    }
    std::vector<uint8_t> encode_jpeg(const platform::Bitmap& bitmap, int q) override {
        quality = q;
        last_size = {bitmap.width, bitmap.height};
        return {0xff, 0xd8, uint8_t(++encoded), 0xff, 0xd9};  // distinct bytes per picture
    }
    int drawn = 0, encoded = 0, quality = 0;
    std::pair<int, int> last_size{0, 0};
};

// Packages by name, each a contract scene of its profile; "doll1".."doll12" use `profile_of`.
// Loads finish when the test settles the platform; a name with no profile fails to load.
class FakePackages final : public platform::PackageSource {
  public:
    explicit FakePackages(platform::EventQueue& events) : events_(events) {}
    void start(const std::string& name, std::function<void(platform::LoadResult)> done,
               StillWanted) override {
        pending_.push_back({name, std::move(done)});
    }
    platform::LoadResult load_now(const std::string& name) override {
        platform::LoadResult r;
        auto it = profile_of.find(name);
        if (it == profile_of.end()) {
            r.error = "no package " + name;
            return r;
        }
        r.root = scene_for ? scene_for(name, it->second) : contract_scene(it->second);
        r.info = {name, it->second, 900, 600};
        return r;
    }
    size_t in_flight() const override { return pending_.size(); }
    void wait_idle() override {
        for (auto& p : pending_) {
            events_.post([done = p.done, r = load_now(p.name)]() mutable { done(std::move(r)); });
        }
        pending_.clear();
    }
    std::map<std::string, int> profile_of;
    // Builds the scene of a package (default: the full contract scene of its profile).
    std::function<std::shared_ptr<platform::Node>(const std::string&, int)> scene_for;

  private:
    struct Pending {
        std::string name;
        std::function<void(platform::LoadResult)> done;
    };
    platform::EventQueue& events_;
    std::vector<Pending> pending_;
};

// A folder of its own under the system's temporary folder, removed with everything in it.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "dollhouse-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Everything bundled as the Platform the game receives. The stage holds a contract menu; saved
// pictures go into a scratch folder of this platform's own.
struct FakePlatform {
    explicit FakePlatform(bool android = false) : os(android) {
        stage.set_root(contract_menu());
        for (int n = 1; n <= 12; ++n)
            packages.profile_of["doll" + std::to_string(n)] = (n - 1) % 5 + 1;
    }
    // Finishes every pending load and runs every queued event, as the script's `settle` does.
    void settle() {
        packages.wait_idle();
        events.run_pending();
    }
    // A tap as the platform delivers it: nothing when the node or an ancestor is hidden.
    bool tap(platform::Node& node) { return platform::deliver_tap(node); }

    platform::RecordingCallLog log;
    platform::Stage stage{900, 600};
    platform::EventQueue events;
    FakePackages packages{events};
    platform::HeadlessSound sound{log};
    platform::HeadlessAdverts adverts{log};
    platform::HeadlessLifecycle lifecycle;
    platform::HeadlessOs os;
    platform::ScriptedRandom random;
    ScratchFolder saved;
    platform::HeadlessFileSaver files{log, saved.path()};
    FakePictures pictures;
    platform::Platform platform{stage, events, packages, sound,    adverts, lifecycle,
                                os,    random, files,    pictures, log};
};

}  // namespace dressup::testing
