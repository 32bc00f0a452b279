#include "platform/web/services.h"

#include <cstdio>
#include <cstdlib>

#include "platform/web/bridge.h"

namespace platform::web {
namespace {

// The shortest form that reads back the same, as the script driver prints numbers (its
// std::to_chars for reals is missing from the browser build's C++ library).
std::string format_number(double value) {
    char text[32];
    // Tries ever more digits until the text reads back as the same value: 0.25 gives 0.2 at one
    // digit, which fails, then 0.25. Seventeen digits are enough for any finite double.
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    return text;
}

}  // namespace

class WebTrack final : public Track {
  public:
    WebTrack(CallLog& log, std::string name) : log_(log), name_(std::move(name)) {}
    const std::string& name() const override { return name_; }
    void play(double start_seconds, int loops) override {
        // The log gets the name alone; the start and the loops go only to the page.
        log_.record("play:" + name_);
        dh_sound_play(name_.c_str(), start_seconds, loops);
    }

  private:
    CallLog& log_;
    std::string name_;
};

std::shared_ptr<Track> WebSound::track(const std::string& name) {
    return std::make_shared<WebTrack>(log_, name);
}

void WebSound::stop_all() {
    log_.record("stop-all");
    dh_sound_stop_all();
}

void WebSound::apply(const SoundTransform& t) {
    log_.record("volume:" + format_number(t.volume));
    volume_ = t.volume;
    dh_sound_volume(t.volume);
}

bool BrowserOs::is_android() const {
    return dh_is_android() != 0;
}

double BrowserRandom::uniform() {
    if (queued_.empty()) return dh_random();
    const double u = queued_.front();
    queued_.pop_front();
    return u;
}

namespace {

class BrowserSaveHandle final : public FileSaveHandle,
                                public std::enable_shared_from_this<BrowserSaveHandle> {
  public:
    BrowserSaveHandle(EventQueue& events, CallLog& log) : events_(events), log_(log) {}
    void on_permission_result(std::function<void(Permission)> f) override {
        result_ = std::move(f);
    }
    void request_permission() override {
        log_.record("permission-request");
        events_.post([self = weak_from_this()] {
            if (auto handle = self.lock(); handle && handle->result_) {
                handle->result_(Permission::Granted);
            }
        });
    }
    void save(std::vector<uint8_t> bytes, const std::string& suggested_name) override {
        log_.record("save:" + suggested_name);
        if (const int picture = picture_of(bytes)) {
            dh_picture_save(picture, suggested_name.c_str());
        } else {
            dh_file_save(bytes.data(), int(bytes.size()), suggested_name.c_str());
        }
    }

  private:
    EventQueue& events_;
    CallLog& log_;
    std::function<void(Permission)> result_;
};

}  // namespace

std::shared_ptr<FileSaveHandle> BrowserFiles::create_handle() {
    return std::make_shared<BrowserSaveHandle>(events_, log_);
}

Permission BrowserFiles::permission_status() {
    log_.record("permission-read");
    return Permission::Granted;
}

void to_rgba(const uint32_t* argb, size_t count, uint8_t* rgba) {
    for (size_t i = 0; i < count; ++i, rgba += 4) {
        const uint32_t p = argb[i], a = p >> 24;
        // Undoes the premultiplying, rounded to nearest: 64 at alpha 128 becomes (16320 + 64) /
        // 128 = 128. Alpha 0 gives 0 and so never divides. A colour must not exceed its alpha, or
        // the result would not fit a byte.
        auto un = [a](uint32_t c) { return a == 255 ? c : a == 0 ? 0 : (c * 255 + a / 2) / a; };
        rgba[0] = uint8_t(un((p >> 16) & 0xff));
        rgba[1] = uint8_t(un((p >> 8) & 0xff));
        rgba[2] = uint8_t(un(p & 0xff));
        rgba[3] = uint8_t(a);
    }
}

// The picture is composed and encoded over the page's idle turns after the tap that asks for it
// (Compositor::start_picture): the bitmap handed back is empty, and encode_jpeg's bytes are a
// ticket naming the picture, which only the save handle above reads: the page writes the JPEG
// once it is made.
Bitmap BrowserPictures::draw_stage(int width, int height, uint32_t fill) {
    picture_ = compositor_.start_picture(std::max(width, 0), std::max(height, 0), 1.0, fill);
    return Bitmap(0, 0);
}

std::vector<uint8_t> BrowserPictures::encode_jpeg(const Bitmap&, int quality) {
    compositor_.encode_picture(picture_, quality / 100.0);
    const std::string ticket = std::string(kPictureTicket) + std::to_string(picture_);
    return {ticket.begin(), ticket.end()};
}

int picture_of(const std::vector<uint8_t>& bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!text.starts_with(kPictureTicket)) return 0;
    return std::atoi(std::string(text.substr(kPictureTicket.size())).c_str());
}

}  // namespace platform::web
