// The poster file's header as the browser reads it, and dollhouse-poster run as the site's build
// runs it, on the packed dolls: its picture against the script driver's frame of the same screen.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/render/jpeg.h"
#include "platform/web/ink_box.h"
#include "tools/poster/poster_file.h"
#include "tools/script/game.h"

namespace {

namespace fs = std::filesystem;
using poster::PosterHeader;

std::vector<uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A real JPEG file: its segments after the start-of-image marker must survive the insertion.
std::vector<uint8_t> small_jpeg() {
    platform::Bitmap picture(16, 8, platform::argb(255, 200, 40, 90));
    return platform::encode_jpeg(picture, 90);
}

// A file that starts with the start-of-image marker and one comment holding `text`, whose length
// field says `length` (the segment's own when negative).
std::vector<uint8_t> with_segment(std::string_view text, int length = -1) {
    const size_t n = length < 0 ? text.size() + 2 : size_t(length);
    std::string file = "\xff\xd8\xff\xfe";
    file += char(n >> 8);
    file += char(n & 0xff);
    file += text;
    file += "\xff\xd9";
    return bytes_of(file);
}

TEST(PosterFile, HeaderRoundTripsAheadOfTheImage) {
    const std::vector<uint8_t> jpeg = small_jpeg();
    ASSERT_GT(jpeg.size(), 4u);
    const PosterHeader header{0x0123456789abcdefULL, 900, 600};
    // The browser parses exactly this text.
    const std::string text = poster::header_text(header);
    EXPECT_EQ(text, "dollhouse-poster 1 0123456789abcdef 900 600");
    EXPECT_EQ(poster::header_text({0xa, 1, 2}), "dollhouse-poster 1 000000000000000a 1 2");

    const std::vector<uint8_t> file = poster::with_comment(jpeg, text);
    const std::vector<uint8_t> segment_start{0xff, 0xd8, 0xff,
                                             0xfe, 0x00, uint8_t(text.size() + 2)};
    ASSERT_EQ(file.size(), jpeg.size() + 4 + text.size());
    EXPECT_TRUE(std::equal(segment_start.begin(), segment_start.end(), file.begin()));
    EXPECT_TRUE(std::equal(jpeg.begin() + 2, jpeg.end(), file.begin() + 6 + text.size()));
    EXPECT_EQ(poster::read_poster_header(file), header);
    platform::Bitmap decoded;
    std::string why;
    EXPECT_TRUE(platform::decode_jpeg(file, decoded, &why)) << why;
    EXPECT_EQ(decoded.width, 16);

    // The longest text a segment holds goes in; one more byte does not.
    EXPECT_FALSE(poster::with_comment(jpeg, std::string(0xffff - 2, 'x')).empty());
    EXPECT_TRUE(poster::with_comment(jpeg, std::string(0xffff - 1, 'x')).empty());
    EXPECT_TRUE(poster::with_comment(bytes_of("GIF89a"), text).empty());
}

TEST(PosterFile, MalformedHeadersReadAsNothing) {
    const std::string good = "dollhouse-poster 1 0123456789abcdef 900 600";
    ASSERT_TRUE(poster::read_poster_header(with_segment(good)));
    // The comment after the image's first segment instead of before it.
    const std::vector<uint8_t> other_first = [&] {
        std::vector<uint8_t> jpeg = small_jpeg();
        const size_t app0 = 4 + (size_t(jpeg[4]) << 8 | jpeg[5]);
        std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + app0);
        const std::vector<uint8_t> segment = with_segment(good);
        out.insert(out.end(), segment.begin() + 2, segment.end() - 2);
        out.insert(out.end(), jpeg.begin() + app0, jpeg.end());
        return out;
    }();
    std::vector<uint8_t> no_start = with_segment(good);
    no_start[1] = 0xd9;

    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"no start-of-image marker", no_start},
        {"the image's own segment first", other_first},
        {"length past the end", with_segment(good, int(good.size()) + 5)},
        {"length below its own two bytes", with_segment(good, 1)},
        {"cut inside the length", {0xff, 0xd8, 0xff, 0xfe, 0x00}},
        {"another tool's comment", with_segment("dollhouse-ink 1 0123456789abcdef 900 600")},
        {"another version", with_segment("dollhouse-poster 2 0123456789abcdef 900 600")},
        {"key in upper case", with_segment("dollhouse-poster 1 0123456789ABCDEF 900 600")},
        {"key too short", with_segment("dollhouse-poster 1 123456789abcdef 900 600")},
        {"key too long", with_segment("dollhouse-poster 1 00123456789abcdef 900 600")},
        {"key not hex", with_segment("dollhouse-poster 1 0123456789abcdeg 900 600")},
        {"width missing", with_segment("dollhouse-poster 1 0123456789abcdef 900")},
        {"width zero", with_segment("dollhouse-poster 1 0123456789abcdef 0 600")},
        {"width signed", with_segment("dollhouse-poster 1 0123456789abcdef +900 600")},
        {"width leading zero", with_segment("dollhouse-poster 1 0123456789abcdef 0900 600")},
        {"height with a fraction", with_segment("dollhouse-poster 1 0123456789abcdef 900 600.5")},
        {"height too big", with_segment("dollhouse-poster 1 0123456789abcdef 900 99999999999")},
        {"a word more", with_segment("dollhouse-poster 1 0123456789abcdef 900 600 1")},
        {"a trailing space", with_segment(good + " ")},
        {"a trailing newline", with_segment(good + "\n")},
        {"two spaces", with_segment("dollhouse-poster 1 0123456789abcdef  900 600")},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(poster::read_poster_header(c.bytes)) << c.what;
    }
}

