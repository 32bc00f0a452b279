#pragma once
// The platform services the game logic calls. Each is a small interface; the desktop back ends
// live in platform/sdl/, the scripted ones in platform/headless/. Nothing here exposes SDL,
// cairo or librsvg types.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/signal.h"

namespace platform {

class Node;

// ---- sound ----

// A volume setting applied to the global mixer, which copies the values.
struct SoundTransform {
    double volume = 1.0;  // 0 silent .. 1 full
    double pan = 0.0;     // platform default: centred
};

// An embedded music track.
class Track {
  public:
    virtual ~Track() = default;
    virtual const std::string& name() const = 0;
    // Starts playback at once from `start_seconds`, playing the track `loops` times in a row.
    virtual void play(double start_seconds, int loops) = 0;
};

class SoundMixer {
  public:
    virtual ~SoundMixer() = default;
    virtual std::shared_ptr<Track> track(const std::string& name) = 0;
    // Stops every playing sound at once; the global volume stays as it is.
    virtual void stop_all() = 0;
    // One global volume that every sound obeys; full at launch.
    virtual void apply(const SoundTransform& t) = 0;
    virtual double volume() const = 0;
};

// ---- adverts ----

class AdvertRequest {
  public:
    virtual ~AdvertRequest() = default;
};

// Calls return at once and nothing is read back; where the service was never initialised they
// still return.
class AdvertService {
  public:
    virtual ~AdvertService() = default;
    virtual void initialise(Node& stage, const std::string& app_id) = 0;
    virtual void initialise_interstitial(const std::string& unit_id) = 0;
    // A new request with default settings, handed to the interstitial to load.
    virtual std::shared_ptr<AdvertRequest> request_interstitial() = 0;
    virtual void show_interstitial() = 0;
};

// ---- app lifecycle ----

class Lifecycle {
  public:
    virtual ~Lifecycle() = default;
    [[nodiscard]] virtual Subscription on_activate(std::function<void()> f) = 0;
    [[nodiscard]] virtual Subscription on_deactivate(std::function<void()> f) = 0;
};

// ---- operating system ----

class OsQuery {
  public:
    virtual ~OsQuery() = default;
    virtual bool is_android() const = 0;
};

// ---- random numbers ----

class RandomSource {
  public:
    virtual ~RandomSource() = default;
    // A real uniform in [0, 1).
    virtual double uniform() = 0;
};

// ---- saving a file, with the storage permission ----

enum class Permission { Unknown, Granted, Denied };

// One save. The permission-result callback is kept by the handle, so it lives exactly as long as
// the handle; the platform keeps a handle alive while its permission request is pending.
class FileSaveHandle {
  public:
    virtual ~FileSaveHandle() = default;
    virtual void on_permission_result(std::function<void(Permission)> f) = 0;
    // May throw; callers that do not care ignore the error.
    virtual void request_permission() = 0;
    // Lets the user keep the bytes (a dialog on the desktop). Nothing is reported back.
    virtual void save(std::vector<uint8_t> bytes, const std::string& suggested_name) = 0;
};

class FileSaver {
  public:
    virtual ~FileSaver() = default;
    virtual std::shared_ptr<FileSaveHandle> create_handle() = 0;
    // The app-wide storage-permission status, read afresh at each call.
    virtual Permission permission_status() = 0;
};

}  // namespace platform
