#pragma once
// The browser's platform services: Web Audio, page visibility, the user agent, the browser's
// cryptographic random source, and pictures saved through a save picker or a download. Each call
// that the script driver records is recorded here the same way, so the tests compare the two.

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app_focus.h"
#include "platform/call_log.h"
#include "platform/event_queue.h"
#include "platform/picture.h"
#include "platform/services.h"
#include "platform/signal.h"
#include "platform/web/compositor.h"

namespace platform::web {

// Music through Web Audio (site/game.js): one global gain node that every track passes through.
class WebSound final : public SoundMixer {
  public:
    explicit WebSound(CallLog& log) : log_(log) {}
    std::shared_ptr<Track> track(const std::string& name) override;
    void stop_all() override;
    void apply(const SoundTransform& t) override;
    double volume() const override { return volume_; }

  private:
    CallLog& log_;
    double volume_ = 1.0;  // full at launch
};

// The page being shown or hidden. Several page events can mean the same change (pagehide and then
// visibilitychange); the shared AppFocus delivers each change once.
using PageFocus = platform::AppFocus;

// Android where the browser says so (navigator.userAgentData, else the user agent string).
class BrowserOs final : public OsQuery {
  public:
    bool is_android() const override;
};

// crypto.getRandomValues; values queued by the tests' hook come first, as the script driver's
// `uniform` does.
class BrowserRandom final : public RandomSource {
  public:
    double uniform() override;
    void queue(double u) { queued_.push_back(u); }

  private:
    std::deque<double> queued_;
};

// A browser needs no storage permission to offer a file: the status reads granted, and a request
// is answered granted at the next turn of the event loop. The picture goes to a save picker where
// the browser has one, otherwise to a download; see docs/web.md.
class BrowserFiles final : public FileSaver {
  public:
    BrowserFiles(EventQueue& events, CallLog& log) : events_(events), log_(log) {}
    std::shared_ptr<FileSaveHandle> create_handle() override;
    Permission permission_status() override;

  private:
    EventQueue& events_;
    CallLog& log_;
};

// The saved picture: composed at scale 1 from the browser's rasters, encoded by the browser's
// JPEG encoder at its highest quality, both over the page's idle turns after the tap (a save
// made at once held the page for 150 to 230 ms on a phone). draw_stage starts it and hands back
// an empty bitmap; encode_jpeg hands back a ticket for it, which BrowserFiles' save handle gives
// the page (picture_of), and the page saves the JPEG once it is made.
class BrowserPictures final : public PictureService {
  public:
    explicit BrowserPictures(Compositor& compositor) : compositor_(compositor) {}
    Bitmap draw_stage(int width, int height, uint32_t fill) override;
    std::vector<uint8_t> encode_jpeg(const Bitmap& bitmap, int quality) override;

  private:
    Compositor& compositor_;
    int picture_ = 0;  // the last one started
};

// What a ticket of encode_jpeg begins with, then its picture's number.
inline constexpr std::string_view kPictureTicket = "dollhouse-picture ";
// The picture a save's bytes are the ticket of; 0 when they are a file's own bytes.
int picture_of(const std::vector<uint8_t>& bytes);

// Opaque or not, premultiplied ARGB32 as the RGBA bytes that canvases take.
void to_rgba(const uint32_t* argb, size_t count, uint8_t* rgba);

}  // namespace platform::web
