// Putting items on from the palette, taking them off the doll, the underwear rule and the reset.
#include <gtest/gtest.h>

#include "tests/dressup/screen_fixture.h"

namespace dressup::testing {
namespace {

using Wearing = ScreenTest;
// Checks which doll nodes are shown, framed and tinted after taps on the palette, on the doll and
// on the reset button. The tests share a pattern: build a screen for a doll profile, open a
// category, tap an item, then read the nodes back. Order matters, because a hidden item cannot be
// tapped and the setup taps are asserted. kPainted is a marker written straight onto a node: if it
// is still there after an event the tint was kept, and if a default ColourOffsets is read the
// event cleared it.
constexpr ColourOffsets kPainted{40, -20, 90};

// Each row starts on a fresh profile-1 screen (top 1, bottom 1 and the underwear shown), runs
// `before` to reach a state, then the event, and checks the underwear after the event.
TEST_F(Wearing, UnderwearRuleRowByRow) {
    struct Row {
        const char* event;
        std::vector<const char*> before;
        std::vector<const char*> taps;
        bool pant;
    };
    // The rows work in pairs. A bottom worn under top 1 expects the underwear hidden, but with top
    // 1 taken off first it expects it shown even over a one-piece, so the top decides. Taking off
    // a bottom is run from both states and expects each to stay as it was. The rows that tap top 1
    // after wearing a one-piece also rely on the one-piece leaving the top on.
    const Row rows[] = {
        {"wear a top", {"btns/dress_1"}, {"brder/dress_1_2"}, false},
        {"wear a one-piece", {"btns/dress_3"}, {"brder/dress_3_2"}, false},
        {"wear a bottom under a top", {"btns/dress_2"}, {"brder/dress_2_3"}, false},
        {"wear a bottom, no top but a one-piece",
         {"body/tops/dress_1", "btns/dress_3", "brder/dress_3_1", "btns/dress_2"},
         {"brder/dress_2_3"},
         true},
        {"take off a top while a one-piece is worn",
         {"btns/dress_3", "brder/dress_3_1"},
         {"body/tops/dress_1"},
         true},
        {"take off a one-piece while a top is worn",
         {"btns/dress_3", "brder/dress_3_4"},
         {"body/dress_3/dress_4"},
         true},
        {"take off a bottom (underwear hidden)",
         {"btns/dress_1", "brder/dress_1_1"},
         {"body/bottoms/dress_1"},
         false},
        {"take off a bottom (underwear shown)", {}, {"body/bottoms/dress_1"}, true},
        {"reset", {"btns/dress_1", "brder/dress_1_1"}, {"btns/del"}, true},
        {"socks, shoes, accessories, styles",
         {"btns/dress_1", "brder/dress_1_1"},
         {"btns/socks", "brder/socks_2", "btns/shoes", "brder/shoes_3", "btns/accs", "brder/accs_4",
          "body/accs_4", "body/socks/socks_2", "body/shoes/shoes_3", "btns/hair_1", "brder/hair04",
          "btns/lips", "brder/lips02"},
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.event);
        // A new screen for each row, so clothes and underwear left by one row cannot decide the
        // next.
        make_screen(1);
        for (const char* p : row.before) ASSERT_TRUE(tap({p})) << p;
        for (const char* p : row.taps) ASSERT_TRUE(tap({p})) << p;
        // Read once, after the last of the row's taps.
        EXPECT_EQ(visible("body/pant"), row.pant);
    }
}

// The exclusive families: one member worn at most, and a palette wear clears the family's tint.
TEST_F(Wearing, PaletteWearIsExclusiveAndUntinted) {
    struct Family {
        const char* button;
        const char* palette;  // palette buttons: palette + n
        const char* doll;     // doll nodes: doll + n
        int count;
        const char* tint_target;  // null: each item's own node
    };
    // Clothes carry a tint per item, while socks and shoes are tinted through their container, so
    // there one tint serves the whole family. The shoe row needs a profile with separate shoe
    // nodes, which is why profile 2 is used and not the two-clip profile 5.
    const Family families[] = {
        {"btns/dress_1", "brder/dress_1_", "body/tops/dress_", 6, nullptr},
        {"btns/dress_2", "brder/dress_2_", "body/bottoms/dress_", 6, nullptr},
        {"btns/dress_3", "brder/dress_3_", "body/dress_3/dress_", 6, nullptr},
        {"btns/socks", "brder/socks_", "body/socks/socks_", 4, "body/socks"},
        {"btns/shoes", "brder/shoes_", "body/shoes/shoes_", 6, "body/shoes"},
    };
    for (const Family& f : families) {
        SCOPED_TRACE(f.button);
        make_screen(2);
        ASSERT_TRUE(tap({f.button}));
        // Wears 2, then the last item, then 2 again: for socks 2, 4, 2. The return to 2 shows that
        // an item hidden by a later choice can be worn again.
        for (int n : {2, f.count, 2}) {
            const std::string item = std::string(f.doll) + std::to_string(n);
            // Painted before the tap, and again on each pass because the previous wear cleared it;
            // otherwise the check for a default tint would pass without anything being cleared.
            node(f.tint_target ? f.tint_target : item).set_tint(kPainted);
            ASSERT_TRUE(tap({(std::string(f.palette) + std::to_string(n)).c_str()}));
            // shown() lists the visible numbers separated by commas, so a bare "2" also proves
            // that the rest of the family is hidden.
            EXPECT_EQ(shown(f.doll, f.count), std::to_string(n));
            EXPECT_EQ(tint(f.tint_target ? f.tint_target : item), ColourOffsets{});
        }
        EXPECT_EQ(screen->scratch_colour(), ColourOffsets{});
    }
}

// The swatch is tapped while top 2 is worn. Changing to top 5 must leave both the scratch colour
// and the new top at the default, so a colour chosen for one garment does not carry over to the
// next.
TEST_F(Wearing, WearingAfterASwatchClearsTheScratchColour) {
    make_screen(1);
    ASSERT_TRUE(tap({"btns/dress_1", "brder/dress_1_2", "brder/c_4"}));
    ASSERT_TRUE(tap({"brder/dress_1_5"}));
    EXPECT_EQ(screen->scratch_colour(), ColourOffsets{});
    EXPECT_EQ(tint("body/tops/dress_5"), ColourOffsets{});
}

TEST_F(Wearing, ShoePairMovesBothClipsTogether) {
    make_screen(5);
    node("body/shoesa").set_tint(kPainted);
    node("body/shoesb").set_tint(kPainted);
    ASSERT_TRUE(tap({"btns/shoes", "brder/shoes_4"}));
    EXPECT_EQ(frame("body/shoesa"), 4);
    EXPECT_EQ(frame("body/shoesb"), 4);
    EXPECT_EQ(tint("body/shoesa"), ColourOffsets{});
    EXPECT_EQ(tint("body/shoesb"), ColourOffsets{});
    // A tap on either shoe takes both off; the clips stay visible and keep their tint.
    for (const char* shoe : {"body/shoesa", "body/shoesb"}) {
        // Worn again on each pass, because the previous one ended with both clips on the no-shoes
        // frame. Wearing also clears the tint, so the paint has to follow it.
        ASSERT_TRUE(tap({"brder/shoes_2"}));
        node("body/shoesa").set_tint(kPainted);
        ASSERT_TRUE(tap({shoe}));
        EXPECT_EQ(frame("body/shoesa"), 100) << shoe;
        EXPECT_EQ(frame("body/shoesb"), 100) << shoe;
        // Visibility says nothing about whether a pair is worn; frame 100 does.
        EXPECT_TRUE(visible("body/shoesa") && visible("body/shoesb"));
        EXPECT_EQ(tint("body/shoesa"), kPainted);
    }
}

TEST_F(Wearing, AccessoriesAddUpAndKeepTheirColour) {
    make_screen(1);  // accessory 1 worn
    node("body/accs_3").set_tint(kPainted);
    // Unlike clothes, a new accessory does not replace the old one: 1 from the fresh screen plus 3
    // and 5 gives "1,3,5".
    ASSERT_TRUE(tap({"btns/accs", "brder/accs_3", "brder/accs_5"}));
    EXPECT_EQ(shown("body/accs_", 6), "1,3,5");
    EXPECT_EQ(tint("body/accs_3"), kPainted);
    ASSERT_TRUE(tap({"body/accs_3"}));
    EXPECT_EQ(shown("body/accs_", 6), "1,5");
    EXPECT_EQ(tint("body/accs_3"), kPainted);  // taking off changes no tint
    // A snapshot of the screen taken with 5 worn, so the repeated tap is checked against more than
    // the accessory row.
    const std::string before = dump();
    ASSERT_TRUE(tap({"brder/accs_5"}));  // already worn: nothing changes
    EXPECT_EQ(dump(), before);
}

// Each row opens a category with setup_button, wears setup_item and then taps the same item on the
// doll through on_doll. The family prefix and count let shown() confirm that no sibling appeared
// in its place.
TEST_F(Wearing, TakingOffChangesOnlyThatItem) {
    struct Row {
        int profile;
        const char* setup_button;
        const char* setup_item;
        const char* on_doll;
        const char* family;
        int count;
    };
    const Row rows[] = {
        {1, "btns/dress_1", "brder/dress_1_3", "body/tops/dress_3", "body/tops/dress_", 6},
        {1, "btns/dress_2", "brder/dress_2_6", "body/bottoms/dress_6", "body/bottoms/dress_", 6},
        {1, "btns/socks", "brder/socks_4", "body/socks/socks_4", "body/socks/socks_", 4},
        {3, "btns/shoes", "brder/shoes_5", "body/shoes/shoes_5", "body/shoes/shoes_", 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.on_doll);
        make_screen(row.profile);
        ASSERT_TRUE(tap({row.setup_button, row.setup_item}));
        // Painted after wearing, since a palette wear resets clothing tints.
        node(row.on_doll).set_tint(kPainted);
        ASSERT_TRUE(tap({row.on_doll}));
        EXPECT_EQ(shown(row.family, row.count), "");
        EXPECT_EQ(tint(row.on_doll), kPainted);
        EXPECT_FALSE(tap({row.on_doll}));  // hidden now: no longer tappable
    }
}

TEST_F(Wearing, StylesByHairModel) {
    // Profile 1 has layered hair, where a style is a frame number shared by three layers. Profile
    // 4 has one node per style, plus a highlight clip that follows by frame.
    for (int profile : {1, 4}) {
        SCOPED_TRACE(profile);
        make_screen(profile);
        const bool layered = profile == 1;
        const char* hair_hl = layered ? "body/hairs/hair_hl" : "body/hair_hl";
        const char* bang_hl = layered ? "body/bangs/bang_hl" : "body/bang_hl";
        // Only the hair highlight is hidden here. Its frame must still move to 4 while hidden, so
        // that it matches the style when switched on.
        node(hair_hl).set_visible(false);  // highlights off: styles must not switch them on
        ASSERT_TRUE(tap({"brder/hair04"}));
        ASSERT_TRUE(tap({"brder/bang06"}));
        if (layered) {
            for (const char* l : {"body/hairs/hair_color", "body/hairs/hair_shades", hair_hl}) {
                EXPECT_EQ(frame(l), 4) << l;
            }
            for (const char* l : {"body/bangs/bang_color", "body/bangs/bang_shades", bang_hl}) {
                EXPECT_EQ(frame(l), 6) << l;
            }
        } else {
            EXPECT_EQ(shown("body/hair/hair_", 6), "4");
            EXPECT_EQ(shown("body/bang/hair_", 6), "6");
            EXPECT_EQ(frame(hair_hl), 4);
            EXPECT_EQ(frame(bang_hl), 6);
        }
        EXPECT_FALSE(visible(hair_hl));
        // The ok and del buttons act on the hair and bangs highlights together, whichever was
        // hidden before.
        ASSERT_TRUE(tap({"btns/hair_2", "brder/hair_2_ok"}));
        EXPECT_TRUE(visible(hair_hl) && visible(bang_hl));
        ASSERT_TRUE(tap({"brder/hair_2_del"}));
        EXPECT_FALSE(visible(hair_hl) || visible(bang_hl));
    }
}

TEST_F(Wearing, EyeshadowAndLips) {
    make_screen(1);
    ASSERT_TRUE(tap({"btns/eye_2", "brder/eye_2_del"}));
    EXPECT_FALSE(visible("body/eyes/eyeshadow01") || visible("body/eyes/eyeshadow02"));
    ASSERT_TRUE(tap({"brder/eye_2_ok"}));
    EXPECT_TRUE(visible("body/eyes/eyeshadow01") && visible("body/eyes/eyeshadow02"));
    node("body/lips").set_tint(kPainted);
    ASSERT_TRUE(tap({"btns/lips", "brder/lips03"}));
    EXPECT_EQ(frame("body/lips"), 3);
    // The teeth follow the lip style, so both clips must stand on the same frame.
    EXPECT_EQ(frame("body/teeth"), 3);
    EXPECT_EQ(tint("body/lips"), kPainted);  // a lip style keeps the lip colour
}

class Reset : public ScreenTest {
  protected:
    // Dresses the doll in everything, changes styles and paints a few parts.
    void dress_up() {
        // A top, a bottom and a one-piece are all worn at once, so the reset has something to
        // remove in each family. The hair category is opened last because the reset test expects
        // its palette to be still open. The highlights are switched off on the way, to show that
        // the reset does not bring them back. ASSERT_TRUE returns from the function it is in, so
        // this helper must return void.
        ASSERT_TRUE(
            tap({"btns/dress_1", "brder/dress_1_2", "btns/dress_2", "brder/dress_2_3",
                 "btns/dress_3", "brder/dress_3_4", "btns/socks", "brder/socks_1", "btns/shoes",
                 "brder/shoes_6", "btns/accs", "brder/accs_5", "btns/hair_2", "brder/hair_2_del",
                 "btns/lips", "brder/lips04", "btns/hair_1", "brder/hair03", "brder/bang05"}));
        // Set after the taps, because wearing top 2 would have cleared its tint. The reset must
        // then clear the lips but leave the top's paint alone.
        node("body/lips").set_tint(kPainted);
        node("body/tops/dress_2").set_tint(kPainted);
    }
};

TEST_F(Reset, UndressesToTheUnderwearAndTwiceIsOnce) {
    for (const DollProfile& p : kProfiles) {
        SCOPED_TRACE("profile " + std::to_string(p.number));
        make_screen(p.number);
        dress_up();
        ASSERT_TRUE(tap({"btns/del"}));
        // The lists are joined so that one comparison covers every family; any item still worn
        // adds its number and shows up in the failure.
        EXPECT_EQ(shown("body/tops/dress_", 6) + shown("body/bottoms/dress_", 6) +
                      shown("body/dress_3/dress_", 6) + shown("body/socks/socks_", 4) +
                      shown("body/accs_", 6) + worn_shoes(),
                  "");
        EXPECT_TRUE(visible("body/pant"));
        EXPECT_EQ(frame("body/lips"), 1);
        EXPECT_EQ(frame("body/teeth"), 1);
        EXPECT_EQ(tint("body/lips"), ColourOffsets{});
        EXPECT_EQ(tint("body/tops/dress_2"), kPainted);  // hidden items keep their tints
        EXPECT_EQ(screen->scratch_colour(), ColourOffsets{});
        // The reset treats the two hair models differently. Layered hair keeps the styles from
        // dress_up(), hair 3 and bangs 5, while swapped hair goes back to style 1 for both,
        // highlight frames included.
        if (p.hair == HairModel::LayeredHair) {
            EXPECT_EQ(frame("body/hairs/hair_color"), 3);
            EXPECT_EQ(frame("body/bangs/bang_hl"), 5);
            EXPECT_FALSE(visible("body/hairs/hair_hl"));
        } else {
            EXPECT_EQ(shown("body/hair/hair_", 6), "1");
            EXPECT_EQ(shown("body/bang/hair_", 6), "1");
            EXPECT_EQ(frame("body/hair_hl"), 1);
            EXPECT_EQ(frame("body/bang_hl"), 1);
            EXPECT_FALSE(visible("body/hair_hl"));  // highlights stay off
        }
        EXPECT_TRUE(visible("brder/hair01"));  // the open category stays
        // Taken after the first reset; a second one must reproduce it exactly.
        const std::string once = dump("");
        ASSERT_TRUE(tap({"btns/del"}));
        EXPECT_EQ(dump(""), once);
    }
}

}  // namespace
}  // namespace dressup::testing
