// The toolbar opens one palette group at a time; the open category lives only in the scene.
#include <gtest/gtest.h>

#include "tests/dressup/screen_fixture.h"

namespace dressup::testing {
namespace {

struct Group {
    const char* button;
    std::vector<std::string> members;  // under brder; the first is the marker
};

std::vector<std::string> numbered(const std::string& prefix, int count) {
    std::vector<std::string> out;
    for (int n = 1; n <= count; ++n) out.push_back(prefix + std::to_string(n));
    return out;
}

std::vector<Group> groups() {
    auto hair_style = numbered("hair0", 6);
    for (auto& b : numbered("bang0", 6)) hair_style.push_back(b);
    return {
        {"btns/hair_1", hair_style},
        {"btns/hair_2", {"hair_2_ok", "hair_2_del"}},
        {"btns/eye_1", {"eye_1"}},
        {"btns/eye_2", {"eye_2_ok", "eye_2_del"}},
        {"btns/lips", numbered("lips0", 5)},
        {"btns/dress_1", numbered("dress_1_", 6)},
        {"btns/dress_2", numbered("dress_2_", 6)},
        {"btns/dress_3", numbered("dress_3_", 6)},
        {"btns/shoes", numbered("shoes_", 6)},
        {"btns/socks", numbered("socks_", 4)},
        {"btns/accs", numbered("accs_", 6)},
        {"btns/skins", {"body"}},
        {"btns/backs", {"bg"}},
    };
}

class Categories : public ScreenTest {
  protected:
    // The button of the one open group, checking that every member of every group agrees.
    std::string open_group() {
        std::string open;
        for (const Group& g : groups()) {
            const bool marker = visible("brder/" + g.members.front());
            for (const auto& m : g.members) EXPECT_EQ(visible("brder/" + m), marker) << m;
            if (!marker) continue;
            EXPECT_EQ(open, "") << "two groups open: " << open << " and " << g.button;
            open = g.button;
        }
        return open;
    }
};

TEST_F(Categories, EachButtonOpensExactlyItsGroup) {
    make_screen(1);
    EXPECT_EQ(open_group(), "btns/hair_1");
    const std::string doll = dump("body");
    const std::string swatches = dump("brder/c_1") + dump("brder/c_48");
    auto all = groups();
    // Forwards, then backwards, then the open one again: any sequence leaves one group open.
    std::vector<const Group*> order;
    for (auto& g : all) order.push_back(&g);
    for (auto it = all.rbegin(); it != all.rend(); ++it) order.push_back(&*it);
    order.push_back(&all.front());
    for (const Group* g : order) {
        ASSERT_TRUE(tap({g->button})) << g->button;
        EXPECT_EQ(open_group(), g->button);
    }
    // The doll, the swatches and the scratch colour never change.
    EXPECT_EQ(dump("body"), doll);
    EXPECT_EQ(dump("brder/c_1") + dump("brder/c_48"), swatches);
    EXPECT_EQ(screen->scratch_colour(), ColourOffsets{});
    EXPECT_TRUE(visible("brder"));
}

TEST_F(Categories, OnlyTheOpenGroupsButtonsTakeTaps) {
    make_screen(1);
    // HairStyle is open: a top button is hidden and so cannot be tapped.
    EXPECT_FALSE(tap({"brder/dress_1_3"}));
    EXPECT_FALSE(visible("body/tops/dress_3"));
    ASSERT_TRUE(tap({"btns/dress_1", "brder/dress_1_3"}));
    EXPECT_TRUE(visible("body/tops/dress_3"));
    // Markers without items take no taps even while open.
    ASSERT_TRUE(tap({"btns/skins"}));
    EXPECT_FALSE(tap({"brder/body"}));
}

}  // namespace
}  // namespace dressup::testing
