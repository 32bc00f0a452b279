// A pinch or the wheel zooms in whole steps of the distance it moves, keeping what is left over
// for the next movement, until the gesture ends.

#include <gtest/gtest.h>

#include <vector>

#include "platform/compose/zoom_steps.h"

namespace platform {
namespace {

TEST(ZoomStepsTest, WholeStepsOfTheMovementWithTheRestKept) {
    struct Case {
        const char* what;
        std::vector<double> moves;
        std::vector<int> steps;
    };
    const Case cases[] = {
        {"short moves add up", {15, 15, 15, 15}, {0, 0, 1, 0}},
        {"a long move makes several steps", {130}, {3}},
        {"apart and together", {-50, -35, 45}, {-1, -1, 1}},
        {"back within a step undoes nothing", {30, -30, 30}, {0, 0, 0}},
        {"no number, no step", {std::numeric_limits<double>::quiet_NaN(), 40}, {0, 1}},
    };
    for (const Case& c : cases) {
        ZoomSteps pinch(kPinchStep);
        std::vector<int> got;
        for (double m : c.moves) got.push_back(pinch.add(m));
        EXPECT_EQ(got, c.steps) << c.what;
    }
}

TEST(ZoomStepsTest, AGestureThatEndsLeavesNothingOver) {
    ZoomSteps pinch(kPinchStep);
    EXPECT_EQ(pinch.add(35), 0);
    pinch.reset();
    EXPECT_EQ(pinch.add(35), 0);
    ZoomSteps wheel(kWheelStep);
    EXPECT_EQ(wheel.add(-100), -1) << "a notch down of a browser's wheel";
}

}  // namespace
}  // namespace platform
