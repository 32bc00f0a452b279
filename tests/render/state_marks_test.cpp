// The game's marks lie around the controls they mark, where those are drawn, and not over them.

#include <gtest/gtest.h>

#include "platform/compose/state_marks.h"
#include "platform/render/renderer.h"
#include "tests/render/solid_drawing.h"

namespace platform {
namespace {

using namespace test_art;

// The fixture builds a grey backdrop, a thumbnail made of two overlapping layers, and a tappable
// control that is hidden. The two pointers are borrowed: the stage's tree owns the nodes, so they
// hold only while the nodes stay in it.
class StateMarksTest : public ::testing::Test {
  protected:
    StateMarksTest() {
        add_leaf(stage.root(), {0, 0, 120, 80}, argb(255, 90, 90, 90));
        thumbnail = &add_node(stage.root(), "thumbnail");
        add_leaf(*thumbnail, {40, 20, 20, 30}, kRed);
        add_leaf(*thumbnail, {44, 46, 12, 10}, kBlue);  // its label: one control, two layers
        thumbnail->on_tap([](Node&) {});
        hidden = &add_node(stage.root(), "hidden");
        add_leaf(*hidden, {5, 5, 10, 10}, kBlue);
        hidden->on_tap([](Node&) {});
        // Hidden last, after it has a drawing and a tap handler, so that being invisible is the
        // one thing that sets it apart from the thumbnail as a control.
        hidden->set_visible(false);
    }

    Stage stage{120, 80};
    Renderer renderer{stage};
    Node* thumbnail;
    Node* hidden;
};

TEST_F(StateMarksTest, AMarkIsPlacedAroundEveryLayerOfItsControlAndNotForAHiddenOne) {
    for (double scale : {1.0, 2.5}) {
        const auto places = mark_places(
            renderer.layers(scale), {{hidden, StateMark::chosen}, {thumbnail, StateMark::open}});
        ASSERT_EQ(places.size(), 1u) << "the hidden control has no mark";
        EXPECT_EQ(places[0].kind, StateMark::open);
        // The union of both layers: the picture spans rows 20 to 50 and the label 46 to 56, so the
        // height is 36, while the label's columns 44 to 56 lie within 40 to 60. At scale 2.5 this
        // gives {100, 50, 50, 90}.
        const PixelRect want{int(40 * scale), int(20 * scale), int(20 * scale), int(36 * scale)};
        EXPECT_EQ(places[0].around, want) << "scale " << scale;
    }
}

TEST_F(StateMarksTest, EachKindLiesOutsideItsControlAndLeavesItsMiddleClear) {
    const double scale = 2;
    const PixelRect c{80, 40, 40, 72};
    for (StateMark kind : {StateMark::open, StateMark::chosen, StateMark::on_show}) {
        const MarkPicture m = mark_picture({c, kind}, scale);
        const Bitmap& p = *m.picture;
        // Takes device coordinates and shifts them by the picture's origin. A point outside the
        // picture counts as transparent, so the probes below may fall beyond its edges, as the one
        // above an underline can.
        auto alpha = [&](int x, int y) {
            const int i = x - m.x, j = y - m.y;
            if (i < 0 || j < 0 || i >= p.width || j >= p.height) return 0u;
            return p.at(i, j) >> 24;
        };
        // The strongest alpha found over the control and around it; a single faint pixel over the
        // control is enough to fail.
        uint32_t inside = 0, drawn = 0;
        for (int y = m.y; y < m.y + p.height; ++y) {
            for (int x = m.x; x < m.x + p.width; ++x) {
                const bool in = x >= c.x && y >= c.y && x < c.x + c.width && y < c.y + c.height;
                (in ? inside : drawn) = std::max(in ? inside : drawn, alpha(x, y));
            }
        }
        EXPECT_EQ(inside, 0u) << "a mark never covers its control";
        EXPECT_EQ(drawn, 255u) << "a mark shows";
        const int below = c.y + c.height + 6;  // the band, 2 + 3 / 2 units under it at scale 2
        const bool under = alpha(c.x + c.width / 2, below) > 200;
        const bool above = alpha(c.x + c.width / 2, c.y - 6) > 0;
        if (kind == StateMark::open) {
            EXPECT_TRUE(under && !above) << "the open category's button is underlined";
        } else {
            EXPECT_TRUE(above) << "a ring goes all round";
        }
    }
}

}  // namespace
}  // namespace platform
