// Redrawing only what changed must give the same frame as drawing it all.

#include <gtest/gtest.h>

#include <functional>

#include "platform/render/renderer.h"
#include "tests/render/solid_drawing.h"

namespace platform {
namespace {

using namespace test_art;  // the test art and its colours

constexpr uint32_t kGreen = argb(255, 0, 160, 0);
constexpr uint32_t kHalfBlue = argb(128, 0, 0, 128);

class RedrawTest : public ::testing::Test {
  public:  // the steps below change the scene through these members
    RedrawTest() {
        Node& root = stage.root();
        add_leaf(root, {0, 0, 60, 40}, argb(255, 90, 90, 90));
        item = &add_node(root, "item");
        add_leaf(*item, {0, 0, 10, 10}, kRed);
        item->set_x(5);
        item->set_y(5);
        clip = &add_node(root, "clip");
        clip->make_clip();
        for (int n : {1, 2}) {
            auto frame = std::make_shared<Node>();
            frame->set_frame_number(n);
            add_leaf(clip->add_child(frame), {40.0 + 5 * n, 20, 8, 8}, n == 1 ? kGreen : kRed);
        }
        add_leaf(add_node(root, "cover"), {30, 0, 20, 50}, kHalfBlue);
    }

    Bitmap full(double scale) {
        Bitmap b(width, height);
        renderer.compose(b, scale, kOpaqueWhite);
        return b;
    }

    const int width = 80, height = 60;
    Stage stage{80, 60};
    Renderer renderer{stage};
    Node *item, *clip;
    std::shared_ptr<Node> removed_clip;  // kept alive, so the next round can put it back
};

TEST_F(RedrawTest, RedrawsOnlyWhatChangedAndMatchesAFullCompose) {
    struct Step {
        const char* what;
        std::function<void(RedrawTest&)> change;
    };
    const Step steps[] = {
        {"nothing", [](RedrawTest&) {}},
        {"move", [](RedrawTest& t) { t.item->set_x(20); }},
        {"tint",
         [](RedrawTest& t) {
             t.item->set_tint({0, 90, 0});
         }},
        {"zoom", [](RedrawTest& t) { t.item->set_scale(1.5, 1.5); }},
        {"hide", [](RedrawTest& t) { t.item->set_visible(false); }},
        {"show", [](RedrawTest& t) { t.item->set_visible(true); }},
        {"frame", [](RedrawTest& t) { t.clip->show_frame(2); }},
        {"add",
         [](RedrawTest& t) {
             add_leaf(*t.item, {2, 2, 3, 3}, kHalfBlue);
         }},
        {"remove", [](RedrawTest& t) { t.removed_clip = t.stage.root().remove_child(*t.clip); }},
        {"move under the cover", [](RedrawTest& t) { t.item->set_x(32); }},
    };
    for (double scale : {1.0, 0.75}) {
        SCOPED_TRACE(scale);
        if (removed_clip) stage.root().add_child(std::move(removed_clip));
        Bitmap window(width, height);
        EXPECT_EQ(renderer.redraw(window, scale, kOpaqueWhite), (PixelRect{0, 0, width, height}));
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.change(*this);
            PixelRect area = renderer.redraw(window, scale, kOpaqueWhite);
            EXPECT_EQ(window.pixels, full(scale).pixels);
            if (std::string(step.what) == "nothing")
                EXPECT_TRUE(area.empty());
            else
                EXPECT_LT(area.width * area.height, width * height / 2);
        }
    }
}

TEST_F(RedrawTest, AnotherScaleOrBitmapIsDrawnWhole) {
    Bitmap window(width, height);
    renderer.redraw(window, 1.0, kOpaqueWhite);
    EXPECT_EQ(renderer.redraw(window, 0.5, kOpaqueWhite), (PixelRect{0, 0, width, height}));
    EXPECT_EQ(window.pixels, full(0.5).pixels);

    renderer.compose(window, 1.0, kOpaqueWhite);  // someone else drew into it
    EXPECT_EQ(renderer.redraw(window, 0.5, kOpaqueWhite), (PixelRect{0, 0, width, height}));
    EXPECT_EQ(window.pixels, full(0.5).pixels);
}

// A doll switch replaces the whole scene; the frame after it lets go of the old scene's rasters
// (a zoomed doll's are tens of MiB), even if no other frame follows for a long while.
TEST_F(RedrawTest, TheFrameAfterTheSceneIsReplacedFreesItsRasters) {
    Bitmap frame(width, height);
    renderer.redraw(frame, 2.0, kOpaqueWhite);
    std::weak_ptr<const Raster> old = stage.root().children().front()->drawing()->raster(2, 2);
    ASSERT_FALSE(old.expired());
    auto next = std::make_shared<Node>();
    add_leaf(*next, {0, 0, 20, 20}, kRed);
    stage.set_root(next);
    renderer.redraw(frame, 2.0, kOpaqueWhite);
    EXPECT_TRUE(old.expired());
}

}  // namespace
}  // namespace platform
