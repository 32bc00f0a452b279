// Swatches and `game`: which nodes a swatch tap tints for each open category and hair or shoe
// model, the categories that switch their targets on, worn-only categories and the priority of
// the markers when two palette groups show at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/dressup/screen_fixture.h"

namespace dressup::testing {
namespace {

// The swatch offsets, written out again here from the game's colour chart: an independent check
// of content/swatches.tsv, which the game's table is made from.
constexpr ColourOffsets kChart[48] = {
    {-180, -180, -180}, {150, 150, 150}, {225, 225, 225}, {139, 0, 0},     {220, 20, 60},
    {250, 128, 114},    {255, 182, 193}, {255, 105, 180}, {255, 20, 147},  {199, 21, 133},
    {255, 165, 0},      {255, 69, 0},    {220, 250, 0},   {173, 255, 47},  {0, 139, 139},
    {0, 255, 255},      {127, 255, 212}, {70, 130, 180},  {0, 191, 255},   {0, 0, 255},
    {0, 0, 128},        {255, 0, 0},     {162, 162, 208}, {152, 255, 152}, {135, 206, 235},
    {170, 240, 209},    {255, 215, 0},   {200, 100, 180}, {205, 0, 255},   {100, 50, 100},
    {220, 76, 138},     {221, 160, 221}, {238, 130, 238}, {255, 0, 255},   {147, 112, 219},
    {138, 43, 226},     {139, 0, 139},   {0, 255, 0},     {50, 205, 50},   {0, 250, 154},
    {240, 200, 185},    {225, 170, 140}, {230, 150, 100}, {180, 100, 30},  {130, 70, 30},
    {188, 143, 143},    {190, 190, 190}, {64, 220, 208},
};
// The tint that nodes of a fresh contract scene are expected to have, so a node still equal to
// this after a swatch tap was not reached by it.
constexpr ColourOffsets kZero{};
// No row of kChart holds these values, so a kept tint cannot be mistaken for a swatch colour.
constexpr ColourOffsets kOld{7, 8, 9};  // a tint given before the tap under test

class ColouringTest : public ScreenTest {
  protected:
    // Swatch numbers start at 1, so `c_n` goes with kChart[n - 1]. A failed ASSERT inside this
    // helper leaves just the helper; the calling test goes on and fails at its own checks.
    void swatch(int n) { ASSERT_TRUE(platform::deliver_tap(node("brder/c_" + std::to_string(n)))); }
    void open(const char* toolbar_button) { ASSERT_TRUE(tap({toolbar_button})); }
};

// The tint is not reset between taps, so this also catches offsets being added up: the second
// swatch must give 150, not -180 + 150 = -30.
TEST_F(ColouringTest, EachSwatchWritesItsRowIntoClAndReplacesTheTint) {
    make_screen(1);
    open("btns/backs");
    for (int n = 1; n <= 48; ++n) {
        swatch(n);
        EXPECT_EQ(tint("backs"), kChart[n - 1]) << "c_" << n;
        EXPECT_EQ(screen->scratch_colour(), kChart[n - 1]) << "c_" << n;
    }
}

// What one swatch tap reaches with a category open; `made_visible` categories are hidden first
// and must come out shown.
struct TargetCase {
    const char* name;
    int profile;
    const char* button;
    // Each path must hold the swatch's offsets and be visible after the tap, whether or not
    // `made_visible` is set.
    std::vector<const char*> tinted;
    // These must still have a zero tint. They include parents such as body/hairs, which shows that
    // the colour goes on the named layers and not on their container.
    std::vector<const char*> untouched;
    bool made_visible = false;
};
// GoogleTest finds this overload through the namespace of the type, so it must stay beside the
// struct. Without it a failure would print the parameter as raw bytes.
void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << c.name;
}

// The profile decides which node names exist: hair is body/hairs/hair_color in profile 1 but
// body/hair in profile 3, and shoes are body/shoes in profile 2 but the pair body/shoesa and
// body/shoesb in profile 5. A path must therefore suit the profile of its row.
const TargetCase kTargetCases[] = {
    {"HairLayered",
     1,
     "btns/hair_1",
     {"body/hairs/hair_color", "body/bangs/bang_color"},
     {"body/hairs/hair_shades", "body/bangs/bang_shades", "body/hairs/hair_hl",
      "body/bangs/bang_hl", "body/hairs", "body/bangs"}},
    {"HairSwapped",
     3,
     "btns/hair_1",
     {"body/hair", "body/bang"},
     {"body/hair_hl", "body/bang_hl", "body/hair/hair_1"}},
    {"HighlightLayered",
     2,
     "btns/hair_2",
     {"body/hairs/hair_hl", "body/bangs/bang_hl"},
     {"body/hairs/hair_color", "body/bangs/bang_color", "body/hairs/hair_shades"},
     true},
    {"HighlightSwapped",
     5,
     "btns/hair_2",
     {"body/hair_hl", "body/bang_hl"},
     {"body/hair", "body/bang"},
     true},
    {"Eyeshadow",
     1,
     "btns/eye_2",
     {"body/eyes/eyeshadow01", "body/eyes/eyeshadow02"},
     {"body/eyes/eye01", "body/eyes"},
     true},
    {"Lips", 4, "btns/lips", {"body/lips"}, {"body/teeth"}},
    {"ShoeSet", 2, "btns/shoes", {"body/shoes"}, {"body/shoes/shoes_1"}},
    {"ShoePair", 5, "btns/shoes", {"body/shoesa", "body/shoesb"}, {}},
    {"Socks", 1, "btns/socks", {"body/socks"}, {"body/socks/socks_1"}},
    {"EyeColour",
     3,
     "btns/eye_1",
     {"body/eyes/eye01", "body/eyes/eye02"},
     {"body/eyes/eyeshadow01"}},
    {"Skin", 5, "btns/skins", {"body/body", "body/head"}, {"backs", "body"}},
    {"Background", 1, "btns/backs", {"backs"}, {"body/body", "btns/backs"}},
};

class SwatchTargets : public ColouringTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(SwatchTargets, TintTheOpenCategorysTargets) {
    const TargetCase& c = GetParam();
    make_screen(c.profile);
    open(c.button);
    // Hiding comes after the category is opened, so that the swatch tap alone must bring the
    // targets back.
    if (c.made_visible) {
        for (const char* path : c.tinted) node(path).set_visible(false);
    }
    swatch(11);
    for (const char* path : c.tinted) {
        EXPECT_EQ(tint(path), kChart[10]) << path;
        EXPECT_TRUE(visible(path)) << path;
    }
    for (const char* path : c.untouched) EXPECT_EQ(tint(path), kZero) << path;
}

// The lambda puts the case name into the test name in place of an index, so names must be unique
// within the table and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Categories, SwatchTargets, ::testing::ValuesIn(kTargetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Worn-only categories: exactly the shown items of the family take the colour; the others keep
// the tint they had.
struct WornCase {
    const char* name;
    const char* button;
    // An item number from 1 to 6 is appended to this, as in body/tops/dress_ + 2.
    const char* prefix;
    // Item numbers counted from 1; an empty list means that nothing of the family is worn and no
    // item may change its tint.
    std::vector<int> worn;
};
void PrintTo(const WornCase& c, std::ostream* os) {
    *os << c.name;
}

const WornCase kWornCases[] = {
    {"TopTwo", "btns/dress_1", "body/tops/dress_", {2}},
    {"NoTop", "btns/dress_1", "body/tops/dress_", {}},
    {"BottomSix", "btns/dress_2", "body/bottoms/dress_", {6}},
    {"OnePieceThree", "btns/dress_3", "body/dress_3/dress_", {3}},
    {"AccessoriesTwoAndFive", "btns/accs", "body/accs_", {2, 5}},
};

class WornTargets : public ColouringTest, public ::testing::WithParamInterface<WornCase> {};

TEST_P(WornTargets, TintOnlyWornItems) {
    const WornCase& c = GetParam();
    make_screen(1);
    open(c.button);
    // True when item n is in the case's worn list; it sets up the scene and also gives the
    // expected results below.
    auto worn = [&](int n) { return std::find(c.worn.begin(), c.worn.end(), n) != c.worn.end(); };
    for (int n = 1; n <= 6; ++n) {
        Node& item = node(c.prefix + std::to_string(n));
        // Visibility is set on the nodes themselves, so the items a new screen wears by default do
        // not leak into the case.
        item.set_visible(worn(n));
        item.set_tint(kOld);
    }
    swatch(20);
    for (int n = 1; n <= 6; ++n) {
        const std::string path = c.prefix + std::to_string(n);
        EXPECT_EQ(tint(path), worn(n) ? kChart[19] : kOld) << path;
        // Unlike highlights and eyeshadow, a hidden item must stay hidden: colouring a family does
        // not put anything on.
        EXPECT_EQ(visible(path), worn(n)) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Families, WornTargets, ::testing::ValuesIn(kWornCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Shoes and socks are tinted on the container, so the colour does not depend on a visible item as
// it does for tops or accessories.
TEST_F(ColouringTest, ShoeAndSockContainersTakeTheColourWithNothingWorn) {
    make_screen(1);
    for (int n = 1; n <= 6; ++n) node("body/shoes/shoes_" + std::to_string(n)).set_visible(false);
    open("btns/shoes");
    swatch(4);
    EXPECT_EQ(tint("body/shoes"), kChart[3]);
    open("btns/socks");
    swatch(5);
    EXPECT_EQ(tint("body/socks"), kChart[4]);

    make_screen(5);
    // Profile 5 has two shoe nodes that change by frame, so a frame is chosen here where the first
    // half hides six children.
    node("body/shoesa").show_frame(100);
    node("body/shoesb").show_frame(100);
    open("btns/shoes");
    swatch(6);
    EXPECT_EQ(tint("body/shoesa"), kChart[5]);
    EXPECT_EQ(tint("body/shoesb"), kChart[5]);
}

// With a second marker shown beside the open group, the one earlier in the priority order wins.
struct PriorityCase {
    const char* name;
    const char* open;          // toolbar button of the open category
    const char* extra_marker;  // also shown
    const char* winner;        // tinted
    // In each row this belongs to the open category and the winner to the extra marker, so a rule
    // of "the open category decides" would fail every row.
    const char* loser;         // untouched
};
void PrintTo(const PriorityCase& c, std::ostream* os) {
    *os << c.name;
}

const PriorityCase kPriorityCases[] = {
    {"LipsOverTops", "btns/dress_1", "brder/lips01", "body/lips", "body/tops/dress_1"},
    {"AccessoriesOverEyeColour", "btns/eye_1", "brder/accs_1", "body/accs_1", "body/eyes/eye01"},
    {"EyeColourOverSkin", "btns/skins", "brder/eye_1", "body/eyes/eye01", "body/body"},
    {"HairOverBackground", "btns/backs", "brder/hair01", "body/hairs/hair_color", "backs"},
    {"HighlightOverEyeshadow", "btns/eye_2", "brder/hair_2_ok", "body/hairs/hair_hl",
     "body/eyes/eyeshadow01"},
};

class MarkerPriority : public ColouringTest, public ::testing::WithParamInterface<PriorityCase> {};

TEST_P(MarkerPriority, EarlierMarkerDecides) {
    const PriorityCase& c = GetParam();
    make_screen(1);  // wears top 1 and accessory 1
    open(c.open);
    // The marker is shown directly because a tap on its toolbar button would close the group that
    // is already open.
    node(c.extra_marker).set_visible(true);
    swatch(9);
    EXPECT_EQ(tint(c.winner), kChart[8]);
    // One marker decides alone; the tap must not tint the targets of both.
    EXPECT_EQ(tint(c.loser), kZero);
}

INSTANTIATE_TEST_SUITE_P(Pairs, MarkerPriority, ::testing::ValuesIn(kPriorityCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ColouringTest, NoMarkerShownTintsNothingButKeepsTheOffsetsInCl) {
    make_screen(1);
    open("btns/backs");
    // `brder/bg` is the marker of the open backs group, so hiding it leaves no category for the
    // swatch to act on while the swatches themselves still take taps.
    node("brder/bg").set_visible(false);
    swatch(27);
    // The offsets are stored even though no target is found: swatch 27 leaves {255, 215, 0} here.
    EXPECT_EQ(screen->scratch_colour(), kChart[26]);
    EXPECT_EQ(tint("backs"), kZero);
}

TEST_F(ColouringTest, LipColourSurvivesAStyleChange) {
    make_screen(1);
    open("btns/lips");
    swatch(22);
    ASSERT_TRUE(tap({"brder/lips03"}));
    // Without this check the tint below would also pass if the style tap had done nothing.
    EXPECT_EQ(frame("body/lips"), 3);
    EXPECT_EQ(tint("body/lips"), kChart[21]);
}

}  // namespace
}  // namespace dressup::testing