struct ToolRun {
    int exit = -1;
    std::string err;
};

class PosterTool : public testing::Test {
  protected:
    void SetUp() override {
        const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        dir_ = fs::path(testing::TempDir()) / ("poster_" + test + "_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    ToolRun run(const std::vector<std::string>& args) {
        std::string command = std::string("\"") + DOLLHOUSE_POSTER_TOOL + "\"";
        for (const auto& a : args) command += " \"" + a + "\"";
        command += " 2> \"" + (dir_ / "err.txt").string() + "\"";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read(dir_ / "err.txt")};
    }

    // The poster's bytes and picture, made at `scale`.
    std::vector<uint8_t> make(int doll, const std::string& scale, platform::Bitmap& picture) {
        const fs::path out = dir_ / ("doll" + std::to_string(doll) + "_" + scale + ".jpg");
        const ToolRun r = run({DOLLHOUSE_CONTENT_DIR, std::to_string(doll), out.string(), scale});
        EXPECT_EQ(r.exit, 0) << r.err;
        const std::string text = read(out);
        std::vector<uint8_t> bytes(text.begin(), text.end());
        std::string why;
        EXPECT_TRUE(platform::decode_jpeg(bytes, picture, &why)) << why;
        return bytes;
    }

    fs::path dir_;
};

// The screen a doll's button shows, as the script driver renders it at scale 1, cut to her
// document's rectangle.
platform::Bitmap screen_frame(script::Game& game) {
    platform::Node* root = game.screen_root();
    if (!root) return {};
    double x = 0, y = 0;
    for (const platform::Node* n = root; n; n = n->parent()) {
        EXPECT_EQ(n->scale_x(), 1.0);  // the crop below assumes the screen is not scaled
        EXPECT_EQ(n->scale_y(), 1.0);
        x += n->x();
        y += n->y();
    }
    const platform::Stage& stage = *game.stage;
    platform::Bitmap frame(int(std::ceil(stage.width())), int(std::ceil(stage.height())));
    game.renderer->compose(frame, 1.0, platform::kOpaqueWhite);
    const int w = int(game.menu->loader().info().width), h = int(game.menu->loader().info().height);
    platform::Bitmap out(w, h);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) out.at(i, j) = frame.at(int(x) + i, int(y) + j);
    }
    return out;
}

