#pragma once
// A small in-memory Platform for unit tests of the menu and the dress-up screen. Every service
// records its calls in one log, with the words the script driver uses ("ad-request", "stop-all",
// "play:track10", "volume:0", "load:doll10", "attach", ...). Packages are contract scenes built in
// memory; their loads complete only when the test calls settle().

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "tests/dressup/contract_scene.h"

namespace dressup::testing {

class FakeLog final : public platform::CallLog {
  public:
    void record(std::string entry) override { entries.push_back(std::move(entry)); }
    // The log as one line, entries separated by spaces.
    std::string calls() const {
        std::string out;
        for (const auto& e : entries) out += (out.empty() ? "" : " ") + e;
        return out;
    }
    void forget() { entries.clear(); }
    std::vector<std::string> entries;
};

inline std::string number_text(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

class FakeTrack final : public platform::Track {
  public:
    FakeTrack(std::string name, FakeLog& log) : name_(std::move(name)), log_(log) {}
    const std::string& name() const override { return name_; }
    void play(double start, int loops) override {
        log_.record("play:" + name_);
        last_start = start;
        last_loops = loops;
    }
    double last_start = -1;
    int last_loops = 0;

  private:
    std::string name_;
    FakeLog& log_;
};

class FakeSound final : public platform::SoundMixer {
  public:
    explicit FakeSound(FakeLog& log) : log_(log) {}
    std::shared_ptr<platform::Track> track(const std::string& name) override {
        auto t = std::make_shared<FakeTrack>(name, log_);
        tracks.push_back(t);
        return t;
    }
    void stop_all() override { log_.record("stop-all"); }
    void apply(const platform::SoundTransform& t) override {
        volume_ = t.volume;
        log_.record("volume:" + number_text(t.volume));
    }
    double volume() const override { return volume_; }
    std::vector<std::shared_ptr<FakeTrack>> tracks;  // every track made, oldest first

  private:
    FakeLog& log_;
    double volume_ = 1.0;
};

class FakeAdverts final : public platform::AdvertService {
  public:
    explicit FakeAdverts(FakeLog& log) : log_(log) {}
    void initialise(platform::Node&, const std::string& id) override {
        app_id = id;
        log_.record("ad-init");
    }
    void initialise_interstitial(const std::string& id) override {
        unit_id = id;
        log_.record("ad-interstitial-init");
    }
    std::shared_ptr<platform::AdvertRequest> request_interstitial() override {
        log_.record("ad-request");
        return std::make_shared<platform::AdvertRequest>();
    }
    void show_interstitial() override { log_.record("ad-show"); }
    std::string app_id, unit_id;

  private:
    FakeLog& log_;
};

class FakeLifecycle final : public platform::Lifecycle {
  public:
    platform::Subscription on_activate(std::function<void()> f) override {
        return activated.subscribe(std::move(f));
    }
    platform::Subscription on_deactivate(std::function<void()> f) override {
        return deactivated.subscribe(std::move(f));
    }
    platform::Signal<> activated, deactivated;
};

class FakeOs final : public platform::OsQuery {
  public:
    bool is_android() const override { return android; }
    bool android = false;
};

// Returns the queued numbers first, then 0.
class QueuedRandom final : public platform::RandomSource {
  public:
    double uniform() override {
        if (queue.empty()) return 0.0;
        double u = queue.front();
        queue.pop_front();
        return u;
    }
    std::deque<double> queue;
};

class FakeSaveHandle final : public platform::FileSaveHandle {
  public:
    FakeSaveHandle(FakeLog& log, bool throws) : log_(log), throws_(throws) {}
    void on_permission_result(std::function<void(platform::Permission)> f) override {
        result_ = std::move(f);
    }
    void request_permission() override {
        log_.record("permission-request");
        requested = true;
        if (throws_) throw std::runtime_error("permission request failed");
    }
    void save(std::vector<uint8_t> b, const std::string& name) override {
        log_.record("save:" + name);
        bytes = std::move(b);
        saved_as = name;
    }
    // The platform's answer to this handle's request.
    void answer(platform::Permission p) {
        if (result_) result_(p);
    }
    bool requested = false;
    std::vector<uint8_t> bytes;
    std::string saved_as;

  private:
    FakeLog& log_;
    bool throws_;
    std::function<void(platform::Permission)> result_;
};

class FakeFiles final : public platform::FileSaver {
  public:
    explicit FakeFiles(FakeLog& log) : log_(log) {}
    std::shared_ptr<platform::FileSaveHandle> create_handle() override {
        auto h = std::make_shared<FakeSaveHandle>(log_, requests_throw);
        handles.push_back(h);  // the platform keeps handles alive while a request is pending
        return h;
    }
    platform::Permission permission_status() override {
        log_.record("permission-read");
        return status;
    }
    // Answers every handle that asked, oldest first; the status becomes the answer.
    void answer(platform::Permission p) {
        status = p;
        for (auto& h : handles) {
            if (std::exchange(h->requested, false)) h->answer(p);
        }
    }
    platform::Permission status = platform::Permission::Unknown;
    bool requests_throw = false;
    std::vector<std::shared_ptr<FakeSaveHandle>> handles;

  private:
    FakeLog& log_;
};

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

// All of the above, bundled as the Platform the game receives. The stage holds a contract menu.
struct FakePlatform {
    FakePlatform() {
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

    FakeLog log;
    platform::Stage stage{900, 600};
    platform::EventQueue events;
    FakePackages packages{events};
    FakeSound sound{log};
    FakeAdverts adverts{log};
    FakeLifecycle lifecycle;
    FakeOs os;
    QueuedRandom random;
    FakeFiles files{log};
    FakePictures pictures;
    platform::Platform platform{stage, events, packages, sound,    adverts, lifecycle,
                                os,    random, files,    pictures, log};
};

}  // namespace dressup::testing
