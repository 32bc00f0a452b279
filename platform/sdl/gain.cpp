/*
 * Scales a buffer of samples in place, returning early at full volume or above, so samples are
 * never amplified.
 */
#include "platform/sdl/gain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::sdl {

void apply_gain(int16_t* samples, size_t count, float gain) {
    if (gain >= 1.0f) return;
    if (gain <= 0.0f) {
        std::memset(samples, 0, count * sizeof(int16_t));
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        // The gain is below 1 here, so the product fits int16_t unclamped: 1001 at 0.25 is 250.25,
        // stored as 250.
        samples[i] = int16_t(std::lrint(float(samples[i]) * gain));
    }
}

void apply_gain(float* samples, size_t count, float gain) {
    if (gain >= 1.0f) return;
    if (gain <= 0.0f) {
        std::fill(samples, samples + count, 0.0f);
        return;
    }
    for (size_t i = 0; i < count; ++i) samples[i] *= gain;
}

}  // namespace platform::sdl
