// Zoom steps on the doll's scale, the sound toggle on the global volume and the app going to the
// background and back.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/dressup/screen_fixture.h"

namespace dressup::testing {
namespace {

class ZoomSoundTest : public ScreenTest {
  protected:
    double sx() { return node("body").scale_x(); }
    double sy() { return node("body").scale_y(); }
};

// One tap from a given scale. Only the horizontal scale is tested; both axes move by 0.1 from
// where they are, with no snapping.
struct ZoomCase {
    const char* name;
    double sx, sy;
    const char* button;
    double want_sx, want_sy;
};
void PrintTo(const ZoomCase& c, std::ostream* os) {
    *os << c.name;
}

const ZoomCase kZoomCases[] = {
    {"PlusFromOne", 1, 1, "btns/plus", 1.1, 1.1},
    {"PlusOffGridGoesPastFour", 3.95, 3.95, "btns/plus", 4.05, 4.05},
    {"PlusAtFour", 4, 4, "btns/plus", 4, 4},
    {"PlusAboveFour", 4.05, 1, "btns/plus", 4.05, 1},
    {"PlusKeepsTheAxesApart", 2, 0.5, "btns/plus", 2.1, 0.6},
    {"MinusAtOne", 1, 3, "btns/minus", 1, 3},
    {"MinusOffGridGoesBelowOne", 1.05, 2, "btns/minus", 0.95, 1.9},
    {"MinusFromFour", 4, 4, "btns/minus", 3.9, 3.9},
};

class ZoomStep : public ZoomSoundTest, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(ZoomStep, MovesBothAxesByOneStep) {
    const ZoomCase& c = GetParam();
    make_screen(1);
    node("body").set_scale(c.sx, c.sy);
    ASSERT_TRUE(tap({c.button}));
    EXPECT_NEAR(sx(), c.want_sx, 1e-9);
    EXPECT_NEAR(sy(), c.want_sy, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Taps, ZoomStep, ::testing::ValuesIn(kZoomCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZoomSoundTest, ThirtyStepsSpanTheWholeRange) {
    make_screen(2);
    node("body").set_scale(1, 1);
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(tap({"btns/plus"}));
    EXPECT_NEAR(sx(), 4, 1e-9);
    const double top = sx();
    ASSERT_TRUE(tap({"btns/plus"}));
    EXPECT_EQ(sx(), top);
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(tap({"btns/minus"}));
    EXPECT_NEAR(sx(), 1, 1e-9);
    EXPECT_NEAR(sy(), 1, 1e-9);
    const double bottom = sx();
    ASSERT_TRUE(tap({"btns/minus"}));
    EXPECT_EQ(sx(), bottom);
}

// A run of events and the global volume and toggle face after each.
struct SoundStep {
    const char* event;  // a control to tap, or "activate" / "deactivate"
    double volume;
    bool on_shown;
};

struct SoundCase {
    const char* name;
    std::vector<SoundStep> steps;
};
void PrintTo(const SoundCase& c, std::ostream* os) {
    *os << c.name;
}

const SoundCase kSoundCases[] = {
    {"ToggleOffAndOn", {{"_on", 0, false}, {"_stop", 1, true}}},
    {"BackgroundWithSoundOn", {{"deactivate", 0, true}, {"activate", 1, true}}},
    {"BackgroundWithSoundOff",
     {{"_on", 0, false}, {"deactivate", 0, false}, {"activate", 0, false}, {"_stop", 1, true}}},
    {"ToggleWhileInBackground", {{"deactivate", 0, true}, {"_on", 0, false}, {"_stop", 1, true}}},
};

class SoundToggle : public ZoomSoundTest, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(SoundToggle, FollowsTheToggleAndTheAppFocus) {
    make_screen(4);
    fake.log.clear();
    for (const SoundStep& s : GetParam().steps) {
        const std::string event = s.event;
        if (event == "activate") {
            fake.lifecycle.activate();
        } else if (event == "deactivate") {
            fake.lifecycle.deactivate();
        } else {
            ASSERT_TRUE(tap({s.event})) << event;
        }
        EXPECT_EQ(fake.sound.volume(), s.volume) << event;
        EXPECT_EQ(visible("_on"), s.on_shown) << event;
        EXPECT_NE(visible("_stop"), s.on_shown) << event;
    }
    // Only the volume changes: nothing is started or stopped.
    for (const auto& call : fake.log.entries()) EXPECT_TRUE(call.starts_with("volume:")) << call;
}

INSTANTIATE_TEST_SUITE_P(Events, SoundToggle, ::testing::ValuesIn(kSoundCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZoomSoundTest, NextDollShowsSoundOnWhileSilentUntilToggledOffAndOn) {
    make_screen(1);
    ASSERT_TRUE(tap({"_on"}));
    make_screen(5);  // a doll switch: the new screen leaves the volume alone
    EXPECT_EQ(fake.sound.volume(), 0);
    EXPECT_TRUE(visible("_on"));
    EXPECT_FALSE(visible("_stop"));
    ASSERT_TRUE(tap({"_on"}));
    EXPECT_EQ(fake.sound.volume(), 0);
    EXPECT_TRUE(visible("_stop"));
    ASSERT_TRUE(tap({"_stop"}));
    EXPECT_EQ(fake.sound.volume(), 1);
    // Only the live screen hears the app coming back.
    fake.log.clear();
    fake.lifecycle.activate();
    EXPECT_EQ(fake.log.text(), "volume:1");
}

}  // namespace
}  // namespace dressup::testing
