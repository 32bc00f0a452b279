// Which leaf a stage point hits, and whose tap handler a click there runs.

#include <gtest/gtest.h>

#include "platform/render/renderer.h"
#include "tests/render/solid_drawing.h"

namespace platform {
namespace {

using namespace test_art;  // the test art and its colours

// A background, a button whose round art leaves its corners empty, a sticker over the button's
// right half, a hidden cover over everything and a clip whose second frame is not shown.
class HitTest : public ::testing::Test {
  public:  // the case table below points at the members
    HitTest() {
        Node& root = stage.root();
        background = &add_leaf(root, {0, 0, 100, 100}, kRed);
        button = &add_node(root, "button");
        button->set_x(10);
        button->set_y(10);
        button->on_tap([this](Node&) { ++button_taps; });
        Node& art = add_node(*button, "art");
        round = &add_leaf(art, {0, 0, 20, 20}, kRed, Shape::Ellipse);
        sticker = &add_leaf(*button, {10, 0, 10, 20}, argb(1, 1, 0, 0));  // faint but drawn
        Node& cover = add_node(root, "cover");
        add_leaf(cover, {0, 0, 100, 100}, kRed);
        cover.set_visible(false);
        Node& clip = add_node(root, "clip");
        clip.make_clip();
        for (int n : {1, 2}) {
            auto frame = std::make_shared<Node>();
            frame->set_frame_number(n);
            frames[n - 1] = &add_leaf(clip.add_child(frame), {50 + 10.0 * n, 50, 10, 10}, kRed);
        }
    }

    Stage stage{100, 100};
    Renderer renderer{stage};
    Node *background, *button, *round, *sticker;
    Node* frames[2];
    int button_taps = 0;
};

TEST_F(HitTest, TheTopmostDrawnPixelWins) {
    struct Case {
        const char* what;
        double x, y;
        Node* HitTest::*expected;
    };
    const Case cases[] = {
        {"middle of the round art", 13, 20, &HitTest::round},
        {"empty corner of the round art falls through", 10.5, 10.5, &HitTest::background},
        {"sticker over the art", 25, 20, &HitTest::sticker},
        {"hidden cover is not hit", 90, 90, &HitTest::background},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(renderer.node_at(c.x, c.y), this->*c.expected);
    }
    EXPECT_EQ(renderer.node_at(-1, 5), nullptr);
    EXPECT_EQ(renderer.node_at(100, 5), nullptr);
}

TEST_F(HitTest, OnlyTheShownFrameIsHit) {
    EXPECT_EQ(renderer.node_at(65, 55), frames[0]);
    EXPECT_EQ(renderer.node_at(75, 55), background);
    stage.root().find("clip")->show_frame(2);
    EXPECT_EQ(renderer.node_at(65, 55), background);
    EXPECT_EQ(renderer.node_at(75, 55), frames[1]);
}

TEST_F(HitTest, ClickRunsTheNearestAncestorsHandler) {
    EXPECT_TRUE(renderer.click(13, 20));  // the round art, two levels under the button
    EXPECT_TRUE(renderer.click(25, 20));  // the sticker, directly under it
    EXPECT_EQ(button_taps, 2);
    EXPECT_FALSE(renderer.click(90, 90));  // the background has no handler above it
    EXPECT_FALSE(renderer.click(-5, -5));
    button->set_visible(false);
    EXPECT_FALSE(renderer.click(13, 20));
    EXPECT_EQ(button_taps, 2);
}

TEST_F(HitTest, StagePointsHitTheSameLeavesAfterAZoomedCompose) {
    Bitmap window(250, 250);
    renderer.compose(window, 2.5);
    EXPECT_EQ(renderer.node_at(13, 20), round);
    EXPECT_EQ(renderer.node_at(10.5, 10.5), background);
    EXPECT_EQ(test_art::drawing_of(*round).requests.back(), std::make_pair(2.5, 2.5));
}

}  // namespace
}  // namespace platform
