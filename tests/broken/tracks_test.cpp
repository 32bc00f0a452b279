// Broken music on the desktop's mixer (SDL_mixer, dummy audio driver): a doll whose track is
// missing or unreadable is silent and says why on stderr; the next doll's track plays as usual.
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sdl/sound.h"

namespace {

namespace fs = std::filesystem;

struct BrokenTrack {
    const char* name;
    const char* bytes;  // nullptr: the file is missing
};
void PrintTo(const BrokenTrack& t, std::ostream* os) {
    *os << t.name;
}

class BrokenTrackTest : public ::testing::TestWithParam<BrokenTrack> {
  protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        dir_ = fs::temp_directory_path() / ("dollhouse-tracks-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::copy_file(fs::path(DOLLHOUSE_BUILT_CONTENT) / "track7.ogg", dir_ / "track7.ogg");
        if (const char* bytes = GetParam().bytes) std::ofstream(dir_ / "track3.ogg") << bytes;
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_P(BrokenTrackTest, ThatDollIsSilentAndTheNextPlays) {
    platform::sdl::SdlSound sound(dir_);
    ASSERT_TRUE(sound.has_device());
    for (int round = 0; round < 2; ++round) {  // a broken track stays broken, and harmless
        ::testing::internal::CaptureStderr();
        sound.stop_all();
        sound.track("track3")->play(0, 2500);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(Mix_PlayingMusic());
        EXPECT_NE(said.find("track3"), std::string::npos) << said;

        sound.stop_all();
        sound.track("track7")->play(0, 2500);
        EXPECT_TRUE(Mix_PlayingMusic());
    }
}

const BrokenTrack kTracks[] = {
    {"Missing", nullptr},
    {"Empty", ""},
    {"NotOgg", "RIFF this is not a track at all"},
    {"OggHeaderOnly", "OggS\x02 and then nothing a decoder can use"},
};
INSTANTIATE_TEST_SUITE_P(Tracks, BrokenTrackTest, ::testing::ValuesIn(kTracks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