// The mean difference of two pictures of one size, per colour channel (0 to 255).
double mean_difference(const platform::Bitmap& a, const platform::Bitmap& b) {
    double sum = 0;
    for (size_t k = 0; k < a.pixels.size(); ++k) {
        for (int shift : {16, 8, 0}) {
            sum += std::abs(int(a.pixels[k] >> shift & 0xff) - int(b.pixels[k] >> shift & 0xff));
        }
    }
    return sum / (3.0 * double(a.pixels.size()));
}

TEST_F(PosterTool, PosterIsTheDollsFirstFrame) {
    const int doll = 3;
    platform::Bitmap sharp, plain;
    const std::vector<uint8_t> file = make(doll, "2", sharp);
    EXPECT_EQ(sharp.width, 1800);
    EXPECT_EQ(sharp.height, 1200);
    const std::string package = read(fs::path(DOLLHOUSE_CONTENT_DIR) / "doll3.svg");
    ASSERT_FALSE(package.empty());
    const PosterHeader expected{platform::web::package_key(package), 900, 600};
    EXPECT_EQ(poster::read_poster_header(file), expected);

    make(doll, "1", plain);
    ASSERT_EQ(plain.width, 900);
    ASSERT_EQ(plain.height, 600);
    // The reference plays as a person does: the launch screen first, then the doll's button.
    script::Options options;
    options.content = DOLLHOUSE_CONTENT_DIR;
    options.out = dir_;
    script::Game game(options, [](const std::string& problem) { ADD_FAILURE() << problem; });
    ASSERT_EQ(game.start(), "") << "the packed content is needed: build the content target";
    game.settle();
    const platform::Bitmap launch = screen_frame(game);
    ASSERT_TRUE(platform::deliver_tap(game.node("/doll3")));
    game.settle();
    const platform::Bitmap shown = screen_frame(game);
    ASSERT_EQ(shown.width, 900);
    ASSERT_EQ(shown.height, 600);
    // The poster's JPEG (quality 85, colour halved) differs from the frame by about 2.6 on
    // average; the same crop one pixel off differs by 5.7, the launch screen by 62.
    EXPECT_LT(mean_difference(plain, shown), 4.0);
    EXPECT_GT(mean_difference(plain, launch), 10.0) << "the poster shows the launch screen";
}

TEST_F(PosterTool, BadInputLeavesNoFile) {
    // A content folder with the menu and the launch doll but not doll 3's package.
    const fs::path partial = dir_ / "partial";
    fs::create_directories(partial);
    for (const char* file : {"menu.svg", "doll10.svg"}) {
        fs::copy_file(fs::path(DOLLHOUSE_CONTENT_DIR) / file, partial / file);
    }
    const std::string content = DOLLHOUSE_CONTENT_DIR;
    const struct {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"no content folder", {(dir_ / "missing").string(), "3"}},
        {"no package of that doll", {partial.string(), "3"}},
        {"no such doll", {content, "13"}},
        {"doll zero", {content, "0"}},
        {"not a number", {content, "three"}},
        {"a scale off whole pixels", {content, "3", "", "1.001"}},
        {"a scale of nothing", {content, "3", "", "0"}},
    };
    for (const auto& c : cases) {
        const fs::path out = dir_ / "poster.jpg";
        std::vector<std::string> args = c.args;
        if (args.size() == 2) args.push_back(out.string());
        if (args[2].empty()) args[2] = out.string();
        const ToolRun r = run(args);
        EXPECT_EQ(r.exit, 1) << c.what;
        EXPECT_TRUE(r.err.starts_with("dollhouse-poster: ") && r.err.ends_with("\n"))
            << c.what << ": " << r.err;
        EXPECT_FALSE(fs::exists(out)) << c.what;
    }
    // Nothing half-written is left beside the target either.
    for (const auto& entry : fs::directory_iterator(dir_)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "partial" || name == "err.txt") << name;
    }
}

}  // namespace
