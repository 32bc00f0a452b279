// Pictures of the stage and their files: the 900 x 600 picture, JPEG and PNG.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/render/jpeg.h"
#include "platform/render/pictures.h"
#include "platform/render/png.h"
#include "tests/render/solid_drawing.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace test_art;  // the test art and its colours

// A stage wider and taller than the picture, with art inside, across and beyond its edges.
class PictureTest : public ::testing::Test {
  protected:
    // The three leaves test one case each: red lies wholly inside the picture, teal straddles its
    // lower right corner, and the last red starts at x 1000, so a 900 wide picture must not show
    // it.
    PictureTest() {
        add_leaf(stage.root(), {0, 0, 100, 50}, kRed);
        add_leaf(stage.root(), {850, 550, 200, 200}, kTeal);
        add_leaf(stage.root(), {1000, 100, 50, 50}, kRed);
    }

    // These three are built in declaration order, and each takes the one before it by reference,
    // so the order must stay stage, renderer, service.
    Stage stage{1200, 800};
    Renderer renderer{stage};
    CairoPictureService pictures{renderer};
};

TEST_F(PictureTest, ThePictureIsTheStagesTopLeftOverOpaqueWhite) {
    // The pixel pairs below sit on either side of an edge. Red covers x 0 to 99, so 99 is red and
    // 100 is white; teal starts at x 850, so 849 is white.
    Bitmap b = pictures.draw_stage(900, 600, kOpaqueWhite);
    ASSERT_EQ(b.width, 900);
    ASSERT_EQ(b.height, 600);
    EXPECT_EQ(b.at(0, 0), kRed);
    EXPECT_EQ(b.at(99, 49), kRed);
    EXPECT_EQ(b.at(100, 49), kOpaqueWhite);
    EXPECT_EQ(b.at(899, 599), kTeal);
    EXPECT_EQ(b.at(849, 599), kOpaqueWhite);
    // Nothing of the art right of 900 leaks in, and no pixel is left see-through.
    EXPECT_TRUE(std::all_of(b.pixels.begin(), b.pixels.end(), [](uint32_t p) {
        return p == kOpaqueWhite || p == kRed || p == kTeal;
    }));
    // Exactly 5000 red pixels means the first leaf is complete and the red leaf beyond the edge
    // added none.
    EXPECT_EQ(std::count(b.pixels.begin(), b.pixels.end(), kRed), 100 * 50);
}

// Compares the four 8-bit channels one by one, alpha included, so a large error in one cannot be
// hidden by the others. With tolerance 3, a wanted 200 accepts 197 to 203.
bool near(uint32_t got, uint32_t want, int tolerance) {
    for (int shift : {24, 16, 8, 0}) {
        if (std::abs(int((got >> shift) & 0xff) - int((want >> shift) & 0xff)) > tolerance) {
            return false;
        }
    }
    return true;
}

TEST_F(PictureTest, JpegRoundTripKeepsSizeAndColours) {
    std::vector<uint8_t> jpeg =
        pictures.encode_jpeg(pictures.draw_stage(900, 600, kOpaqueWhite), 100);
    // Must be an ASSERT: the marker checks below index from both ends and would read out of bounds
    // on an empty result.
    ASSERT_GT(jpeg.size(), 4u);
    EXPECT_EQ(jpeg[0], 0xff);  // SOI ... EOI: a complete file
    EXPECT_EQ(jpeg[1], 0xd8);
    EXPECT_EQ(jpeg[jpeg.size() - 2], 0xff);
    EXPECT_EQ(jpeg.back(), 0xd9);

    Bitmap back;
    ASSERT_TRUE(decode_jpeg(jpeg, back));
    EXPECT_EQ(back.width, 900);
    EXPECT_EQ(back.height, 600);
    // JPEG is lossy, so the samples are taken well inside flat areas, away from edges where the
    // error is larger, and compared with a tolerance.
    EXPECT_PRED3(near, back.at(50, 25), kRed, 3);
    EXPECT_PRED3(near, back.at(880, 580), kTeal, 3);
    EXPECT_PRED3(near, back.at(400, 300), kOpaqueWhite, 3);
}

