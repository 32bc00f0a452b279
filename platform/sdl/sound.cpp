#include "platform/sdl/sound.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/loader.h"
#include "platform/sdl/gain.h"
#include "platform/sdl/loaded_library.h"

namespace platform::sdl {

namespace {

class SdlTrack final : public Track {
  public:
    SdlTrack(SdlSound& sound, std::string name) : sound_(sound), name_(std::move(name)) {}
    const std::string& name() const override { return name_; }
    void play(double start_seconds, int loops) override {
        sound_.play(name_, start_seconds, loops);
    }

  private:
    SdlSound& sound_;
    std::string name_;
};

// ALSA's library prints its own lines on stderr for every device it fails to open (eight of
// them on a machine with no sound card) before SDL reports the failure, which the game says
// once. SDL loads the library at run time, so it is loaded here first, under the same name,
// and told to keep quiet; a machine without it has nothing to silence.
void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}

void quiet_alsa() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    void* alsa = dlopen("libasound.so.2", RTLD_NOW);
    if (!alsa) return;
    auto set_handler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set_handler) set_handler(&ignore_alsa_error);
    // Kept loaded: the handler must outlive SDL's own use of the library.
}

void say_silent() {
    std::fprintf(stderr, "dollhouse: no audio device; playing silently\n");
}

}  // namespace

// The SDL_mixer functions the game calls, from the library loaded as the sound starts: linked
// into the program, it and its codecs' libraries (twelve, FluidSynth's and JACK's among them)
// cost about 6 ms of loading before main, when nothing else can run; loaded here, after SDL,
// the art is being read on the other threads meanwhile.
struct SdlSound::Mixer {
    decltype(&Mix_Init) init;
    decltype(&Mix_Quit) quit;
    decltype(&Mix_OpenAudio) open_audio;
    decltype(&Mix_CloseAudio) close_audio;
    decltype(&Mix_QuerySpec) query_spec;
    decltype(&Mix_SetPostMix) set_post_mix;
    decltype(&Mix_LoadMUS) load_music;
    decltype(&Mix_FreeMusic) free_music;
    decltype(&Mix_FadeInMusicPos) fade_in_music_pos;
    decltype(&Mix_HaltMusic) halt_music;
    decltype(&Mix_HaltChannel) halt_channel;

    // Loaded once and never unloaded (its decoders may still hold threads of SDL's). Null, with
    // the reason on stderr, where the library or one of its functions is missing.
    static std::unique_ptr<Mixer> load() {
        void* library = load_library("libSDL2_mixer-2.0.so.0", "SDL_mixer");
        if (!library) return nullptr;
        auto mixer = std::make_unique<Mixer>();
        bool found = true;
        auto get = [&](auto& function, const char* name) {
            found = load_function(library, function, name, "SDL_mixer") && found;
        };
        get(mixer->init, "Mix_Init");
        get(mixer->quit, "Mix_Quit");
        get(mixer->open_audio, "Mix_OpenAudio");
        get(mixer->close_audio, "Mix_CloseAudio");
        get(mixer->query_spec, "Mix_QuerySpec");
        get(mixer->set_post_mix, "Mix_SetPostMix");
        get(mixer->load_music, "Mix_LoadMUS");
        get(mixer->free_music, "Mix_FreeMusic");
        get(mixer->fade_in_music_pos, "Mix_FadeInMusicPos");
        get(mixer->halt_music, "Mix_HaltMusic");
        get(mixer->halt_channel, "Mix_HaltChannel");
        return found ? std::move(mixer) : nullptr;
    }
};

struct SdlSound::Tracks {
    const Mixer& mixer;
    std::map<std::string, Mix_Music*> music;
    ~Tracks() {
        for (auto& [name, track] : music) mixer.free_music(track);
    }
};

SdlSound::SdlSound(std::filesystem::path content_dir) : content_dir_(std::move(content_dir)) {
    quiet_alsa();
    mixer_ = Mixer::load();
    if (!mixer_) {
        say_silent();
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        say_silent();
        return;
    }
    mixer_->init(MIX_INIT_OGG);
    if (mixer_->open_audio(MIX_DEFAULT_FREQUENCY, AUDIO_S16SYS, 2, 1024) != 0) {
        say_silent();
        mixer_->quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    open_ = true;
    tracks_ = std::make_unique<Tracks>(Tracks{*mixer_, {}});
    Uint16 format = 0;
    mixer_->query_spec(nullptr, &format, nullptr);
    float_samples_ = SDL_AUDIO_ISFLOAT(format);
    mixer_->set_post_mix(&SdlSound::post_mix, this);
}

SdlSound::~SdlSound() {
    if (!open_) return;
    stop_all();
    mixer_->set_post_mix(nullptr, nullptr);
    tracks_.reset();
    mixer_->close_audio();
    mixer_->quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::shared_ptr<Track> SdlSound::track(const std::string& name) {
    return std::make_shared<SdlTrack>(*this, name);
}

void SdlSound::play(const std::string& name, double start_seconds, int loops) {
    if (!open_ || loops <= 0) return;
    auto& opened = tracks_->music;
    auto found = opened.find(name);
    if (found == opened.end()) {
        // Track names come from the game, but they still form a path: keep them to plain names.
        if (!valid_package_name(name)) {
            std::fprintf(stderr, "dollhouse: \"%s\" is not a track's name\n", name.c_str());
            return;
        }
        Mix_Music* music = mixer_->load_music((content_dir_ / (name + ".ogg")).c_str());
        if (!music) {
            std::fprintf(stderr, "dollhouse: cannot play %s: %s\n", name.c_str(), Mix_GetError());
            return;
        }
        found = opened.emplace(name, music).first;
    }
    // SDL_mixer counts plays: 2500 plays the track 2500 times, then it stops.
    if (mixer_->fade_in_music_pos(found->second, loops, 0, std::max(0.0, start_seconds)) != 0) {
        std::fprintf(stderr, "dollhouse: cannot play %s: %s\n", name.c_str(), Mix_GetError());
    }
}

void SdlSound::stop_all() {
    if (!open_) return;
    mixer_->halt_music();
    mixer_->halt_channel(-1);
}

void SdlSound::apply(const SoundTransform& t) {
    gain_.store(float(std::clamp(t.volume, 0.0, 1.0)));
}

void SdlSound::post_mix(void* self, uint8_t* stream, int length) {
    auto& sound = *static_cast<SdlSound*>(self);
    const float gain = sound.gain_.load(std::memory_order_relaxed);
    if (sound.float_samples_) {
        apply_gain(reinterpret_cast<float*>(stream), size_t(length) / sizeof(float), gain);
    } else {
        apply_gain(reinterpret_cast<int16_t*>(stream), size_t(length) / sizeof(int16_t), gain);
    }
}

}  // namespace platform::sdl
