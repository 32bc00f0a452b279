// soak: plays the real game headless for a long while with a fixed seed: doll taps, random clicks
// anywhere on the stage (the toolbar, the palette, the doll, the photo view and its saves),
// frames composed as the desktop composes them, focus changes and permission answers. It checks
// that resident memory, once warmed up, stays within a bound of its level after the first 100
// doll taps, prints the figures and exits 1 when the bound is broken. A crash or a sanitizer
// report (in a sanitizer build) fails it too.
//
//   soak [--taps N] [--clicks N] [--seed N] [--content DIR]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "platform/heap.h"
#include "tools/script/game.h"

namespace {

namespace fs = std::filesystem;

constexpr long kWarmUpTaps = 100;
constexpr long kCheckEvery = 100;  // doll taps between memory readings
constexpr double kBoundMiB = 5;

double resident_mib() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Settings {
    long taps = 2000;
    long clicks = 100000;
    uint64_t seed = 1;
    fs::path content = DOLLHOUSE_BUILT_CONTENT;
};

bool read_settings(int argc, char** argv, Settings& s) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view flag = argv[i];
        const char* value = argv[i + 1];
        if (flag == "--taps") {
            s.taps = std::atol(value);
        } else if (flag == "--clicks") {
            s.clicks = std::atol(value);
        } else if (flag == "--seed") {
            s.seed = std::strtoull(value, nullptr, 10);
        } else if (flag == "--content") {
            s.content = value;
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && s.taps >= kWarmUpTaps && s.clicks >= 0;
}

// One run of play: the game, the soak's own random choices, and what it has seen.
class Soak {
  public:
    Soak(const Settings& s, const fs::path& out)
        : settings_(s), out_(out), rng_(s.seed), game_(options(s, out), nullptr) {}

    bool start() {
        if (std::string problem = game_.start(); !problem.empty()) {
            std::fprintf(stderr, "soak: %s\n", problem.c_str());
            return false;
        }
        game_.settle();
        return true;
    }

    // One doll tap and its share of the clicks, focus changes and permission answers.
    void play_one(long tap) {
        const long clicks_before = settings_.clicks * (tap - 1) / settings_.taps;
        const long clicks_after = settings_.clicks * tap / settings_.taps;
        platform::deliver_tap(game_.node("/doll" + std::to_string(pick(1, 12))));
        // Mostly the load arrives before the next input; sometimes the player is quicker.
        if (pick(1, 4) != 1) game_.settle();
        for (long c = clicks_before; c < clicks_after; ++c) {
            const int roll = pick(1, 100);
            if (roll == 1) {
                pick(0, 1) ? game_.lifecycle.activate() : game_.lifecycle.deactivate();
            } else if (roll == 2) {
                game_.files.answer(pick(0, 1) ? platform::Permission::Granted
                                              : platform::Permission::Denied);
            } else if (roll <= 10) {
                aimed_tap();
            } else {
                std::uniform_real_distribution<double> x(0, game_.stage->width());
                std::uniform_real_distribution<double> y(0, game_.stage->height());
                game_.renderer->click(x(rng_), y(rng_));
            }
            if (c % 8 == 0) draw();
            game_.events.run_pending();
        }
    }

    // Before each reading the game is brought to the same state, so readings compare like with
    // like: pending permission requests answered, the launch doll freshly shown and drawn. What
    // the player kept (saved files, the call log) is not the game's memory and goes.
    void tidy() {
        game_.files.answer(platform::Permission::Granted);
        // Which dolls the game keeps is part of that state: the ones shown last, so the dolls
        // before the launch doll are shown first, always the same ones in the same order.
        const int kept = int(std::min<size_t>(game_.kept_budget.packages, 12));
        for (int before = kept - 1; before >= 1; --before) {
            platform::deliver_tap(
                game_.node("/doll" + std::to_string((10 - before + 11) % 12 + 1)));
            game_.settle();
        }
        platform::deliver_tap(game_.node("/doll10"));
        game_.settle();
        draw();
        game_.log.clear();
        saves_ += game_.files.saves() - saves_counted_;
        saves_counted_ = game_.files.saves();
        for (const auto& e : fs::directory_iterator(out_)) fs::remove(e.path());
    }

