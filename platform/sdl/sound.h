#pragma once
// Music on the desktop with SDL2_mixer. Track N is `<content>/trackN.ogg`. The global volume is a
// post-mix gain that every sound passes through. SDL_mixer is loaded at run time. Where it cannot
// be loaded or no audio device can be opened the game runs silent: every call still returns and
// the volume is still kept.

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/services.h"

namespace platform::sdl {

class SdlSound final : public SoundMixer {
  public:
    explicit SdlSound(std::filesystem::path content_dir);
    ~SdlSound() override;
    SdlSound(const SdlSound&) = delete;
    SdlSound& operator=(const SdlSound&) = delete;

    std::shared_ptr<Track> track(const std::string& name) override;
    void stop_all() override;
    void apply(const SoundTransform& t) override;
    double volume() const override { return gain_.load(); }

    bool has_device() const { return open_; }
    // Starts a track (used by SdlTrack): loads it on first use, then plays it `loops` times.
    void play(const std::string& name, double start_seconds, int loops);

  private:
    static void post_mix(void* self, uint8_t* stream, int length);

    struct Mixer;  // SDL_mixer's functions

    std::filesystem::path content_dir_;
    std::unique_ptr<Mixer> mixer_;
    bool open_ = false;  // the device is open
    bool float_samples_ = false;
    std::atomic<float> gain_{1.0f};
    struct Tracks;  // the tracks opened so far, each once
    std::unique_ptr<Tracks> tracks_;
};

}  // namespace platform::sdl
