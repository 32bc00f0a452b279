#pragma once
// The one global volume: a gain applied to the mixed output after every sound has been mixed, so
// music and every other sound obey it alike.

#include <cstddef>
#include <cstdint>

namespace platform::sdl {

// Scales signed 16-bit samples in place. A gain of 0 gives exact zeros; 1 leaves them untouched.
void apply_gain(int16_t* samples, size_t count, float gain);
// The same for 32-bit float samples.
void apply_gain(float* samples, size_t count, float gain);

}  // namespace platform::sdl
