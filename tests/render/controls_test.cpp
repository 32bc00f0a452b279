// The controls the keyboard visits: only those a click could reach, in reading order, panel by
// panel; the arrows move within a panel; a located point taps the control through the hit test.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/render/controls.h"
#include "tests/render/solid_drawing.h"

namespace platform {
namespace {

using namespace test_art;

class ControlsTest : public ::testing::Test {
  protected:
    ControlsTest() {
        Node& root = stage.root();
        // Drawn first, so below the toolbar: visited after it.
        Node& palette = add_node(root, "palette");
        button(palette, "item_2", 60, 40);
        button(palette, "item_1", 20, 40);
        Node& toolbar = add_node(root, "toolbar");
        button(toolbar, "c", 20, 20);
        button(toolbar, "b", 50, 2);  // a little lower than "a": still the same row
        button(toolbar, "a", 20, 0);
        button(toolbar, "hidden", 80, 0).set_visible(false);
        button(toolbar, "covered", 80, 20);
        add_leaf(root, {78, 18, 14, 14}, kTeal);  // art over "covered": no click reaches it
        button(root, "own", 100, 50);             // the package's own button comes first
    }

    Node& button(Node& parent, const std::string& name, double x, double y) {
        Node& n = add_node(parent, name);
        add_leaf(n, {x, y, 10, 10}, kRed);
        n.on_tap([this, name](Node&) { taps.push_back(name); });
        return n;
    }

    std::vector<std::string> names(const std::vector<Control>& all) {
        std::vector<std::string> out;
        for (const Control& c : all) out.push_back(c.node->name());
        return out;
    }

    Stage stage{120, 60};
    Renderer renderer{stage};
    std::vector<std::string> taps;
};

TEST_F(ControlsTest, VisitsWhatAClickReachesInReadingOrderPanelByPanel) {
    for (double scale : {1.0, 2.0}) {
        const auto all = controls(renderer, scale);
        EXPECT_EQ(names(all), (std::vector<std::string>{"own", "a", "b", "c", "item_1", "item_2"}))
            << "scale " << scale;
    }
}

TEST_F(ControlsTest, ArrowsMoveWithinAPanel) {
    const auto all = controls(renderer, 1);
    auto index = [&](const std::string& name) {
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].node->name() == name) return i;
        }
        return all.size();
    };
    struct Case {
        const char* from;
        int dx, dy;
        const char* to;
    };
    for (const Case& c : {Case{"a", 1, 0, "b"}, Case{"b", -1, 0, "a"}, Case{"a", 0, 1, "c"},
                          Case{"c", 0, -1, "a"}, Case{"a", -1, 0, "a"},  // nothing that way
                          Case{"c", 0, 1, "c"},  // the palette below is another panel
                          Case{"item_1", 1, 0, "item_2"}}) {
        EXPECT_EQ(all[neighbour(all, index(c.from), c.dx, c.dy)].node->name(), c.to)
            << c.from << " " << c.dx << "," << c.dy;
    }
}

TEST_F(ControlsTest, ALocatedPointTapsTheControlThroughTheHitTest) {
    for (const Control& c : controls(renderer, 2)) {
        const auto point = locate(renderer, *c.node, 2, false);
        ASSERT_TRUE(point) << c.node->name();
        EXPECT_TRUE(renderer.click(point->x, point->y));
        EXPECT_EQ(taps.back(), c.node->name());
    }
    EXPECT_FALSE(locate(renderer, *stage.root().child("toolbar")->child("covered")));
}

}  // namespace
}  // namespace platform
