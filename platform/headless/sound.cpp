/*
 * A track holds just its name and a reference to its mixer, so play() ends in started(), where a
 * later start replaces the text of the earlier one. The mixer must outlive its tracks.
 */
#include "platform/headless/sound.h"

#include "platform/headless/number_format.h"

namespace platform {

class HeadlessTrack final : public Track {
  public:
    HeadlessTrack(HeadlessSound& mixer, std::string name) : mixer_(mixer), name_(std::move(name)) {}
    const std::string& name() const override { return name_; }
    void play(double start_seconds, int loops) override {
        mixer_.started(name_, start_seconds, loops);
    }

  private:
    HeadlessSound& mixer_;
    std::string name_;
};

std::shared_ptr<Track> HeadlessSound::track(const std::string& name) {
    return std::make_shared<HeadlessTrack>(*this, name);
}

void HeadlessSound::started(const std::string& name, double start, int loops) {
    log_.record("play:" + name);
    // A track "menu" started at 4.05 with 2 loops gives "menu 4.05 2".
    music_ = name + ' ' + format_number(start) + ' ' + std::to_string(loops);
}

void HeadlessSound::stop_all() {
    log_.record("stop-all");
    music_.reset();
}

void HeadlessSound::apply(const SoundTransform& t) {
    log_.record("volume:" + format_number(t.volume));
    volume_ = t.volume;
}

}  // namespace platform
