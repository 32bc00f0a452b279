// The global volume as a post-mix gain: silence must be exact zeros, full volume untouched.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/sdl/gain.h"

namespace {

using platform::sdl::apply_gain;

TEST(Gain, ScalesSixteenBitSamples) {
    struct Case {
        float gain;
        std::vector<int16_t> expected;
    };
    const std::vector<int16_t> loud{32767, -32768, 1001, -3, 0};
    const Case cases[] = {
        {1.0f, loud},
        {0.0f, {0, 0, 0, 0, 0}},
        {0.5f, {16384, -16384, 500, -2, 0}},  // rounded to nearest, ties to even
    };
    for (const auto& c : cases) {
        auto samples = loud;
        apply_gain(samples.data(), samples.size(), c.gain);
        EXPECT_EQ(samples, c.expected) << "gain " << c.gain;
    }
}

TEST(Gain, SilencesFloatSamplesExactly) {
    std::vector<float> samples{0.9f, -1.0f, 1e-30f};
    apply_gain(samples.data(), samples.size(), 0.0f);
    EXPECT_EQ(samples, (std::vector<float>{0.0f, 0.0f, 0.0f}));
    samples = {0.5f, -1.0f};
    apply_gain(samples.data(), samples.size(), 0.5f);
    EXPECT_EQ(samples, (std::vector<float>{0.25f, -0.5f}));
}

}  // namespace
