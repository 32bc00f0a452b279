#include "platform/svg/svg_package_source.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/sanitized.h"
#include "platform/svg/parallel.h"
#include "platform/svg/parse.h"

namespace platform {

namespace {

// A name as an error line may show it: no control characters, cut short.
std::string printable(const std::string& name) {
    std::string out;
    for (char c : name.substr(0, 80)) out += (c >= 0x20 && c < 0x7f) ? c : '?';
    return "\"" + out + (name.size() > 80 ? "...\"" : "\"");
}

// The file's bytes, or an error line. Reads no more than the size it had when opened, so memory
// stays bounded even if the file grows meanwhile.
bool read_file(const std::filesystem::path& path, std::string& bytes, std::string& error) {
    auto fail = [&](const std::string& why) {
        error = "cannot read " + path.string() + ": " + why;
        return false;
    };
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) return fail("no such file");
    if (!std::filesystem::is_regular_file(status)) return fail("not a regular file");
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return fail(ec.message());
    if (size > kMaxPackageBytes) {
        return fail("package too large: " + std::to_string(size) + " bytes, the limit is 64 MiB");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(std::strerror(errno));
    bytes.resize(size);
    in.read(bytes.data(), std::streamsize(size));
    if (in.bad()) return fail("read error");
    bytes.resize(size_t(in.gcount()));
    return true;
}

using Clock = std::chrono::steady_clock;

// A load (`name`, `done`, `wanted`), or background work (`work`, then `finished` on the event
// thread; `abandoned` at once on the watchdog's thread, if the work is given up). Work with a
// `name` draws that package's art, which is not tried again once given up.
struct Job {
    std::string name;
    std::function<void(LoadResult)> done;
    PackageSource::StillWanted wanted;
    std::function<void()> work, finished, abandoned;
};

// One worker thread's place. A slot given up belongs to a stuck thread that no longer counts.
struct Slot {
    bool busy = false, given_up = false;
    // Set when the job is given up: its other runs are not started (svg::CancelScope).
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    Clock::time_point since;
    std::string package;               // the package whose art the job draws, if any
    std::function<void()> on_give_up;  // what to post instead of the job's own completion
    std::function<void()> abandoned;   // what to do at once when the job is given up
};

// Sanitizer builds draw the same art several times slower (ThreadSanitizer up to 15 times, and
// their tests run side by side): their deadline is ten times as long.
constexpr int kSlowBuild = platform::kSanitizedBuild ? 10 : 1;

std::chrono::milliseconds deadline_from_environment() {
    if (const char* text = std::getenv("DOLLHOUSE_LOAD_SECONDS")) {
        char* end = nullptr;
        const double seconds = std::strtod(text, &end);
        if (end != text && *end == '\0' && seconds > 0 && seconds < 1e6) {
            return std::chrono::milliseconds(long(seconds * 1000));
        }
    }
    return SvgPackageSource::kLoadDeadline * kSlowBuild;
}

// A package file as it is now: a load given up is not tried again until the file changes.
struct FileStamp {
    uintmax_t size = 0;
    std::filesystem::file_time_type written;
    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stamp_of(const std::filesystem::path& path) {
    std::error_code ec;
    FileStamp stamp{std::filesystem::file_size(path, ec), {}};
    if (!ec) stamp.written = std::filesystem::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return stamp;
}

std::string seconds_text(std::chrono::milliseconds ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", double(ms.count()) / 1000);
    return text;
}

}  // namespace

struct SvgPackageSource::State {
    State(std::filesystem::path dir, EventQueue& queue, std::chrono::milliseconds limit,
          std::shared_ptr<std::atomic<size_t>> loads)
        : content_dir(std::move(dir)),
          events(queue),
          deadline(limit),
          in_flight(std::move(loads)) {}

    // `on_worker`: a load with a deadline, not tried again once given up. With `rest`, only the
    // runs the first frame draws are rasterised; the others are left there for a job of their
    // own. Without `draw`, none are: the budget is only counted.
    LoadResult load(const std::string& name, const StillWanted& wanted, bool on_worker,
                    RestOfPackage* rest = nullptr, bool draw = true);
    // The job that rasterises what a load left for after its completion, under the same
    // deadline: given up, that art stays empty and the package is not drawn again until its file
    // changes.
    Job rest_job(const std::string& name, RestOfPackage rest) const;
    // Background work waits in `deferred` until the event thread's next turn; true for the
    // first job of a turn. `first`: ahead of the jobs queued, for a caller waiting for it.
    bool defer(Job job);
    void release_deferred(bool first = false);
    void queue(Job job);
    // Under `mutex`: starts a worker in a fresh slot; false when no thread can be made.
    bool add_worker(const std::shared_ptr<State>& self);
    static void serve(std::shared_ptr<State> self, std::shared_ptr<Slot> slot);
    static void watch(std::shared_ptr<State> self);

