#pragma once
// The small scripted services: adverts that only record, lifecycle notifications the script
// sends, an OS query with a fixed answer and a seeded random source with queued values.

#include <cstdint>
#include <deque>
#include <random>

#include "platform/call_log.h"
#include "platform/services.h"

namespace platform {

// Records each call, and keeps the identifiers it was given; works the same whether or not it
// was initialised.
class HeadlessAdverts final : public AdvertService {
  public:
    explicit HeadlessAdverts(CallLog& log) : log_(log) {}
    void initialise(Node&, const std::string& app_id) override {
        app_id_ = app_id;
        log_.record("ad-init");
    }
    void initialise_interstitial(const std::string& unit_id) override {
        unit_id_ = unit_id;
        log_.record("ad-interstitial-init");
    }
    std::shared_ptr<AdvertRequest> request_interstitial() override {
        log_.record("ad-request");
        return std::make_shared<AdvertRequest>();
    }
    void show_interstitial() override { log_.record("ad-show"); }
    const std::string& app_id() const { return app_id_; }
    const std::string& unit_id() const { return unit_id_; }

  private:
    CallLog& log_;
    std::string app_id_, unit_id_;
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
    // How many subscriptions are live: a screen that is gone must have ended its own.
    size_t activate_listeners() const { return activated_.size(); }
    size_t deactivate_listeners() const { return deactivated_.size(); }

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
    size_t queued() const { return queued_.size(); }
    void forget_queued() { queued_.clear(); }

  private:
    std::mt19937_64 engine_;
    std::deque<double> queued_;
};

}  // namespace platform
