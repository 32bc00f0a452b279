#pragma once
// A sound mixer that plays nothing: it records each call and remembers the music still playing
// and the global volume, so scripts can read them back.

#include <optional>
#include <string>

#include "platform/call_log.h"
#include "platform/services.h"

namespace platform {

class HeadlessSound final : public SoundMixer {
  public:
    explicit HeadlessSound(CallLog& log) : log_(log) {}

    std::shared_ptr<Track> track(const std::string& name) override;
    void stop_all() override;
    void apply(const SoundTransform& t) override;
    double volume() const override { return volume_; }

    // "NAME START LOOPS" of the track last started and not stopped since, or nothing.
    const std::optional<std::string>& music() const { return music_; }

  private:
    friend class HeadlessTrack;
    void started(const std::string& name, double start, int loops);

    CallLog& log_;
    double volume_ = 1.0;  // full at launch
    std::optional<std::string> music_;
};

}  // namespace platform