    const std::filesystem::path content_dir;
    // Alive while the source is: posted to by the workers only under `mutex` and not stopping.
    EventQueue& events;
    const std::chrono::milliseconds deadline;
    std::shared_ptr<std::atomic<size_t>> in_flight;
    std::weak_ptr<svg::Background> background;
    std::atomic<double> raster_scale{1.0};

    std::mutex mutex;
    std::condition_variable wake;    // a job arrived, or stopping
    std::condition_variable idle;    // a job finished or was given up
    std::condition_variable watch_;  // a job started, or stopping
    std::condition_variable scale_set;
    bool scale_known = true;  // loads may rasterise
    std::deque<Job> jobs;
    std::vector<Job> deferred;
    bool rest_held = false;
    std::vector<Job> held;                     // the rest of packages, while rest_held
    std::vector<std::shared_ptr<Slot>> slots;  // the workers that still count
    size_t workers = 0;                        // how many should count
    size_t stuck = 0;  // given-up workers still drawing: only the first is replaced
    // Packages whose load was given up, as their files were: tapping one again would only set
    // another thread drawing it.
    std::map<std::string, FileStamp> given_up;
    size_t busy = 0;
    bool stopping = false;
};

// The workers as the packages' drawings see them: gone once the source stops.
class SvgPackageSource::Workers final : public svg::Background,
                                        public std::enable_shared_from_this<Workers> {
  public:
    explicit Workers(State& state) : state_(&state), deadline_(state.deadline) {}
    // The frame that asks for rasters is still being drawn: its work waits in the source until
    // the event thread's next turn, so that the workers do not compete with that frame.
    bool run(std::function<void()> work, std::function<void()> done) override {
        std::lock_guard lock(mutex_);
        if (!state_) return false;
        if (state_->defer({{}, {}, {}, std::move(work), std::move(done), {}})) {
            state_->events.post([weak = weak_from_this()] {
                if (auto self = weak.lock()) self->release();
            });
        }
        return true;
    }
    void release() {
        std::lock_guard lock(mutex_);
        if (state_) state_->release_deferred();
    }
    void start_now() override {
        std::lock_guard lock(mutex_);
        if (state_) state_->release_deferred(true);
    }
    std::chrono::milliseconds deadline() const override { return deadline_; }
    void stop() {
        std::lock_guard lock(mutex_);
        state_ = nullptr;
    }

  private:
    std::mutex mutex_;
    State* state_;
    const std::chrono::milliseconds deadline_;
};

SvgPackageSource::SvgPackageSource(std::filesystem::path content_dir, EventQueue& events,
                                   unsigned workers, std::chrono::milliseconds deadline)
    : in_flight_(std::make_shared<std::atomic<size_t>>(0)) {
    if (deadline.count() <= 0) deadline = deadline_from_environment();
    state_ = std::make_shared<State>(std::move(content_dir), events, deadline, in_flight_);
    background_ = std::make_shared<Workers>(*state_);
    state_->background = background_;
    if (workers == 0) workers = svg::usable_cores();
    {
        std::lock_guard lock(state_->mutex);
        state_->workers = workers;
        for (unsigned i = 0; i < workers; ++i) {
            if (!state_->add_worker(state_)) break;
        }
    }
    watchdog_ = std::thread(State::watch, state_);
}

SvgPackageSource::~SvgPackageSource() {
    background_->stop();
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        *in_flight_ -= std::count_if(state_->jobs.begin(), state_->jobs.end(),
                                     [](const Job& job) { return !job.work; });
        state_->jobs.clear();
        state_->deferred.clear();
        state_->held.clear();
    }
    state_->wake.notify_all();
    state_->watch_.notify_all();
    state_->scale_set.notify_all();
    watchdog_.join();
}

void SvgPackageSource::start(const std::string& name, std::function<void(LoadResult)> done,
                             StillWanted wanted) {
    ++*in_flight_;
    state_->queue({name, std::move(done), std::move(wanted), {}, {}, {}});
}

bool SvgPackageSource::State::defer(Job job) {
    std::lock_guard lock(mutex);
    deferred.push_back(std::move(job));
    return deferred.size() == 1;
}

void SvgPackageSource::State::release_deferred(bool first) {
    {
        std::lock_guard lock(mutex);
        if (deferred.empty()) return;
        jobs.insert(first ? jobs.begin() : jobs.end(), std::make_move_iterator(deferred.begin()),
                    std::make_move_iterator(deferred.end()));
        deferred.clear();
    }
    wake.notify_all();
}

void SvgPackageSource::State::queue(Job job) {
    {
        std::lock_guard lock(mutex);
        jobs.push_back(std::move(job));
    }
    wake.notify_one();
}

bool SvgPackageSource::State::add_worker(const std::shared_ptr<State>& self) {
    auto slot = std::make_shared<Slot>();
    try {
        // Detached: the process never waits for a worker, which may be stuck in librsvg.
        std::thread(serve, self, slot).detach();
    } catch (const std::system_error&) {
        return false;
    }
    slots.push_back(std::move(slot));
    return true;
}

LoadResult SvgPackageSource::load_now(const std::string& name) {
    return state_->load(name, {}, false);
}

LoadResult SvgPackageSource::read_now(const std::string& name) {
    return state_->load(name, {}, false, nullptr, false);
}

std::optional<PackageSize> SvgPackageSource::size_of(const std::string& name) const {
    if (!valid_package_name(name)) return std::nullopt;
    // The XML declaration, a comment or two and the root's start tag, with room to spare.
    constexpr std::streamsize kHead = 16 << 10;
    std::ifstream in(state_->content_dir / (name + ".svg"), std::ios::binary);
    std::string head(size_t(kHead), '\0');
    in.read(head.data(), kHead);
    head.resize(size_t(in.gcount()));
    return package_size(head);
}

void SvgPackageSource::set_raster_scale(double scale) {
    {
        std::lock_guard lock(state_->mutex);
        state_->raster_scale = scale > 0 ? scale : 1.0;
        state_->scale_known = true;
    }
    state_->scale_set.notify_all();
}

void SvgPackageSource::hold_rest() {
    std::lock_guard lock(state_->mutex);
    state_->rest_held = true;
}

void SvgPackageSource::release_rest() {
    {
        std::lock_guard lock(state_->mutex);
        state_->rest_held = false;
        state_->deferred.insert(state_->deferred.end(),
                                std::make_move_iterator(state_->held.begin()),
                                std::make_move_iterator(state_->held.end()));
        state_->held.clear();
    }
    state_->release_deferred();
}

void SvgPackageSource::hold_rasters_until_scale() {
    std::lock_guard lock(state_->mutex);
    state_->scale_known = false;
}

LoadResult SvgPackageSource::State::load(const std::string& name, const StillWanted& wanted,
                                         bool on_worker, RestOfPackage* rest, bool draw) {
    LoadResult result;
    result.info.name = name;
    auto dropped = [&] {
        if (!wanted || wanted()) return false;
        result = {};
        result.info.name = name;
        result.error = "load of " + printable(name) + " cancelled";
        return true;
    };
    if (dropped()) return result;
    if (!valid_package_name(name)) {
        result.error = "bad package name " + printable(name);
        return result;
    }
    const std::filesystem::path path = content_dir / (name + ".svg");
    if (on_worker) {
        std::lock_guard lock(mutex);
        const auto it = given_up.find(name);
        if (it != given_up.end() && stamp_of(path) == it->second) {
            result.error =
                "took longer than " + seconds_text(deadline) + " to draw when last tried";
            return result;
        }
    }
    std::string bytes;
    if (!read_file(path, bytes, result.error)) return result;
    if (dropped()) return result;
    result = parse_package(bytes, name, background);
    bytes = {};
    if (svg::cancelled()) return result;  // given up: nobody takes it
    if (on_worker) {
        std::unique_lock lock(mutex);
        scale_set.wait_for(lock, kScaleWait, [this] { return scale_known || stopping; });
    }
    const double scale = raster_scale;
    if (result.ok() && !dropped() &&
        !(!draw  ? fits_load_budget(*result.root)
          : rest ? rasterise_first_frame(*result.root, scale, *rest)
                 : rasterise_package(*result.root, scale, scale))) {
        if (rest) *rest = {};
        result = {};
        result.info.name = name;
        result.error = "too costly to draw: its rasters pass the budget of one load";
    }
    return result;
}

Job SvgPackageSource::State::rest_job(const std::string& name, RestOfPackage rest) const {
    auto left = std::make_shared<RestOfPackage>(std::move(rest));
    Job job;
    job.name = name;
    job.work = [left] { rasterise_rest(*left); };
    job.finished = [] {};
    job.abandoned = [left, name, limit = deadline] {
        give_up_rest(*left);
        std::fprintf(stderr,
                     "dollhouse: %s took longer than %s to draw the art not shown yet; what it "
                     "had not drawn stays empty\n",
                     printable(name).c_str(), seconds_text(limit).c_str());
    };
    return job;
}

void SvgPackageSource::wait_idle() {
    release_rest();
    State& s = *state_;
    for (;;) {
        s.release_deferred();
        std::unique_lock lock(s.mutex);
        // A load that ends meanwhile defers the rest of its package: that is waited for too.
        s.idle.wait(lock, [&] { return (s.jobs.empty() && s.busy == 0) || !s.deferred.empty(); });
        if (s.deferred.empty()) return;
    }
}

void SvgPackageSource::State::serve(std::shared_ptr<State> self, std::shared_ptr<Slot> slot) {
    svg::name_this_thread("dollhouse-load");
    State& s = *self;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(s.mutex);
            s.wake.wait(lock, [&] { return s.stopping || !s.jobs.empty(); });
            if (s.stopping) return;
            job = std::move(s.jobs.front());
            s.jobs.pop_front();
            ++s.busy;
            slot->busy = true;
            slot->cancel = std::make_shared<std::atomic<bool>>(false);
            slot->since = Clock::now();
            slot->package = job.name;
            slot->abandoned = job.abandoned;
            if (job.work) {
                slot->on_give_up = job.finished;
            } else {
                slot->on_give_up = [name = job.name, done = job.done, counter = s.in_flight,
                                    limit = s.deadline] {
                    --*counter;
                    LoadResult failed;
                    failed.info.name = name;
                    failed.error = "took longer than " + seconds_text(limit) + " to draw";
                    done(std::move(failed));
                };
            }
        }
        s.watch_.notify_one();
        std::function<void()> completion;
        std::optional<Job> rest;
        std::optional<svg::CancelScope> cancellable;
        cancellable.emplace(slot->cancel);
        if (job.work) {
            try {
                job.work();
            } catch (const std::exception& e) {
                // The frame keeps the rasters it has; the next change of scale asks again.
                std::fprintf(stderr, "dollhouse: cannot draw the art again: %s\n", e.what());
            }
            completion = std::move(job.finished);
        } else {
            // The result travels in a shared_ptr because queued events must be copyable.
            RestOfPackage left;
            auto result = std::make_shared<LoadResult>(
                s.load(job.name, job.wanted, true, s.background.expired() ? nullptr : &left));
            if (!left.empty()) rest = s.rest_job(job.name, std::move(left));
            completion = [result, done = std::move(job.done), counter = s.in_flight] {
                --*counter;
                done(std::move(*result));
            };
        }
        cancellable.reset();
        {
            std::lock_guard lock(s.mutex);
            // Given up: the result goes with this thread. It serves again only in a place no
            // other worker took (the second of two stuck at once gets no replacement).
            if (slot->given_up) {
                --s.stuck;
                if (s.stopping || s.slots.size() >= s.workers) return;
                slot = std::make_shared<Slot>();
                s.slots.push_back(slot);
                continue;
            }
            slot->busy = false;
            slot->on_give_up = {};
            slot->abandoned = {};
            --s.busy;
            if (!s.stopping) {
                // The rest waits for the event thread's turn after the completion, so that on
                // few cores it does not compete with what the first frame still needs (the
                // screen's start-up and frame, or at launch the menu read on the event thread).
                // Deferred before the completion is posted, so that waiting for idle workers
                // waits for the rest too. Held, it waits until released.
                const bool hold = rest && s.rest_held;
                const bool first = rest && !hold && s.deferred.empty();
                if (hold) s.held.push_back(std::move(*rest));
                if (rest && !hold) s.deferred.push_back(std::move(*rest));
                s.events.post(std::move(completion));
                if (first) {
                    s.events.post([weak = std::weak_ptr<State>(self)] {
                        if (auto state = weak.lock()) state->release_deferred();
                    });
                }
            }
        }
        s.idle.notify_all();
    }
}

