// Fitting the stage into the window: the art keeps its shape at any window size, and window points
// map back to the stage points the hit testing expects.
#include <gtest/gtest.h>

#include "platform/sdl/letterbox.h"

namespace {

using platform::sdl::fit_stage;
using platform::sdl::initial_window_size;
using platform::sdl::Point;
using platform::sdl::Size;

TEST(Letterbox, FitsTheStageWithBarsOnTheLongSide) {
    struct Case {
        int out_w, out_h;
        double scale;
        int x, y, w, h;
    };
    const Case cases[] = {
        {1200, 700, 1.0, 0, 0, 1200, 700},    // exact
        {2400, 1400, 2.0, 0, 0, 2400, 1400},  // a HiDPI screen: twice the pixels
        {1600, 700, 1.0, 200, 0, 1200, 700},  // wider: bars left and right
        {600, 700, 0.5, 0, 175, 600, 350},    // taller and narrower: bars above and below
    };
    for (const auto& c : cases) {
        auto box = fit_stage(1200, 700, c.out_w, c.out_h);
        EXPECT_DOUBLE_EQ(box.scale, c.scale) << c.out_w << "x" << c.out_h;
        EXPECT_EQ(box.x, c.x);
        EXPECT_EQ(box.y, c.y);
        EXPECT_EQ(box.width, c.w);
        EXPECT_EQ(box.height, c.h);
    }
}

TEST(Letterbox, MapsWindowPointsToStagePoints) {
    auto box = fit_stage(1200, 700, 1600, 700);
    auto p = box.to_stage(Point{200 + 600, 350});
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->x, 600);
    EXPECT_DOUBLE_EQ(p->y, 350);
    EXPECT_FALSE(box.to_stage(Point{199, 350}));   // on the left bar
    EXPECT_FALSE(box.to_stage(Point{1400, 350}));  // on the right bar

    auto hidpi = fit_stage(1200, 700, 2400, 1400);
    auto q = hidpi.to_stage(Point{2399, 1});
    ASSERT_TRUE(q);
    EXPECT_DOUBLE_EQ(q->x, 1199.5);
}

TEST(Letterbox, FirstWindowSizeSuitsTheScreenKeepingTheStageShape) {
    struct Case {
        Size usable, expected;
    };
    for (const Case& c : {
             Case{{1280, 720}, {1200, 700}},    // a whole multiple that fills most of the screen
             Case{{3840, 2100}, {3600, 2100}},  // 4K: three times the stage
             Case{{1920, 1080}, {1481, 864}},   // 1 would leave half the screen: 4/5 of the fit
             Case{{1024, 740}, {1024, 597}},    // smaller than the stage: shrunk to fit
         }) {
        const Size got = initial_window_size(1200, 700, c.usable);
        EXPECT_EQ(got.width, c.expected.width) << c.usable.width << "x" << c.usable.height;
        EXPECT_EQ(got.height, c.expected.height) << c.usable.width << "x" << c.usable.height;
    }
}

TEST(Letterbox, AWindowLargerThanATextureIsComposedSmallerAndStretched) {
    const auto box = fit_stage(1200, 600, 20000, 10000);  // scale 16.67, 20000 by 10000
    struct Case {
        int max_w, max_h;
        int width, height;
        bool shrunk;
    };
    for (const Case& c :
         {Case{0, 0, 20000, 10000, false},  // no limit
          Case{32768, 32768, 20000, 10000, false}, Case{16384, 16384, 16384, 8192, true},
          Case{30000, 4000, 8000, 4000, true}}) {
        const auto frame = platform::sdl::frame_for(box, c.max_w, c.max_h);
        EXPECT_EQ(frame.width, c.width) << c.max_w << "x" << c.max_h;
        EXPECT_EQ(frame.height, c.height) << c.max_w << "x" << c.max_h;
        EXPECT_EQ(frame.shrunk, c.shrunk);
        EXPECT_NEAR(frame.scale * 1200, frame.width, 1) << "the stage fills the frame";
    }
}

}  // namespace
