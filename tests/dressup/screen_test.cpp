// A fresh screen's initial state in each profile, the wiring of controls to handlers, and what
// ends with the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/dressup/screen_fixture.h"

namespace dressup::testing {
namespace {

// The start-up is run on art that is wrong on purpose, so a value it forgets to set shows up
// instead of matching by luck.
class StartUp : public ScreenTest {
  protected:
    // Art that disagrees with the initial state everywhere the start-up sets something, plus
    // a few things the start-up must leave as the art gives them.
    static void contrary_art(Node& root, int profile) {
        // Shows every contract node and moves each clip to its third listed frame, so a contract
        // entry with frames must list at least three.
        for (const ContractNode& c : scene_contract(*profile_by_number(profile))) {
            Node& n = *root.find(c.path);
            n.set_visible(true);
            if (!c.frames.empty()) n.show_frame(c.frames[2]);
        }
        // Has to come after the loop, which has just made these visible. The start-up must show
        // them again.
        for (const char* p : {"_on", "body/pant", "btns", "brder"})
            root.find(p)->set_visible(false);
        root.find("backs")->set_tint({10, 20, 30});
        // Left alone by the start-up:
        const bool layered = profile <= 2;
        // Profiles 1 and 2 keep the highlight clip inside body/hairs, the others directly under
        // body.
        root.find(layered ? "body/hairs/hair_hl" : "body/hair_hl")->set_visible(false);
        root.find("body/eyes/eyeshadow01")->set_visible(false);
        root.find("body/pant_1")->set_visible(false);
        root.find("brder/c_5")->set_visible(false);
        root.find("body/tops/dress_1")->set_tint({1, 2, 3});
        root.find("body")->set_scale(1.5, 1.25);
    }
};

TEST_F(StartUp, EachProfileStartsInItsOwnOutfit) {
    struct Row {
        int profile;
        const char* tops;
        const char* bottoms;
        const char* one_pieces;
        const char* accessories;
    };
    // Each string lists the visible item numbers. Profile 1 wears a top and a bottom, the others a
    // one-piece, and profile 4 alone starts with accessory 2.
    const Row rows[] = {
        {1, "1", "1", "", "1"}, {2, "", "", "1", "1"}, {3, "", "", "1", "1"},
        {4, "", "", "1", "2"},  {5, "", "", "1", "1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("profile " + std::to_string(row.profile));
        // The art shows all six tops, so for profile 1 shown() would give "1,2,3,4,5,6" if the
        // start-up hid none; the row wants "1".
        make_screen(row.profile, [&](Node& r) { contrary_art(r, row.profile); });
        EXPECT_EQ(shown("body/tops/dress_", 6), row.tops);
        EXPECT_EQ(shown("body/bottoms/dress_", 6), row.bottoms);
        EXPECT_EQ(shown("body/dress_3/dress_", 6), row.one_pieces);
        EXPECT_EQ(shown("body/accs_", 6), row.accessories);
        EXPECT_EQ(shown("body/socks/socks_", 4), "");
        EXPECT_EQ(worn_shoes(), "1");
        EXPECT_TRUE(visible("body/pant"));
        EXPECT_EQ(frame("body/lips"), 1);
        EXPECT_EQ(frame("body/teeth"), 1);
    }
}

TEST_F(StartUp, HairAndBangsStartOnStyleOne) {
    // One profile for each hair model: 1 has layered hair, where a style is a frame of every
    // layer, and 3 has swapped hair, where a style is its own node beside a highlight clip.
    for (int profile : {1, 3}) {
        SCOPED_TRACE(profile);
        make_screen(profile, [&](Node& r) { contrary_art(r, profile); });
        if (profile == 1) {
            for (const char* layer :
                 {"body/hairs/hair_color", "body/hairs/hair_shades", "body/hairs/hair_hl",
                  "body/bangs/bang_color", "body/bangs/bang_shades", "body/bangs/bang_hl"}) {
                EXPECT_EQ(frame(layer), 1) << layer;
            }
        } else {
            EXPECT_EQ(shown("body/hair/hair_", 6), "1");
            EXPECT_EQ(shown("body/bang/hair_", 6), "1");
            EXPECT_EQ(frame("body/hair_hl"), 1);
            EXPECT_EQ(frame("body/bang_hl"), 1);
        }
    }
}

TEST_F(StartUp, EditViewWithHairStyleOpenAndSoundOn) {
    make_screen(2, [](Node& r) { contrary_art(r, 2); });
    EXPECT_TRUE(visible("_on"));
    EXPECT_FALSE(visible("_stop"));
    EXPECT_FALSE(visible("btns/for_back"));
    EXPECT_FALSE(visible("btns/photo"));
    EXPECT_TRUE(visible("btns"));
    EXPECT_TRUE(visible("brder"));
    // The art tinted the background 10, 20, 30, so this shows the tint was cleared.
    EXPECT_EQ(tint("backs"), ColourOffsets{});
    // Only the HairStyle group is open; the swatches are the art's.
    for (Node* member : node("brder").named_children()) {
        const std::string& name = member->name();
        if (name.starts_with("c_")) continue;
        // For example hair03 and bang03 must be visible, while socks_1 must be hidden although the
        // art showed it.
        const bool hair_style = name.starts_with("hair0") || name.starts_with("bang0");
        EXPECT_EQ(member->visible(), hair_style) << name;
    }
    // Shown by the art and still shown. The next test has the opposite case, c_5, which the art
    // hides and which must stay hidden.
    EXPECT_TRUE(visible("brder/c_6"));
}

// The values checked here come from the end of contrary_art, apart from the empty log and the
// scratch colour, which must start at zero.
TEST_F(StartUp, LeavesVolumeColourAndUnlistedArtAlone) {
    make_screen(1, [](Node& r) { contrary_art(r, 1); });
    EXPECT_EQ(fake.log.text(), "");  // no volume change, no sound, nothing else
    EXPECT_EQ(screen->scratch_colour(), ColourOffsets{});
    EXPECT_FALSE(visible("body/hairs/hair_hl"));
    EXPECT_FALSE(visible("body/eyes/eyeshadow01"));
    EXPECT_FALSE(visible("body/pant_1"));
    EXPECT_FALSE(visible("brder/c_5"));
    EXPECT_EQ(tint("body/tops/dress_1"), (ColourOffsets{1, 2, 3}));
    EXPECT_EQ(node("body").scale_x(), 1.5);
    EXPECT_EQ(node("body").scale_y(), 1.25);
}

// The second screen gets a newly built scene, so nothing done to the first may carry over. dump()
// covers visibility, frame and tint of named nodes, not position or scale.
TEST_F(StartUp, SameDollAgainGivesTheSameInitialState) {
    make_screen(4);
    const std::string first = dump("");
    ASSERT_TRUE(tap({"btns/dress_1", "brder/dress_1_3", "btns/del"}));
    make_screen(4);
    EXPECT_EQ(dump(""), first);
}

using ControlWiring = ScreenTest;

// Every control of the profile's contract, and nothing else, answers taps.
TEST_F(ControlWiring, ControlsAndOnlyControlsHaveHandlers) {
    for (const DollProfile& p : kProfiles) {
        SCOPED_TRACE("profile " + std::to_string(p.number));
        make_screen(p.number);
        std::set<std::string> controls;
        for (const ContractNode& c : scene_contract(p)) {
            // These two kinds are the ones that answer taps; any other contract node must have no
            // handler.
            if (c.kind == NodeKind::Button || c.kind == NodeKind::Tapped) controls.insert(c.path);
        }
        // Goes through unnamed nodes as well, since named ones may sit below them, and compares
        // both ways: a control without a handler fails, and so does a handler on anything else.
        std::function<void(const Node&)> walk = [&](const Node& n) {
            if (n.is_named()) {
                const std::string path = n.path_from(*root);
                EXPECT_EQ(n.has_tap_handler(), controls.contains(path)) << path;
            }
            for (const auto& c : n.children()) walk(*c);
        };
        walk(*root);
        // Each control once in the table.
        auto wired = DressUpScreen::wired_controls(p);
        std::set<std::string> paths;
        // insert() reports false for a path already in the set, which exposes a control listed
        // twice.
        for (const auto& [path, handler] : wired) EXPECT_TRUE(paths.insert(path).second) << path;
        EXPECT_EQ(paths, controls);
    }
}

// Handler names cannot be worked out from the control names alone: bang03 gives h3 but hair03
// gives h9, and an item on the doll also carries its group, as tops/dress_4 does in dress_1_4_vis.
TEST_F(ControlWiring, HandlerNamesFollowTheControls) {
    struct Row {
        int profile;
        const char* control;
        const char* handler;
    };
    const Row rows[] = {
        {1, "btns/backs", "bgd"},
        {1, "brder/bang03", "h3"},
        {1, "brder/hair03", "h9"},
        {1, "brder/lips05", "lips_5"},
        {1, "body/tops/dress_4", "dress_1_4_vis"},
        {1, "body/dress_3/dress_2", "dress_3_2_vis"},
        {1, "body/shoes/shoes_2", "shoes_2_vis"},
        {5, "body/shoesb", "shoesb_vis"},
        {1, "brder/c_48", "c_48"},
        {1, "btns/del", "main_del"},
        {1, "btns/ok", "forward"},
        {1, "_on", "_on_"},
        {1, "_stop", "_stop_"},
    };
    for (const Row& row : rows) {
        auto wired = DressUpScreen::wired_controls(*profile_by_number(row.profile));
        auto it = std::find_if(wired.begin(), wired.end(),
                               [&](const auto& w) { return w.first == row.control; });
        // Must be an ASSERT, because the next line reads through the iterator.
        ASSERT_NE(it, wired.end()) << row.control;
        EXPECT_EQ(it->second, row.handler) << row.control;
    }
}

TEST_F(ControlWiring, HandlersAndSubscriptionsEndWithTheScreen) {
    make_screen(3);
    EXPECT_EQ(fake.lifecycle.activate_listeners(), 1u);
    EXPECT_EQ(fake.lifecycle.deactivate_listeners(), 1u);
    // Only the screen goes; the scene stays in the stage. Both nodes tapped below are still
    // visible, so the taps fail for want of a handler, which means the screen took its handlers
    // off when it ended.
    screen.reset();
    EXPECT_EQ(fake.lifecycle.activate_listeners(), 0u);
    EXPECT_EQ(fake.lifecycle.deactivate_listeners(), 0u);
    EXPECT_FALSE(tap({"btns/dress_1"}));
    EXPECT_FALSE(tap({"body/dress_3/dress_1"}));
}

TEST_F(ControlWiring, TapsOnTheDollOutsideWornItemsDoNothing) {
    make_screen(1);
    const std::string before = dump("");
    // Most of these have no handler. brder/eye_1 is in a palette group that is closed at the
    // start, so it is hidden and must not react either.
    for (const char* p : {"body/head", "body/body", "body/pant", "body/lips", "body/eyes/eye01",
                          "body/hairs/hair_color", "brder/eye_1", "backs"}) {
        EXPECT_FALSE(tap({p})) << p;
    }
    // A false result from the tap is not enough, so the whole scene is compared as well.
    EXPECT_EQ(dump(""), before);
}

}  // namespace
}  // namespace dressup::testing
