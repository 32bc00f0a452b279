#pragma once
// The small scripted services: adverts that only record, lifecycle notifications the script
// sends, an OS query with a fixed answer and a seeded random source with queued values.

#include <cstdint>
#include <deque>
#include <random>

#include "platform/call_log.h"
#include "platform/services.h"

namespace platform {

// Records each call; works the same whether or not it was initialised.
class HeadlessAdverts final : public AdvertService {
  public:
    explicit HeadlessAdverts(CallLog& log) : log_(log) {}
    void initialise(Node&, const std::string&) override { log_.record("ad-init"); }
    void initialise_interstitial(const std::string&) override {
        log_.record("ad-interstitial-init");
    }
    std::shared_ptr<AdvertRequest> request_interstitial() override {
        log_.record("ad-request");
        return std::make_shared<AdvertRequest>();
    }
    void show_interstitial() override { log_.record("ad-show"); }

  private:
    CallLog& log_;
};

class HeadlessLifecycle final : public Lifecycle {
  public:
    Subscription on_activate(std::function<void()> f) override {
        return activated_.subscribe(std::move(f));
    }
    Subscription on_deactivate(std::function<void()> f) override {
        return deactivated_.subscribe(std::move(f));
    }
    void activate() { activated_.emit(); }
    void deactivate() { deactivated_.emit(); }

  private:
    Signal<> activated_, deactivated_;
};

class HeadlessOs final : public OsQuery {
  public:
    explicit HeadlessOs(bool android) : android_(android) {}
    bool is_android() const override { return android_; }

  private:
    bool android_;
};

// Values queued with `queue` come first, in order; then the seeded sequence resumes where it was.
class ScriptedRandom final : public RandomSource {
  public:
    static constexpr uint64_t kDefaultSeed = 20140601;

    explicit ScriptedRandom(uint64_t seed = kDefaultSeed) : engine_(seed) {}
    double uniform() override;
    void queue(double u) { queued_.push_back(u); }

  private:
    std::mt19937_64 engine_;
    std::deque<double> queued_;
};

}  // namespace platform