    long saves() const { return saves_; }

  private:
    static script::Options options(const Settings& s, const fs::path& out) {
        script::Options o;
        o.content = s.content;
        o.out = out;
        o.seed = s.seed;
        return o;
    }
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
    // Random clicks seldom find the small controls, so some taps go to them by name: the photo
    // view and its saves, zoom, shuffle, reset and the sound toggle get their share.
    void aimed_tap() {
        static constexpr const char* kControls[] = {"btns/ok",   "btns/photo", "btns/for_back",
                                                    "btns/plus", "btns/minus", "btns/shuffle",
                                                    "btns/del",  "_on",        "_stop"};
        if (!game_.screen_root()) return;  // between a doll tap and its load
        const char* control = kControls[pick(0, int(std::size(kControls)) - 1)];
        platform::deliver_tap(game_.node(control));
    }
    // As the desktop redraws: only when something changed, only the changed region.
    void draw() {
        platform::Stage& stage = *game_.stage;
        if (!stage.dirty()) return;
        const int w = int(std::ceil(stage.width())), h = int(std::ceil(stage.height()));
        if (game_.frame.width != w || game_.frame.height != h) game_.frame = platform::Bitmap(w, h);
        game_.renderer->redraw(game_.frame, 1.0, platform::kOpaqueWhite);
        stage.mark_drawn();
    }

    const Settings& settings_;
    fs::path out_;
    std::mt19937_64 rng_;
    script::Game game_;
    long saves_ = 0;
    int saves_counted_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (!read_settings(argc, argv, settings)) {
        std::fprintf(stderr,
                     "usage: soak [--taps N (at least %ld)] [--clicks N] [--seed N] "
                     "[--content DIR]\n",
                     kWarmUpTaps);
        return 2;
    }
    const fs::path out = fs::temp_directory_path() / ("dollhouse-soak-" + std::to_string(getpid()));
    fs::create_directories(out);

    const auto started = std::chrono::steady_clock::now();
    double baseline = 0, highest = 0;
    bool within = true;
    {
        Soak soak(settings, out);
        if (!soak.start()) return 2;
        for (long tap = 1; tap <= settings.taps; ++tap) {
            soak.play_one(tap);
            if (tap % kCheckEvery != 0 && tap != settings.taps) continue;
            soak.tidy();
            // Free heap pages go back to the system first: the figure is what the game holds.
            platform::release_free_memory();
            const double now = resident_mib();
            if (tap == kWarmUpTaps) baseline = now;
            if (tap < kWarmUpTaps) continue;
            highest = std::max(highest, now);
            std::printf(
                "soak: %5ld doll taps  resident %7.1f MiB  (%+.1f)  heap in use %7.1f MiB\n", tap,
                now, now - baseline, platform::heap_in_use_mib().value_or(0));
            std::fflush(stdout);
            within = within && now - baseline <= kBoundMiB;
        }
        std::printf("soak: %ld doll taps, %ld clicks, %ld pictures saved, seed %llu\n",
                    settings.taps, settings.clicks, soak.saves(),
                    static_cast<unsigned long long>(settings.seed));
    }
    fs::remove_all(out);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "soak: resident after %ld taps %.1f MiB, highest after %.1f MiB (bound +%.0f), "
        "%.0f s\n",
        kWarmUpTaps, baseline, highest, kBoundMiB, seconds);
    if (!within) {
        std::fprintf(stderr, "soak: resident memory grew more than %.0f MiB after warm-up\n",
                     kBoundMiB);
        return 1;
    }
    return 0;
}
