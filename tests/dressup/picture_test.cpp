// The saved picture, end to end: the real game on the headless platform with the packed doll art,
// the real renderer and JPEG encoder; the file written is decoded and compared with the stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/render/jpeg.h"
#include "tools/script/game.h"

namespace {

namespace fs = std::filesystem;
using platform::Bitmap;

struct Rgb {
    int r, g, b;
};
Rgb rgb(uint32_t argb) {
    return {int(argb >> 16 & 0xff), int(argb >> 8 & 0xff), int(argb & 0xff)};
}
int distance(uint32_t a, uint32_t b) {
    const Rgb x = rgb(a), y = rgb(b);
    return std::abs(x.r - y.r) + std::abs(x.g - y.g) + std::abs(x.b - y.b);
}

class PictureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        out = fs::temp_directory_path() /
              (std::string("dollhouse-picture-") +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(out);
        fs::create_directories(out);
        script::Options options;
        options.content = DOLLHOUSE_CONTENT_DIR;
        options.out = out;
        game = std::make_unique<script::Game>(
            options, [](const std::string& problem) { ADD_FAILURE() << problem; });
        const std::string problem = game->start();
        ASSERT_EQ(problem, "") << "the packed content is needed: build the content target";
        game->settle();
        ASSERT_NE(game->screen_root(), nullptr);
    }
    void TearDown() override {
        game.reset();
        fs::remove_all(out);
    }

    void tap(const std::string& path) { ASSERT_TRUE(platform::deliver_tap(game->node(path))); }
    void set_visible(const std::string& path, bool v) { game->node(path).set_visible(v); }
    Bitmap stage(uint32_t fill = platform::kOpaqueWhite) {
        return game->pictures->draw_stage(900, 600, fill);
    }
    // Taps the photo button with the permission granted and decodes the file it saved.
    Bitmap save() {
        game->files.set_status(platform::Permission::Granted);
        tap("btns/photo");
        std::ifstream file(out / "ph.jpg", std::ios::binary);
        EXPECT_TRUE(file) << "no ph.jpg was saved";
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
        Bitmap picture;
        std::string error;
        EXPECT_TRUE(platform::decode_jpeg(bytes, picture, &error)) << error;
        return picture;
    }

    fs::path out;
    std::unique_ptr<script::Game> game;
};

TEST_F(PictureTest, PictureIsTheStageWithoutThePhotoButtons) {
    tap("btns/ok");
    const Bitmap with_buttons = stage();
    set_visible("btns/for_back", false);
    set_visible("btns/photo", false);
    const Bitmap without_buttons = stage();
    set_visible("body", false);
    const Bitmap without_doll = stage();
    set_visible("body", true);
    set_visible("btns/for_back", true);
    set_visible("btns/photo", true);

    const Bitmap picture = save();
    ASSERT_EQ(picture.width, 900);
    ASSERT_EQ(picture.height, 600);
    EXPECT_TRUE(game->node("btns/photo").visible());

    // Where the buttons or the doll make a clear difference on the stage, the picture sides with
    // the stage as it is without the buttons and with the doll. JPEG at quality 100 stays close.
    int button_pixels = 0, doll_pixels = 0, wrong_buttons = 0, wrong_doll = 0;
    long total_error = 0;
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 900; ++x) {
            const uint32_t p = picture.at(x, y), want = without_buttons.at(x, y);
            total_error += distance(p, want);
            if (distance(with_buttons.at(x, y), want) > 90) {
                ++button_pixels;
                wrong_buttons += distance(p, want) >= distance(p, with_buttons.at(x, y));
            }
            if (distance(without_doll.at(x, y), want) > 90) {
                ++doll_pixels;
                wrong_doll += distance(p, want) >= distance(p, without_doll.at(x, y));
            }
        }
    }
    EXPECT_EQ(wrong_buttons, 0) << "pixels where the picture shows the photo-view buttons";
    EXPECT_EQ(wrong_doll, 0) << "pixels where the picture lacks the doll";
    EXPECT_GT(button_pixels, 500) << "the photo-view buttons should show on the stage";
    EXPECT_GT(doll_pixels, 5000) << "the doll should show on the stage";
    EXPECT_LT(double(total_error) / (900 * 600), 3.0);
}

TEST_F(PictureTest, UncoveredPartsAreWhite) {
    tap("btns/ok");
    // Uncover the ground behind the doll: the screen's background and the menu's own drawing.
    set_visible("backs", false);
    for (const auto& child : game->stage->root().children()) {
        if (!child->is_named()) child->set_visible(false);
    }
    const Bitmap on_black = stage(platform::argb(255, 0, 0, 0));
    const Bitmap picture = save();
    // Away from drawn edges by two pixels, where JPEG's ringing has faded.
    auto uncovered_around = [&](int x, int y) {
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                const int px = std::clamp(x + dx, 0, 899), py = std::clamp(y + dy, 0, 599);
                if (on_black.at(px, py) != platform::argb(255, 0, 0, 0)) return false;
            }
        }
        return true;
    };
    int uncovered = 0, not_white = 0;
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 900; ++x) {
            if (!uncovered_around(x, y)) continue;
            ++uncovered;
            not_white += distance(picture.at(x, y), platform::kOpaqueWhite) >= 12;
        }
    }
    EXPECT_EQ(not_white, 0);
    EXPECT_GT(uncovered, 10000);
}

}  // namespace
