#pragma once
// The small desktop services: the OS query, random numbers and the advert service, which the
// desktop never initialises (adverts exist only on phones; see docs/desktop.md).

#include <cstdint>
#include <random>

#include "platform/services.h"

namespace platform::sdl {

// Answers from SDL_GetPlatform().
class SdlOsQuery final : public OsQuery {
  public:
    bool is_android() const override;
};

// Every call returns at once and does nothing.
class NoAdverts final : public AdvertService {
  public:
    void initialise(Node&, const std::string&) override {}
    void initialise_interstitial(const std::string&) override {}
    std::shared_ptr<AdvertRequest> request_interstitial() override;
    void show_interstitial() override {}
};

class DesktopRandom final : public RandomSource {
  public:
    DesktopRandom() : engine_(std::random_device{}()) {}
    // 53 random bits scaled into [0, 1): never 1, whatever the rounding.
    double uniform() override { return double(engine_() >> 11) * 0x1.0p-53; }

  private:
    std::mt19937_64 engine_;
};

}  // namespace platform::sdl
