// The twelve tracks as the build made them: they decode, last 20 to 40 seconds, fit the size
// budget, are not silent, differ from each other, loop without a jump and are reproducible.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sanitized.h"
#include "tools/music/ogg_vorbis.h"
#include "tools/music/synth.h"
#include "tools/music/tune.h"

namespace {

namespace fs = std::filesystem;

struct Decoded {
    long rate = 0;
    int channels = 0;
    std::vector<float> left;  // the left channel is enough to tell tracks apart
    std::vector<float> right;
};

// Decodes a whole file with libvorbisfile; fails the test if it cannot.
Decoded decode(const fs::path& path) {
    Decoded d;
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) {
        ADD_FAILURE() << path << " does not open as Ogg Vorbis";
        return d;
    }
    vorbis_info* info = ov_info(&vf, -1);
    d.rate = info->rate;
    d.channels = info->channels;
    int section = 0;
    for (;;) {
        float** pcm = nullptr;
        long n = ov_read_float(&vf, &pcm, 4096, &section);
        if (n < 0) {
            ADD_FAILURE() << path << " has a broken packet";
            break;
        }
        if (n == 0) break;
        d.left.insert(d.left.end(), pcm[0], pcm[0] + n);
        d.right.insert(d.right.end(), pcm[d.channels > 1 ? 1 : 0], pcm[d.channels > 1 ? 1 : 0] + n);
    }
    ov_clear(&vf);
    return d;
}

fs::path track(int n) {
    return fs::path(DOLLHOUSE_CONTENT_DIR) / ("track" + std::to_string(n) + ".ogg");
}
fs::path tune_source(int n) {
    return fs::path(DOLLHOUSE_TUNES_DIR) / ("track" + std::to_string(n) + ".tune");
}

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

double rms(const std::vector<float>& x) {
    double sum = 0;
    for (float v : x) sum += double(v) * v;
    return x.empty() ? 0 : std::sqrt(sum / x.size());
}

class Tracks : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        for (int n = 1; n <= 12; ++n) decoded_.push_back(decode(track(n)));
    }
    static std::vector<Decoded> decoded_;
};
std::vector<Decoded> Tracks::decoded_;

TEST_F(Tracks, DecodeAsLoopsOfTwentyToFortySecondsWithinTheSizeBudget) {
    for (int n = 1; n <= 12; ++n) {
        SCOPED_TRACE("track" + std::to_string(n));
        const Decoded& d = decoded_[n - 1];
        EXPECT_EQ(d.channels, 2);
        EXPECT_EQ(d.rate, 44100);
        const double seconds = double(d.left.size()) / std::max(1L, d.rate);
        EXPECT_GE(seconds, 20.0);
        EXPECT_LE(seconds, 40.0);
        EXPECT_LE(fs::file_size(track(n)), 400u * 1024u);
    }
}

TEST_F(Tracks, PlayAtOneLoudnessWithoutClippingOrSilentStretches) {
    for (int n = 1; n <= 12; ++n) {
        SCOPED_TRACE("track" + std::to_string(n));
        const Decoded& d = decoded_[n - 1];
        ASSERT_FALSE(d.left.empty());
        // Switching dolls should not make the music jump in level (about 1 dB either way).
        const double level = std::hypot(rms(d.left), rms(d.right)) / std::sqrt(2.0);
        EXPECT_NEAR(level, music::kLoudness, 0.02);
        float peak = 0;
        for (float v : d.left) peak = std::max(peak, std::abs(v));
        EXPECT_LT(peak, 0.99f);
        // No second of the loop is a dead gap.
        for (size_t at = 0; at + d.rate <= d.left.size(); at += d.rate) {
            std::vector<float> second(d.left.begin() + at, d.left.begin() + at + d.rate);
            EXPECT_GT(rms(second), 0.01) << "second " << at / d.rate;
        }
    }
}

TEST_F(Tracks, LoopBackToTheirStartWithoutAJump) {
    // The step from the last sample to the first is no bigger than the steps inside the track
    // (codec noise included): a note cut off at the end would jump further.
    for (int n = 1; n <= 12; ++n) {
        SCOPED_TRACE("track" + std::to_string(n));
        const Decoded& d = decoded_[n - 1];
        ASSERT_GT(d.left.size(), 2u);
        for (const auto* ch : {&d.left, &d.right}) {
            float largest = 0;
            for (size_t i = 1; i < ch->size(); ++i)
                largest = std::max(largest, std::abs((*ch)[i] - (*ch)[i - 1]));
            EXPECT_LE(std::abs(ch->front() - ch->back()), largest);
        }
    }
}

