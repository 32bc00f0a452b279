// The start menu: launch, doll taps and the screen switch, adverts, and the screen factory.
#include "app/doll_menu.h"

#include <gtest/gtest.h>

#include "app/screen_factory.h"
#include "dressup/screen.h"
#include "tests/dressup/fake_platform.h"

namespace dressup::testing {
namespace {

class Menu : public ::testing::Test {
  protected:
    // The name must be a direct child of the menu root, such as screenHolder or doll1; the result
    // of the lookup is dereferenced unchecked.
    Node& menu_node(const std::string& name) { return *fake.stage.root().child(name); }
    bool tap_doll(int n) { return platform::deliver_tap(menu_node("doll" + std::to_string(n))); }
    // Constructing the menu is the launch itself: it already requests a package and starts the
    // music, so a test must prepare `fake` before calling this.
    app::DollMenu& start() {
        menu = std::make_unique<app::DollMenu>(fake.platform);
        return *menu;
    }
    // The loaded screen's root, or null.
    Node* shown_screen() { return menu->loader().content(); }

    // Declared before `menu` so that it is destroyed after it; the menu is built on this platform.
    FakePlatform fake;
    std::unique_ptr<app::DollMenu> menu;
};

TEST_F(Menu, LaunchLoadsDollTenAndPlaysTrackTen) {
    start();
    // The loader is attached before its package arrives, which is why the holder can be checked as
    // empty until settle().
    EXPECT_EQ(fake.log.text(), "load:doll10 attach play:track10");
    EXPECT_EQ(fake.sound.music(), "track10 0 2500");  // from the start, 2500 loops
    EXPECT_EQ(shown_screen(), nullptr);               // the holder is empty until the load arrives
    fake.settle();
    ASSERT_NE(shown_screen(), nullptr);
    EXPECT_EQ(menu->loader().info().name, "doll10");
    EXPECT_NE(menu->loader().screen(), nullptr);
    EXPECT_TRUE(menu->loader().parent() == &menu_node("screenHolder"));
}

TEST_F(Menu, AdvertsAreInitialisedOnlyOnAndroid) {
    for (bool android : {false, true}) {
        SCOPED_TRACE(android ? "android" : "desktop");
        // The Android flag is fixed at construction, so each pass needs its own platform and menu.
        FakePlatform local(android);
        app::DollMenu m(local.platform);
        platform::deliver_tap(*local.stage.root().child("doll3"));
        const std::string init = android ? "ad-init ad-interstitial-init " : "";
        // The doll10 load is still pending when doll3 is tapped, yet the old loader is unloaded
        // and detached before the new load starts. The advert is requested first and shown last,
        // after the new loader is attached.
        EXPECT_EQ(local.log.text(), init +
                                        "load:doll10 attach play:track10 "
                                        "ad-request stop-all play:track3 unload detach "
                                        "load:doll3 attach ad-show");
        EXPECT_EQ(local.adverts.app_id(), android ? DOLLHOUSE_AD_APP_ID : "");
        EXPECT_EQ(local.adverts.unit_id(), android ? DOLLHOUSE_AD_UNIT_ID : "");
    }
}

TEST_F(Menu, EveryDollGetsItsOwnTrackAndPackage) {
    start();
    fake.settle();
    // The fake gives doll n profile (n - 1) % 5 + 1, so the loop runs through all five profiles:
    // doll6 has profile 1 again and doll12 has profile 2.
    for (int n = 1; n <= 12; ++n) {
        SCOPED_TRACE(n);
        fake.log.clear();
        ASSERT_TRUE(tap_doll(n));
        const std::string doll = std::to_string(n);
        EXPECT_EQ(fake.log.text(), "ad-request stop-all play:track" + doll +
                                       " unload detach load:doll" + doll + " attach ad-show");
        EXPECT_EQ(fake.sound.music(), "track" + doll + " 0 2500");
        fake.settle();
        EXPECT_EQ(menu->loader().info().name, "doll" + doll);
    }
}

TEST_F(Menu, SameDollAgainStartsAfresh) {
    start();
    fake.settle();
    // Not to be used after the next doll tap, which unloads this screen.
    Node* first = shown_screen();
    platform::deliver_tap(*first->find("btns/dress_3"));
    platform::deliver_tap(*first->find("brder/dress_3_4"));
    ASSERT_TRUE(first->find("body/dress_3/dress_4")->visible());
    ASSERT_TRUE(tap_doll(10));
    EXPECT_EQ(shown_screen(), nullptr);
    fake.settle();
    Node* second = shown_screen();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->find("body/dress_3/dress_4")->visible());
    EXPECT_TRUE(second->find("body/dress_3/dress_1")->visible());
}

TEST_F(Menu, OnlyTheLastTappedDollArrives) {
    start();  // doll10 still loading
    ASSERT_TRUE(tap_doll(2));
    ASSERT_TRUE(tap_doll(7));
    // The fake completes all three loads, doll10, doll2 and doll7, so the results of the first two
    // do arrive and must be dropped.
    fake.settle();
    EXPECT_EQ(menu->loader().info().name, "doll7");
    EXPECT_EQ(menu_node("screenHolder").children().size(), 1u);
    EXPECT_EQ(menu->loader().children().size(), 1u);
    EXPECT_EQ(fake.lifecycle.activate_listeners(), 1u);  // one screen alive
}

TEST_F(Menu, ThePreviousScreenGoesQuietAndVolumeIsLeftAlone) {
    start();
    fake.settle();
    // Shared ownership keeps the old root alive past the unload, so that a tap on it can still be
    // tried below.
    std::shared_ptr<Node> old = shown_screen()->shared_from_this();
    fake.sound.apply({0.0});  // sound switched off on the old screen
    ASSERT_TRUE(tap_doll(4));
    // Between the tap and settle() no screen exists, so any listener left would belong to the old
    // one.
    EXPECT_EQ(fake.lifecycle.activate_listeners(), 0u);
    EXPECT_EQ(fake.lifecycle.deactivate_listeners(), 0u);
    EXPECT_FALSE(platform::deliver_tap(*old->find("btns/del")));
    fake.settle();
    EXPECT_EQ(fake.sound.volume(), 0.0);
    EXPECT_TRUE(shown_screen()->find("_on")->visible());
}

TEST_F(Menu, ABrokenPackageLeavesTheHolderEmptyAndTheMusicPlaying) {
    fake.packages.scene_for = [](const std::string& name, int profile) {
        auto root = contract_scene(profile);
        // doll6 has profile 1, whose contract needs the toolbar, so the package loads but its
        // scene is refused.
        if (name == "doll6") root->remove_child(*root->child("btns"));
        return root;
    };
    start();
    fake.settle();
    ASSERT_TRUE(tap_doll(6));
    fake.settle();
    EXPECT_EQ(shown_screen(), nullptr);
    EXPECT_NE(fake.log.text().find("load-failed:doll6"), std::string::npos);
    // The track starts with the tap, before the load has ended, so the failure does not affect it.
    EXPECT_EQ(fake.sound.music(), "track6 0 2500");
    ASSERT_TRUE(tap_doll(1));  // the next tap works as usual
    fake.settle();
    EXPECT_EQ(menu->loader().info().name, "doll1");
}

TEST(ScreenFactory, RefusesPackagesThatBreakTheirProfilesContract) {
    FakePlatform fake;
    const platform::ScreenFactory factory = app::make_screen_factory(fake.platform);
    auto layered = contract_scene(1);
    EXPECT_TRUE(factory.check(*layered, {"doll1", 1, 900, 600}).empty());
    // The same scene passes as profile 1 and fails as profile 3: the check goes by the profile in
    // the package info, not by the doll's name.
    EXPECT_FALSE(factory.check(*layered, {"doll1", 3, 900, 600}).empty());
    // An unknown profile has no contract to compare with, so this one message is the whole result.
    EXPECT_EQ(factory.check(*layered, {"doll1", 0, 900, 600}),
              std::vector<std::string>{"unknown profile 0"});
    auto screen = factory.create(*layered, {"doll1", 1, 900, 600});
    EXPECT_NE(dynamic_cast<DressUpScreen*>(screen.get()), nullptr);
}

}  // namespace
}  // namespace dressup::testing