TEST(Jpeg, BadInputIsRefusedWithAReason) {
    std::string error;
    EXPECT_TRUE(encode_jpeg(Bitmap(), 100, &error).empty());
    EXPECT_FALSE(error.empty());

    // A recognisable 3 by 3 bitmap goes in, so a decoder that resized its output before failing
    // would be noticed. The inputs are no bytes at all, bytes that are not JPEG, and a JPEG start
    // cut off inside its first segment.
    Bitmap out(3, 3, kRed);
    const std::vector<uint8_t> bad[] = {{}, {'n', 'o', 'p', 'e'}, {0xff, 0xd8, 0xff, 0xe0, 0, 16}};
    for (const auto& bytes : bad) {
        error.clear();
        EXPECT_FALSE(decode_jpeg(bytes, out, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(out.width, 3);  // untouched
    }
}

class PngFiles : public ::testing::Test {
  protected:
    PngFiles() {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string of its
        // own rather than a temporary or a literal.
        std::string tmpl = (fs::temp_directory_path() / "png-test-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
    }
    ~PngFiles() override { fs::remove_all(dir); }
    // Counts the direct entries of the folder, subfolders included, without descending into them.
    size_t files() const { return size_t(std::distance(fs::directory_iterator(dir), {})); }

    fs::path dir;
};

TEST_F(PngFiles, RoundTripIsExactForPremultipliedPixels) {
    Bitmap b(4, 2);
    // Premultiplied means no colour channel exceeds its alpha. PNG stores straight alpha, so the
    // low alphas test the rounding both ways: 3 at alpha 200 becomes 4 in the file and must come
    // back as 3.
    const uint32_t pixels[] = {0,
                               kRed,
                               argb(128, 50, 0, 128),
                               argb(1, 1, 0, 0),
                               kTeal,
                               argb(200, 199, 3, 77),
                               argb(255, 1, 2, 3),
                               kOpaqueWhite};
    b.pixels.assign(std::begin(pixels), std::end(pixels));
    const std::string path = (dir / "render.png").string();
    std::string error;
    ASSERT_TRUE(write_png(b, path, &error)) << error;
    Bitmap back;
    ASSERT_TRUE(read_png(path, back, &error)) << error;
    EXPECT_EQ(back.width, 4);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.pixels, b.pixels);
    EXPECT_EQ(files(), 1u);  // no temporary left beside it
}

TEST_F(PngFiles, AFailedWriteLeavesNothingBehindAndSaysWhy) {
    std::string error;
    // The parent folder does not exist, so no file can be created, and the message has to name the
    // path.
    EXPECT_FALSE(write_png(Bitmap(2, 2, kRed), (dir / "missing" / "x.png").string(), &error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;

    // The target is a folder: the finished temporary cannot be renamed over it.
    fs::create_directory(dir / "taken.png");
    error.clear();
    EXPECT_FALSE(write_png(Bitmap(2, 2, kRed), (dir / "taken.png").string(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(dir / "taken.png"));
    // The one entry is the folder itself; a second would be a leftover temporary.
    EXPECT_EQ(files(), 1u);
}

TEST_F(PngFiles, ReadingANonPngFails) {
    std::ofstream(dir / "fake.png") << "not a png";
    Bitmap out(1, 1, kRed);
    std::string error;
    EXPECT_FALSE(read_png((dir / "fake.png").string(), out, &error));
    EXPECT_FALSE(read_png((dir / "absent.png").string(), out, &error));
    EXPECT_FALSE(error.empty());
    // The output still holds its single red pixel after both failures.
    EXPECT_EQ(out.pixels, std::vector<uint32_t>{kRed});
}

}  // namespace
}  // namespace platform
