#pragma once
// Renders a tune to stereo samples that loop seamlessly: the last bar runs straight into the
// first, release tails and reverb included, because notes ring on around the loop point and the
// reverb hears the loop twice before the second pass is kept.

#include <vector>

#include "tools/music/tune.h"

namespace music {

struct Audio {
    int rate = 44100;
    std::vector<float> left, right;  // the same length: one loop of the tune
};

// Peak level the mix is scaled to, so every track plays at a similar loudness.
constexpr float kPeak = 0.85f;

Audio render(const Tune& tune, int rate = 44100);

}  // namespace music
