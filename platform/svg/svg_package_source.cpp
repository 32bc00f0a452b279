#include "platform/svg/svg_package_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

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

}  // namespace

// The workers as the packages' drawings see them: gone once the source stops.
class SvgPackageSource::Workers final : public svg::Background,
                                        public std::enable_shared_from_this<Workers> {
  public:
    explicit Workers(SvgPackageSource& source) : source_(&source) {}
    // The frame that asks for rasters is still being drawn: its work waits in the source until
    // the event thread's next turn, so that the workers do not compete with that frame.
    bool run(std::function<void()> work, std::function<void()> done) override {
        std::lock_guard lock(mutex_);
        if (!source_) return false;
        if (source_->defer({{}, {}, {}, std::move(work), std::move(done)})) {
            source_->events_.post([weak = weak_from_this()] {
                if (auto self = weak.lock()) self->release();
            });
        }
        return true;
    }
    void release() {
        std::lock_guard lock(mutex_);
        if (source_) source_->release_deferred();
    }
    void stop() {
        std::lock_guard lock(mutex_);
        source_ = nullptr;
    }

  private:
    std::mutex mutex_;
    SvgPackageSource* source_;
};

SvgPackageSource::SvgPackageSource(std::filesystem::path content_dir, EventQueue& events,
                                   unsigned workers)
    : content_dir_(std::move(content_dir)),
      events_(events),
      background_(std::make_shared<Workers>(*this)) {
    if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

SvgPackageSource::~SvgPackageSource() {
    background_->stop();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        *in_flight_ -=
            std::count_if(jobs_.begin(), jobs_.end(), [](const Job& job) { return !job.work; });
        jobs_.clear();
        deferred_.clear();
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

void SvgPackageSource::start(const std::string& name, std::function<void(LoadResult)> done,
                             StillWanted wanted) {
    ++*in_flight_;
    queue({name, std::move(done), std::move(wanted), {}, {}});
}

bool SvgPackageSource::defer(Job job) {
    std::lock_guard lock(mutex_);
    deferred_.push_back(std::move(job));
    return deferred_.size() == 1;
}

void SvgPackageSource::release_deferred() {
    {
        std::lock_guard lock(mutex_);
        if (deferred_.empty()) return;
        for (Job& job : deferred_) jobs_.push_back(std::move(job));
        deferred_.clear();
    }
    wake_.notify_all();
}

void SvgPackageSource::queue(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

LoadResult SvgPackageSource::load_now(const std::string& name) {
    return load(name, {});
}

LoadResult SvgPackageSource::load(const std::string& name, const StillWanted& wanted) {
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
    std::string bytes;
    if (!read_file(content_dir_ / (name + ".svg"), bytes, result.error)) return result;
    if (dropped()) return result;
    result = parse_package(bytes, name, background_);
    bytes = {};
    if (result.ok() && !dropped()) rasterise_package(*result.root, 1, 1);
    return result;
}

void SvgPackageSource::wait_idle() {
    release_deferred();
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && busy_ == 0; });
}

void SvgPackageSource::work() {
    svg::name_this_thread("dollhouse-load");
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            ++busy_;
        }
        if (job.work) {
            try {
                job.work();
            } catch (const std::exception& e) {
                // The frame keeps the rasters it has; the next change of scale asks again.
                std::fprintf(stderr, "dollhouse: cannot draw the art again: %s\n", e.what());
            }
            events_.post(std::move(job.finished));
        } else {
            // The result travels in a shared_ptr because queued events must be copyable.
            auto result = std::make_shared<LoadResult>(load(job.name, job.wanted));
            events_.post([result, done = std::move(job.done), counter = in_flight_] {
                --*counter;
                done(std::move(*result));
            });
        }
        {
            std::lock_guard lock(mutex_);
            --busy_;
        }
        idle_.notify_all();
    }
}

}  // namespace platform