void SvgPackageSource::State::watch(std::shared_ptr<State> self) {
    State& s = *self;
    std::unique_lock lock(s.mutex);
    while (!s.stopping) {
        const auto now = Clock::now();
        auto next = now + s.deadline;
        bool gave_up = false;
        for (size_t i = 0; i < s.slots.size();) {
            Slot& slot = *s.slots[i];
            if (!slot.busy || slot.since + s.deadline > now) {
                if (slot.busy) next = std::min(next, slot.since + s.deadline);
                ++i;
                continue;
            }
            slot.given_up = true;
            *slot.cancel = true;
            --s.busy;
            if (slot.abandoned) slot.abandoned();
            if (!slot.package.empty()) {
                const auto path = s.content_dir / (slot.package + ".svg");
                if (auto stamp = stamp_of(path)) s.given_up[slot.package] = *stamp;
            }
            s.events.post(std::move(slot.on_give_up));
            s.slots.erase(s.slots.begin() + ptrdiff_t(i));
            // One stuck worker is replaced, so the loads after it run as before; while it still
            // draws, a second is not, so that given-up work never holds more than one extra
            // thread. A stuck worker that finishes takes a free place again.
            if (s.stuck++ == 0) s.add_worker(self);  // if no thread can be made, the others go on
            gave_up = true;
        }
        if (gave_up) s.idle.notify_all();
        s.watch_.wait_until(lock, next);
    }
    // Whatever still runs will never post.
    for (const auto& slot : s.slots) {
        if (slot->busy) {
            slot->given_up = true;
            ++s.stuck;
        }
    }
}

}  // namespace platform
