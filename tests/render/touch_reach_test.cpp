// A touch that lands on no control goes to the nearest one within its reach, measured to the
// pixels each control draws and can be tapped at; art, hidden controls and the far ones are
// never reached.

#include <gtest/gtest.h>

#include "platform/compose/touch_reach.h"
#include "platform/render/renderer.h"
#include "tests/render/solid_drawing.h"

namespace platform {
namespace {

using namespace test_art;

class TouchReachTest : public ::testing::Test {
  protected:
    TouchReachTest() {
        add_leaf(stage.root(), {0, 0, 200, 100}, argb(255, 240, 220, 230));  // the backdrop
        // A row of round swatches, 16 wide on a 20 pitch.
        for (int n = 0; n < 3; ++n) {
            Node& swatch = add_node(stage.root(), "c_" + std::to_string(n + 1));
            add_leaf(swatch, {20.0 + 20 * n, 20, 16, 16}, kRed, Shape::Ellipse);
            swatch.on_tap([](Node&) {});
        }
        // A swatch under an opaque panel: drawn, but no tap reaches it.
        Node& covered = add_node(stage.root(), "covered");
        add_leaf(covered, {20, 60, 16, 16}, kBlue);
        covered.on_tap([](Node&) {});
        add_leaf(stage.root(), {18, 58, 20, 20}, kTeal);
        // The doll (art, no handler) and a hidden control beside her.
        add_leaf(stage.root(), {120, 10, 40, 80}, argb(255, 200, 150, 120));
        Node& hidden = add_node(stage.root(), "hidden");
        add_leaf(hidden, {165, 40, 10, 10}, kBlue);
        hidden.on_tap([](Node&) {});
        hidden.set_visible(false);
    }

    // The control a touch at stage point (x, y) goes to, by name ("" for none), at scale 1.
    std::string reached(double x, double y) {
        const auto r = reach_control(
            renderer.layers(1), x, y, kTouchReach,
            [](const Layer& l, int i, int j) { return int(l.raster->at(i, j) >> 24); });
        if (!r) return "";
        // The point it lands on is the control's own drawn pixel.
        Node* leaf = topmost_at(renderer.layers(1), r->dx, r->dy);
        EXPECT_TRUE(leaf && tap_target(*leaf) == r->control);
        return r->control->name();
    }

    Stage stage{200, 100};
    Renderer renderer{stage};
};

TEST_F(TouchReachTest, ATouchGoesToTheNearestDrawnControlWithinReach) {
    struct Point {
        const char* where;
        double x, y;
        const char* control;
    };
    const Point points[] = {
        {"on a swatch", 48, 28, "c_2"},
        {"between two, nearer the first", 37, 28, "c_1"},
        {"between two, nearer the second", 39.5, 28, "c_2"},
        {"the corner of a round swatch's box, off its pixels", 21, 21, "c_1"},
        {"past the grid's edge, within reach", 84, 28, "c_3"},
        {"past the grid's edge, beyond reach", 88, 28, ""},
        {"under the grid", 48, 44, "c_2"},
        {"over the doll", 140, 50, ""},
        {"beside a hidden control", 178, 45, ""},
        {"beside a control under a panel", 28, 82, ""},
    };
    for (const Point& p : points) EXPECT_EQ(reached(p.x, p.y), p.control) << p.where;
}

}  // namespace
}  // namespace platform