TEST_F(Tracks, DifferFromEachOther) {
    for (int a = 0; a < 12; ++a) {
        for (int b = a + 1; b < 12; ++b) {
            const auto& x = decoded_[a].left;
            const auto& y = decoded_[b].left;
            const size_t n = std::min(x.size(), y.size());
            double diff = 0;
            for (size_t i = 0; i < n; ++i) diff += std::abs(x[i] - y[i]);
            EXPECT_GT(diff / std::max<size_t>(n, 1), 0.03)
                << "track" << a + 1 << " and track" << b + 1 << " sound alike";
        }
    }
}

TEST(TrackBuild, SameNoteDataGivesTheSameBytes) {
    // Rendered here, in another process than the build's, the track must match byte for byte.
    music::Tune tune;
    music::ParseError error;
    ASSERT_TRUE(music::parse_tune(read_text(tune_source(3)), tune, error)) << error.message;
    music::Encoding encoding;
    encoding.serial = 3;
    encoding.comments = {{"TITLE", tune.title}, {"KEY", tune.key}};
    const auto bytes = music::encode_ogg_vorbis(music::render(tune), encoding);
    std::ifstream built(track(3), std::ios::binary);
    const std::vector<unsigned char> on_disk{std::istreambuf_iterator<char>(built), {}};
    EXPECT_TRUE(bytes == on_disk);
}

TEST(TrackBuild, ATargetThatIsNotARegularFileIsRefused) {
    // Once the track replaced whatever was there; a FIFO stays a FIFO, a link points on unchanged.
    const fs::path dir =
        fs::path(testing::TempDir()) / ("music_target_test_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path fifo = dir / "fifo.ogg", link = dir / "link.ogg", log = dir / "stderr.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    fs::create_symlink(dir / "elsewhere.ogg", link);
    for (const fs::path& target : {fifo, link}) {
        SCOPED_TRACE(target);
        const std::string command = std::string("\"") + DOLLHOUSE_MUSIC_TOOL + "\" \"" +
                                    tune_source(3).string() + "\" \"" + target.string() +
                                    "\" 2> \"" + log.string() + "\"";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
        EXPECT_EQ(read_text(log), "cannot write " + target.string() + ": not a regular file\n");
    }
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_FALSE(fs::exists(dir / "elsewhere.ogg"));
    fs::remove_all(dir);
}

TEST(TrackBuild, ABrokenTuneFailsWithItsLineAndWritesNothing) {
    // Named by process, so two builds' test runs never share it.
    const fs::path dir =
        fs::path(testing::TempDir()) / ("music_tool_test_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path out = dir / "broken.ogg", log = dir / "stderr.txt";
    const std::string too_long = "# " + std::string(music::kMaxTuneBytes, 'x') + "\n";
    const struct {
        const char* what;
        fs::path source;
        std::string text;  // written to `source` first, unless empty
        std::string says;
    } cases[] = {
        {"a bar too long", dir / "broken.tune", "tempo 100\nvoice lead bell\nlead | C4 D4:9 |\n",
         "broken.tune:3: bar 1 of lead has 9 beats"},
        // Read in full, either of these once ran out of memory.
        {"past the limit", dir / "long.tune", too_long,
         "long.tune: longer than a tune may be, 1048576 bytes\n"},
        {"without end", "/dev/zero", "", "/dev/zero: longer than a tune may be, 1048576 bytes\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(out);
        if (!c.text.empty()) std::ofstream(c.source) << c.text;
        // A memory cap, so that a generator reading without end fails fast (not under the
        // sanitizers, whose shadow memory no cap fits).
        std::string command = platform::kSanitizedBuild ? "" : "ulimit -v 4000000; ";
        command += std::string("\"") + DOLLHOUSE_MUSIC_TOOL + "\" \"" + c.source.string() +
                   "\" \"" + out.string() + "\" 2> \"" + log.string() + "\"";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        const std::string said = read_text(log);
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_FALSE(fs::exists(out));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()),
                  std::ptrdiff_t(1 + (c.text.empty() ? 0 : 1)))
            << "only the tune and the log: no track, no temporary";
        if (!c.text.empty()) fs::remove(c.source);
    }
    fs::remove_all(dir);
}

}  // namespace
